#pragma once

#include <windows.h>

#include <cstdint>

#include "CDialog.h"
#include "CListingProgress.h"
#include "CString.h"

// The window that shows how far a listing has come, made hidden when the listing starts and shown
// only once the walk has taken longer than about half a second. Ten times a second it shows the
// entries read and the folder being read. Cancel, Esc and the close box ask the walk to stop.
class CProgressDlg : public CDialog {
public:
    CProgressDlg(CListingProgress& progress, CWnd* parent);

    BOOL OnInitDialog() override;
    // Enter does nothing here: only Cancel ends anything.
    void OnOK() override;
    void OnCancel() override;

    // While held (a notice or question of the listing is shown), the window stays out of sight.
    void Hold(bool held);

    static const UINT kIntervalMilliseconds = 100;
    static const uint64_t kDelayMilliseconds = 500;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnTimer();
    void Update();
    void CentreOverOwner();

    CListingProgress& m_progress;
    bool m_bHeld = false;
    uint64_t m_nShownEntries = UINT64_MAX;
    CString m_strShownFolder;
};
