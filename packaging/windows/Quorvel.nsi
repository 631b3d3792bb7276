; The Windows installer of Quorvel, made by package.sh with makensis:
;     makensis -DVERSION=3.22 -DARCH=x64|x86 -DSOURCE=<folder of the files> -DICON=<icon>
;              -DOUTFILE=<installer> Quorvel.nsi
; It installs the programs and the help file into Program Files\Nembrant\Quorvel (the 64-bit
; Program Files for x64), adds a Start-menu shortcut and an entry in the list of installed
; programs, and "List with Quorvel" to the right-click menu of folders, drives and a folder's
; background, for the same users as the rest. "/S" installs silently; the uninstaller's "/S"
; removes silently, and with "/PURGE" it removes the user's settings as well, which it otherwise
; keeps. The portable zip registers nothing.

!ifndef VERSION | ARCH | SOURCE | ICON | OUTFILE
  !error "VERSION, ARCH, SOURCE, ICON and OUTFILE must be defined"
!endif

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH is x64 or x86"
!endif

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "Quorvel"
!define MAKER "Nembrant"
!define HOME_PAGE "https://www.nembrant.example/"
!define SUPPORT_PAGE "https://www.nembrant.example/support/"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Where the program keeps the user's settings (HKEY_CURRENT_USER).
!define MAKER_KEY "Software\${MAKER}"
!define SETTINGS_KEY "${MAKER_KEY}\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"
; The right-click menu entries: one verb for folders, drives and the empty background of an open
; folder. "%1" is the folder or drive chosen, "%V" the folder whose background was clicked.
!define VERB "Quorvel"
!define VERB_TEXT "List with ${PRODUCT}"

; Every file the installer puts into the program's folder besides the uninstaller: the one list
; that installing and uninstalling both go through.
!macro ForEachProgramFile Do
  !insertmacro ${Do} "Quorvel.exe"
  !insertmacro ${Do} "quorvelc.exe"
  !insertmacro ${Do} "help.chm"
  ; The licences of the libraries inside the programs.
  !insertmacro ${Do} "licenses.txt"
!macroend
!macro InstallFile Name
  File "${SOURCE}/${Name}"
!macroend
!macro RemoveFile Name
  Delete "$INSTDIR\${Name}"
!macroend

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
BrandingText "${MAKER} ${PRODUCT} ${VERSION}"
!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${MAKER}\${PRODUCT}"
!endif
; An update goes where the last version went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup (${ARCH})"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 ${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quorvel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_UNCOMPONENTSPAGE_TEXT_TOP \
  "${PRODUCT} will be removed. Your settings (the output file, the size, date and view \
  choices) stay for a later installation unless you tick them below."

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Registered where the installation is: SHCTX follows SetShellVarContext, so the entries are for
; every user as the shortcut is.
!macro AddVerb Class Argument
  WriteRegStr SHCTX "Software\Classes\${Class}\shell\${VERB}" "" "${VERB_TEXT}"
  WriteRegStr SHCTX "Software\Classes\${Class}\shell\${VERB}" "Icon" "$INSTDIR\Quorvel.exe,0"
  WriteRegStr SHCTX "Software\Classes\${Class}\shell\${VERB}\command" "" \
    '"$INSTDIR\Quorvel.exe" "${Argument}"'
!macroend
!macro RemoveVerb Class Argument
  DeleteRegKey SHCTX "Software\Classes\${Class}\shell\${VERB}"
!macroend
!macro ForEachVerb Do
  !insertmacro ${Do} "Directory" "%1"
  !insertmacro ${Do} "Drive" "%1"
  !insertmacro ${Do} "Directory\Background" "%V"
!macroend

; The shortcut and the list of installed programs are for every user of the machine, as the
; Program Files folder is; a 64-bit installer writes the 64-bit registry.
!macro UseMachineViews
  SetShellVarContext all
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
!macroend

Function .onInit
  !if "${ARCH}" == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP \
        "This is the 64-bit ${PRODUCT}. On 32-bit Windows install ${PRODUCT}-${VERSION}-setup-x86.exe." \
        /SD IDOK
      Abort
    ${EndIf}
  !endif
  !insertmacro UseMachineViews
FunctionEnd

Section "${PRODUCT}"
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro ForEachProgramFile InstallFile
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Quorvel.exe" "" "$INSTDIR\Quorvel.exe" 0
  !insertmacro ForEachVerb AddVerb

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quorvel.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOME_PAGE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HelpLink" "${SUPPORT_PAGE}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.${PRODUCT}"
  SectionIn RO
  !insertmacro ForEachProgramFile RemoveFile
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: a listing the user chose to write here stays, and so does the folder.
  RMDir "$INSTDIR"
  !if "${ARCH}" == "x64"
    RMDir "$PROGRAMFILES64\${MAKER}"
  !else
    RMDir "$PROGRAMFILES\${MAKER}"
  !endif
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro ForEachVerb RemoveVerb
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Your settings" SettingsSection
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "${MAKER_KEY}"
SectionEnd

Function un.onInit
  !insertmacro UseMachineViews
  ; "/PURGE" ticks the settings, for a silent uninstall that leaves nothing behind.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SettingsSection} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
