#include "ShellTestSupport.h"

#include <shlobj.h>

#include "CCatalog.h"
#include "CFileSystem.h"
#include "UiScript.h"
#include "WideText.h"

namespace {

HKEY OpenKey(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

BOOL CALLBACK FindEditor(HWND window, LPARAM found) {
    char name[32] = "";
    GetClassNameA(window, name, sizeof(name));
    if (std::string(name) != "Notepad")
        return TRUE;
    EditorWindow* editor = reinterpret_cast<EditorWindow*>(found);
    editor->window = window;
    GetWindowThreadProcessId(window, &editor->process);
    return FALSE;
}

}  // namespace

TestProfile::TestProfile() {
    Delete();
    theApp.InitProfile();
}

TestProfile::~TestProfile() {
    Delete();
}

void TestProfile::Delete() {
    RegDeleteTreeA(HKEY_CURRENT_USER, KeyPath().c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, KeyPath().c_str());
}

std::string TestProfile::KeyPath(const std::string& section) {
    std::string path = std::string("Software\\Nembrant\\") + theApp.m_pszAppName;
    return section.empty() ? path : path + "\\" + section;
}

bool TestProfile::SectionExists(const std::string& section) const {
    HKEY key = OpenKey(KeyPath(section));
    if (key)
        RegCloseKey(key);
    return key != nullptr;
}

size_t TestProfile::ValueCount(const std::string& section) const {
    HKEY key = OpenKey(KeyPath(section));
    DWORD values = 0;
    if (key) {
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
    }
    return values;
}

// Texts are kept in UTF-16 and given here in UTF-8; other data as the bytes stored.
TestProfile::Value TestProfile::Get(const std::string& section, const std::string& name) const {
    Value value;
    HKEY key = OpenKey(KeyPath(section));
    if (!key)
        return value;
    const std::wstring wideName = Wide(name);
    DWORD size = 0;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &value.type, nullptr, &size) ==
        ERROR_SUCCESS) {
        std::string bytes(size, '\0');
        value.present =
            RegQueryValueExW(key, wideName.c_str(), nullptr, &value.type,
                             reinterpret_cast<BYTE*>(bytes.data()), &size) == ERROR_SUCCESS;
        bytes.resize(size);
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
            value.data = Utf8(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                                           bytes.size() / sizeof(wchar_t)));
        else
            value.data = bytes;
    }
    RegCloseKey(key);
    return value;
}

DWORD TestProfile::GetDword(const std::string& section, const std::string& name) const {
    Value value = Get(section, name);
    DWORD number = 0;
    if (value.present && value.type == REG_DWORD && value.data.size() == sizeof(number))
        memcpy(&number, value.data.data(), sizeof(number));
    return number;
}

void TestProfile::Put(const std::string& section, const std::string& name, DWORD type,
                      const std::string& data) const {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                    &key, nullptr);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Texts are stored in UTF-16 exactly as given. The system takes a zero that follows the
        // given size as the text's terminator, so something else follows it here.
        std::wstring wide = Wide(data);
        DWORD size = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
        wide += L'?';
        RegSetValueExW(key, Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.data()),
                       size);
    } else {
        RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
}

void TestProfile::PutDword(const std::string& section, const std::string& name, DWORD value) const {
    Put(section, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

void TestProfile::PutString(const std::string& section, const std::string& name,
                            const std::string& text) const {
    Put(section, name, REG_SZ, text + '\0');
}

void PacedEnumerator::Wrap(CDirectoryEnumerator& inner, DWORD pauseMs) {
    CWrappingEnumerator::Wrap(inner);
    m_pauseMs = pauseMs;
}

bool PacedEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    Sleep(m_pauseMs);
    return CWrappingEnumerator::Open(directory, wantLength, wantTime);
}

void RefusingEnumerator::Wrap(CDirectoryEnumerator& inner, const std::string& refused,
                              const std::string& refusedDetails) {
    CWrappingEnumerator::Wrap(inner);
    m_refused = refused;
    m_refusedDetails = refusedDetails;
    m_detailsFailure = CFileSystem::ErrorText(ERROR_ACCESS_DENIED).GetString();
}

bool RefusingEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_directory = directory.GetString();
    m_bRefusedLast = m_directory == m_refused;
    return !m_bRefusedLast && CWrappingEnumerator::Open(directory, wantLength, wantTime);
}

bool RefusingEnumerator::Next(CDirectoryEntry& entry) {
    if (!CWrappingEnumerator::Next(entry))
        return false;
    if (m_directory + std::string(entry.name) == m_refusedDetails) {
        entry.length = 0;
        entry.lastWrite = CTime();
        entry.detailsFailure = m_detailsFailure;
    }
    return true;
}

CString RefusingEnumerator::Failure() {
    return m_bRefusedLast ? CFileSystem::ErrorText(ERROR_ACCESS_DENIED)
                          : CWrappingEnumerator::Failure();
}

CDirectoryEnumerator& TestServices::FolderReader(CDirectoryEnumerator& system) {
    if (!refusedFolder.empty() || !refusedDetails.empty()) {
        refusing.Wrap(system, refusedFolder, refusedDetails);
        return refusing;
    }
    if (folderPauseMs == 0)
        return system;
    paced.Wrap(system, folderPauseMs);
    return paced;
}

bool TestServices::LaunchProcess(const char* commandLine) {
    launches.push_back(commandLine);
    return launchSucceeds;
}

bool TestServices::OpenWebPage(const char* address) {
    pages.push_back(address);
    return pageOpens;
}

void TestServices::StartHelpViewer(const char* commandLine) {
    helpCommands.push_back(commandLine);
}

bool TestServices::GetWindowsVersion(OSVERSIONINFOW& info) {
    if (!versionKnown)
        return false;
    info.dwMajorVersion = majorVersion;
    return true;
}

std::string DocumentsFolder() {
    wchar_t path[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path);
    return Utf8(path);
}

std::string ProgramDirectory() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string text = Utf8(path);
    return text.substr(0, text.rfind('\\') + 1);
}

EditorWindow WaitForEditor(const std::string& name) {
    EditorWindow editor;
    for (int i = 0; i < 600; i++) {
        EnumWindows(FindEditor, reinterpret_cast<LPARAM>(&editor));
        if (editor.window && WindowText(editor.window).find(name) != std::string::npos)
            break;
        Sleep(100);
    }
    return editor;
}

void CloseEditor(const EditorWindow& editor) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, editor.process);
    PostMessageA(editor.window, WM_CLOSE, 0, 0);
    if (process && WaitForSingleObject(process, 30000) != WAIT_OBJECT_0)
        TerminateProcess(process, 1);
    if (process)
        CloseHandle(process);
}

CatalogPlace::CatalogPlace(const std::string& folder) {
    wchar_t previous[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", previous, MAX_PATH * 2);
    m_bHadPrevious = length > 0 && length < MAX_PATH * 2;
    if (m_bHadPrevious)
        m_previous.assign(previous, length);
    std::string place = folder;
    if (place.empty()) {
        m_folder = std::make_unique<TreeFixture>();
        place = m_folder->Root().substr(0, m_folder->Root().size() - 1);
    } else {
        CreateDirectoryW(Wide(place).c_str(), nullptr);
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(place).c_str());
}

CatalogPlace::~CatalogPlace() {
    SetEnvironmentVariableW(L"LOCALAPPDATA", m_bHadPrevious ? m_previous.c_str() : nullptr);
}

std::string CatalogPlace::Path() const {
    return std::string(CCatalog::DefaultPath().View());
}
