#include "CWinApp.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CDialog.h"
#include "CProfileValue.h"
#include "CWnd.h"
#include "Utf16.h"

namespace {

// The one application object; set by its constructor.
CWinApp* g_pApp = nullptr;

static_assert(CProfileValue::kText == REG_SZ && CProfileValue::kNumber == REG_DWORD);

CString ModulePath(HINSTANCE instance) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            GetModuleFileNameW(instance, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size())
            return FromUtf16(std::wstring_view(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

// The file name without directory and extension: "Quorvel" for C:\Programs\Quorvel.exe.
CString BaseName(const CString& path) {
    CString name = path.Mid(static_cast<size_t>(path.ReverseFind('\\') + 1));
    long long dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(static_cast<size_t>(dot));
}

CString WithExtension(const CString& path, const char* extension) {
    long long dot = path.ReverseFind('.');
    long long slash = path.ReverseFind('\\');
    return (dot > slash ? path.Left(static_cast<size_t>(dot)) : path) + extension;
}

// The system's command line without the program's name, which is quoted or ends at a blank, and
// without the blanks after it.
CString Arguments(const wchar_t* commandLine) {
    std::wstring_view rest = commandLine ? commandLine : L"";
    size_t end = 0;
    if (!rest.empty() && rest[0] == L'"') {
        end = rest.find(L'"', 1);
        end = end == std::wstring_view::npos ? rest.size() : end + 1;
    } else {
        end = std::min(rest.find_first_of(L" \t"), rest.size());
    }
    rest.remove_prefix(end);
    const size_t begin = rest.find_first_not_of(L" \t");
    return begin == std::wstring_view::npos ? CString() : FromUtf16(rest.substr(begin));
}

HKEY CreateKey(HKEY parent, const char* name) {
    HKEY key = nullptr;
    DWORD disposition;
    if (RegCreateKeyExW(parent, ToUtf16(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | KEY_READ, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

CWinApp::CWinApp()
    : m_hInstance(GetModuleHandleW(nullptr)),
      m_lpCmdLine(nullptr),
      m_pszAppName(nullptr),
      m_pszHelpFilePath(nullptr),
      m_pszRegistryKey(nullptr),
      m_pszProfileName(nullptr),
      m_pMainWnd(nullptr),
      m_nWaitCursorCount(0),
      m_pPreviousApp(g_pApp),
      m_hcurWaitCursorRestore(nullptr),
      m_hMessageFilter(nullptr) {
    g_pApp = this;
    m_strCmdLine = Arguments(GetCommandLineW());
    m_lpCmdLine = m_strCmdLine;
    CString modulePath = ModulePath(m_hInstance);
    m_strAppName = BaseName(modulePath);
    m_strHelpFilePath = WithExtension(modulePath, ".HLP");
    m_pszAppName = m_strAppName;
    m_pszHelpFilePath = m_strHelpFilePath;
}

CWinApp::~CWinApp() {
    if (m_hMessageFilter)
        UnhookWindowsHookEx(m_hMessageFilter);
    if (g_pApp == this)
        g_pApp = m_pPreviousApp;
}

BOOL CWinApp::InitInstance() {
    return FALSE;
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetRegistryKey(const char* key) {
    m_strRegistryKey = key;
    m_pszRegistryKey = m_strRegistryKey;
    m_pszProfileName = m_pszAppName;
}

// HKEY_CURRENT_USER\Software\<key>\<application>\<section>, each level created when missing.
HKEY CWinApp::OpenSectionKey(const char* section) {
    if (!m_pszRegistryKey)
        return nullptr;
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"software", 0, KEY_WRITE | KEY_READ, &software) !=
        ERROR_SUCCESS)
        return nullptr;
    HKEY maker = CreateKey(software, m_pszRegistryKey);
    RegCloseKey(software);
    if (!maker)
        return nullptr;
    HKEY application = CreateKey(maker, m_pszProfileName);
    RegCloseKey(maker);
    if (!application)
        return nullptr;
    HKEY sectionKey = CreateKey(application, section);
    RegCloseKey(application);
    return sectionKey;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    HKEY key = OpenSectionKey(section);
    if (!key)
        return static_cast<UINT>(defaultValue);
    DWORD type = 0, size = 4;
    BYTE data[4] = {};
    LONG result = RegQueryValueExW(key, ToUtf16(entry).c_str(), nullptr, &type, data, &size);
    RegCloseKey(key);
    std::optional<uint32_t> value = CProfileValue::Number(type, data, size);
    if (result != ERROR_SUCCESS || !value)
        return static_cast<UINT>(defaultValue);
    return *value;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    HKEY key = OpenSectionKey(section);
    if (!key)
        return FALSE;
    DWORD data = static_cast<DWORD>(value);
    LONG result = RegSetValueExW(key, ToUtf16(entry).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&data), sizeof(data));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Only a REG_SZ whose data holds its terminating zero within the size limit is taken; the
// text ends at its first zero. The system keeps texts in UTF-16: they are read as stored, so
// an unterminated one is seen as such.
CString CWinApp::GetProfileString(const char* section, const char* entry,
                                  const char* defaultValue) {
    HKEY key = OpenSectionKey(section);
    if (!key)
        return CString(defaultValue);
    std::wstring name = ToUtf16(entry);
    DWORD type = 0, size = 0;
    LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<wchar_t> data;
    // No room beyond the stored size: the system would add a terminator of its own there.
    if (result == ERROR_SUCCESS && type == REG_SZ && size > 0 &&
        size <= CProfileValue::kMaxTextLength * 2 + 2) {
        data.resize((size + 1) / 2);
        result = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
    }
    RegCloseKey(key);
    if (data.empty() || result != ERROR_SUCCESS || size > data.size() * 2)
        return CString(defaultValue);
    std::optional<size_t> length =
        CProfileValue::TextLength(type, reinterpret_cast<const unsigned char*>(data.data()), size);
    return length ? FromUtf16(std::wstring_view(data.data(), *length)) : CString(defaultValue);
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    HKEY key = OpenSectionKey(section);
    if (!key)
        return FALSE;
    // Stored in UTF-16 with its terminating zero, so any name is read back the same.
    std::wstring text = ToUtf16(value ? value : "");
    LONG result = RegSetValueExW(key, ToUtf16(entry).c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

void CWinApp::DoWaitCursor(int code) {
    if (code > 0) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        if (m_nWaitCursorCount++ == 0)
            m_hcurWaitCursorRestore = previous;
    } else if (code < 0 && m_nWaitCursorCount > 0) {
        if (--m_nWaitCursorCount == 0)
            SetCursor(m_hcurWaitCursorRestore);
    }
}

void CWinApp::EnableHelpKey() {
    if (!m_hMessageFilter)
        m_hMessageFilter =
            SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
}

// The dialog manager offers every message of a modal loop to this filter before it handles it.
LRESULT CALLBACK CWinApp::MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
    CWinApp* app = AfxGetApp();
    if (code == MSGF_DIALOGBOX && app && app->ForwardHelpKey(*reinterpret_cast<MSG*>(lParam)))
        return 1;
    if (code == MSGF_DIALOGBOX && RouteToModeless(*reinterpret_cast<MSG*>(lParam)))
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// F1 without Shift, Ctrl or Alt in one of the program's own dialogs asks the main window for
// help; dialogs of the system (message boxes, file and folder pickers) keep their own F1.
bool CWinApp::ForwardHelpKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_F1 || !m_pMainWnd ||
        !m_pMainWnd->m_hWnd)
        return false;
    if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    if (!CDialog::IsOwnDialog(GetAncestor(message.hwnd, GA_ROOT)))
        return false;
    m_pMainWnd->SendMessage(WM_COMMAND, ID_HELP, 0);
    return true;
}

// The modal loop only gives the keys of its own dialog their dialog meaning.
bool CWinApp::RouteToModeless(MSG& message) {
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (!CDialog::IsModeless(root))
        return false;
    return IsDialogMessageW(root, &message) != FALSE;
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

// A dialog program has done all its work when InitInstance returns; there is no message loop
// of the application's own.
int AfxWinMain(CWinApp& app) {
    app.InitInstance();
    return app.ExitInstance();
}

int AfxMessageBox(const char* text, UINT type) {
    CWinApp* app = AfxGetApp();
    HWND owner = nullptr;
    if (app && app->m_pMainWnd && IsWindow(app->m_pMainWnd->m_hWnd))
        owner = app->m_pMainWnd->m_hWnd;
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    return MessageBoxW(owner, ToUtf16(text ? text : "").c_str(),
                       app ? ToUtf16(app->m_pszAppName).c_str() : nullptr, type);
}

int SystemMessageBox(const char* text, const char* caption, UINT type) {
    return MessageBoxW(nullptr, ToUtf16(text ? text : "").c_str(),
                       caption ? ToUtf16(caption).c_str() : nullptr, type);
}

CString AfxLoadString(UINT id) {
    CWinApp* app = AfxGetApp();
    const wchar_t* text = nullptr;
    // With no room given, the system hands out the resource's own text, which has no zero.
    int length = LoadStringW(app ? app->m_hInstance : GetModuleHandleW(nullptr), id,
                             reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return CString();
    return FromUtf16(std::wstring_view(text, static_cast<size_t>(length)));
}

CString AfxFormatString(UINT id, const CString& first, const CString& second,
                        const CString& third) {
    const CString table = AfxLoadString(id);
    const std::string_view format = table.View();
    const CString* const texts[] = {&first, &second, &third};
    CString text;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' &&
            format[i + 1] <= '3') {
            text += *texts[format[++i] - '1'];
        } else {
            text += format[i];
        }
    }
    return text;
}
