/*
 * The window that reports a listing's progress, read from the CListingProgress it shares with the
 * worker. A 100 ms timer drives it: while the window is hidden, the timer waits until 500 ms have
 * passed and the window is not held, then fills the texts and shows it. Once visible, each tick
 * refreshes the texts. Cancel asks the shared progress to stop and disables the button.
 */
#include "CProgressDlg.h"

#include "CEntryText.h"
#include "resource.h"

namespace {

const UINT_PTR kTimerId = 1;

}  // namespace

CProgressDlg::CProgressDlg(CListingProgress& progress, CWnd* parent)
    : CDialog(IDD_PROGRESS, parent), m_progress(progress) {}

BOOL CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CentreOverOwner();
    SetTimer(m_hWnd, kTimerId, kIntervalMilliseconds, nullptr);
    return TRUE;
}

void CProgressDlg::CentreOverOwner() {
    HWND owner = GetWindow(m_hWnd, GW_OWNER);
    RECT ownerRect, rect;
    if (!owner || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(m_hWnd, &rect))
        return;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Centred on the owner: an owner 400 wide at left 100 and a window 200 wide give x = 100 +
    // (400 - 200) / 2 = 200.
    const int x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    const int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProgressDlg::OnOK() {}

// The window stays until the walk has ended; the button shows that the cancel was taken.
void CProgressDlg::OnCancel() {
    m_progress.Cancel();
    EnableWindow(GetDlgItem(IDCANCEL), FALSE);
}

void CProgressDlg::Hold(bool held) {
    m_bHeld = held;
    if (held)
        ShowWindow(m_hWnd, SW_HIDE);
}

bool CProgressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message != WM_TIMER || wParam != kTimerId)
        return false;
    OnTimer();
    return true;
}

void CProgressDlg::OnTimer() {
    if (IsWindowVisible(m_hWnd)) {
        Update();
        return;
    }
    // Texts are set before the window is shown, so it never appears with empty or stale counts.
    if (m_bHeld || m_progress.Elapsed() < kDelayMilliseconds)
        return;
    Update();
    ShowWindow(m_hWnd, SW_SHOW);
}

// Only what changed is set again, so that the texts do not flicker.
void CProgressDlg::Update() {
    const uint64_t entries = m_progress.Entries();
    // m_nShownEntries starts at UINT64_MAX, so the first update always writes the count, even when
    // it is 0.
    if (entries != m_nShownEntries) {
        m_nShownEntries = entries;
        CString text = CEntryText::FormatSizeText(entries);
        text += entries == 1 ? " entry read" : " entries read";
        SetDlgItemText(IDC_PROGRESS_COUNT, text);
    }
    const CString folder = m_progress.Folder();
    if (folder != m_strShownFolder) {
        m_strShownFolder = folder;
        SetDlgItemText(IDC_PROGRESS_FOLDER, folder);
    }
}
