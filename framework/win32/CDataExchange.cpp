/*
 * Carries out the transfers the header declares: each DDX function reads its control into the
 * member when saving and writes the member into the control otherwise, through the dialog's CWnd
 * calls or messages sent to the control's handle. A failed save only records the control and
 * notice through Fail, and the caller reads them afterwards.
 */
#include "CDataExchange.h"

#include <string>

#include "CWnd.h"

void CDataExchange::Fail(int id, const CString& notice) {
    if (m_nFailedId != 0)
        return;
    m_nFailedId = id;
    m_strNotice = notice;
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    HWND control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (pDX->m_bSaveAndValidate)
        value = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    else
        ::SendMessageW(control, BM_SETCHECK, value == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    HWND control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (pDX->m_bSaveAndValidate) {
        LRESULT selected = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
        index = selected == CB_ERR ? 0 : static_cast<int>(selected);
    } else {
        ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_Count(CDataExchange* pDX, int id, int& value, int maxValue) {
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, value == 0 ? "" : std::to_string(value).c_str());
        return;
    }
    const CString text = pDX->m_pDlgWnd->GetDlgItemText(id);
    const std::string_view view = text.View();
    // Blanks are trimmed at both ends only, so one inside the number fails it. With maxValue 99, "
    // 12 " trims to "12" and gives 12, "1 2" fails at its blank, and an empty or all-blank text
    // leaves begin at npos and gives 0.
    const size_t begin = view.find_first_not_of(' ');
    const size_t end = view.find_last_not_of(' ');
    long long count = 0;
    bool valid = true;
    if (begin != std::string_view::npos) {
        for (char c : view.substr(begin, end - begin + 1)) {
            valid = valid && c >= '0' && c <= '9' && count <= maxValue;
            count = count * 10 + (c - '0');
        }
    }
    // A digit string that goes above maxValue fails the same way as text that is not digits.
    if (!valid || count > maxValue) {
        pDX->Fail(id, "Enter a number from 0 to " + CString(std::to_string(maxValue).c_str()) +
                          ", or nothing.");
        return;
    }
    value = static_cast<int>(count);
}
