/*
 * Wraps the system's Open and Save As dialogs. The constructor turns the narrow arguments into
 * UTF-16 members, and m_ofn points into their buffers, so those members must outlive every use of
 * m_ofn. DoModal fills in the owner and runs the dialog, and GetPathName reads back the name
 * buffer the system wrote.
 */
#include "CFileDialog.h"

#include <algorithm>

#include "CWnd.h"
#include "Utf16.h"

namespace {

// The system wants the filter's parts separated by zeros and ended by two.
std::wstring FilterParts(const char* filter) {
    std::wstring parts = ToUtf16(filter ? filter : "");
    for (wchar_t& c : parts) {
        if (c == L'|')
            c = L'\0';
    }
    // "Text|*.txt|" becomes "Text", zero, "*.txt", zero, then two more zeros. A filter given
    // without its final "|" still ends in the two zeros.
    parts += L'\0';
    parts += L'\0';
    return parts;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* initialName,
                         DWORD flags, const char* filter, CWnd* parent)
    : m_ofn(),
      m_bOpenFileDialog(openFileDialog),
      m_strDefaultExtension(ToUtf16(defaultExtension ? defaultExtension : "")),
      m_filter(FilterParts(filter)),
      m_fileName(MAX_PATH, L'\0'),
      m_pParentWnd(parent) {
    if (initialName) {
        std::wstring name = ToUtf16(initialName);
        // At most MAX_PATH - 1 characters are copied, so the buffer's last zero always ends the
        // name.
        name.resize(std::min(name.size(), m_fileName.size() - 1));
        std::copy(name.begin(), name.end(), m_fileName.begin());
    }
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_fileName.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileName.size());
    m_ofn.lpstrDefExt = defaultExtension ? m_strDefaultExtension.c_str() : nullptr;
    m_ofn.lpstrFilter = filter ? m_filter.c_str() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : GetActiveWindow();
    m_ofn.hInstance = GetModuleHandleW(nullptr);
    // Any failure, a name too long for the MAX_PATH buffer among them, gives IDCANCEL as a cancel
    // does.
    BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
    return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
    // The pointer form stops the path at its first zero, not at the buffer's full length.
    return FromUtf16(m_fileName.c_str());
}
