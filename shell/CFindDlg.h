#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CBackgroundTask.h"
#include "CCatalogShow.h"
#include "CDialog.h"
#include "CMountedVolumes.h"
#include "CSearchWorker.h"
#include "CString.h"
#include "CSystemServices.h"

// The Find window: searches the catalogue as the user types, after a short pause, with the rules
// of the command line's --find, narrowed by volume, type and size. The results fill a list that
// is sorted by a click on a column; Enter or a double-click shows the entry in Explorer when its
// volume is here, Ctrl+C copies the full paths of the rows selected. The context menu of a result
// opens its folder (when its volume is here) or writes the listing of its folder from the
// catalogue with the main window's settings, opened as Display opens one. Modeless and sized by
// the user; where it was is kept in the profile.
//
// The window only dispatches: the catalogue searches, on the worker's thread, and what it finds
// comes back as messages; a keystroke cancels the search under way. The volume names of the
// drop-down are read on a thread of their own. Where each volume is now is asked of the drives
// once, off the window's thread, when the window opens and again when the system says a drive
// came or went; every search uses what they said. A folder's listing is written on a thread of its
// own too. Closing the window waits for none of them longer than a moment, whatever a drive or
// the catalogue is doing.
class CFindDlg : public CDialog {
public:
    // settings: what a listing is written with, asked when one is.
    CFindDlg(CSystemServices& services, const CString& catalogPath,
             CCatalogShow::SettingsSource settings, CWnd* parent);
    ~CFindDlg() override;

    BOOL OnInitDialog() override;
    // Enter: in the results, shows the entry selected; elsewhere, searches at once.
    void OnOK() override;
    // Esc, Close and the close box end the window.
    void OnCancel() override;

    // The volumes of the catalogue changed (a listing was added, one was forgotten): the list of
    // volumes is read again and the search made again.
    void Refresh();

    // The pause after a keystroke before the search starts.
    static const UINT kTypingPauseMs = 300;

    // Messages of the window's own workers.
    static const UINT kDrivesMessage = WM_APP + 4;
    static const UINT kNamesMessage = WM_APP + 5;
    static const UINT kShownMessage = WM_APP + 8;

    // True from a keystroke or a choice until its search has ended, while the volume names are
    // read, while the drives are asked, and while a folder's listing is written.
    bool Busy() const {
        return m_bTyping || m_bSearching || m_pNames || m_drives.Busy() || m_pShow;
    }
    // The worker, for the tests' seam; null before the window is made.
    CSearchWorker* Worker() { return m_pWorker.get(); }
    // The drives' lookup, for the tests' seams: set before the window is made.
    CMountedVolumes& Drives() { return m_drives; }
    // What the list shows: the rows found so far, in the order shown.
    const std::vector<CFoundRow>& Rows() const { return m_rows; }
    const std::vector<CFoundVolume>& Volumes() const { return m_volumes; }
    // The full path of a row: where it is now when its volume is here, else where it was listed.
    CString FullPath(const CFoundRow& row) const;

protected:
    bool OnCommand(UINT id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    enum Column { kName, kFolder, kVolume, kSize, kDate };

    void AddColumns();
    void FillChoices();
    void ReadVolumes();
    void OnVolumeNames();
    void OnDrives();
    void Place(CFoundVolume& volume) const;
    void Search();
    CCatalogQuery Query() const;
    void OnResults();
    void ShowStatus(const CFoundBatch* last);
    bool OnNotify(const NMHDR& header, LRESULT& result);
    void GetItemText(NMLVDISPINFOW& info);
    void OnColumnClick(int column);
    void Sort();
    void OpenSelected();
    void OnContextMenu(HWND control, LPARAM at);
    void ShowFolder();
    void OnShown();
    void CopySelected();
    void OnVolumes();
    std::vector<size_t> Selected() const;
    void Layout();
    void RestorePlacement();
    void SavePlacement();

    CSystemServices& m_services;
    CString m_strCatalog;
    CCatalogShow::SettingsSource m_settings;
    std::unique_ptr<CSearchWorker> m_pWorker;
    CMountedVolumes m_drives{kDrivesMessage};
    std::unique_ptr<CBackgroundTask> m_pNames;  // reading the volume names, while it does
    std::shared_ptr<std::vector<CString>> m_pNamesRead;
    std::unique_ptr<CCatalogShow> m_pShow;  // writing a folder's listing, while it does
    uint64_t m_nSearch = 0;                 // the search whose results are shown
    bool m_bSearching = false;
    bool m_bTyping = false;  // a keystroke waits for its pause
    uint64_t m_nFound = 0;
    std::vector<CFoundRow> m_rows;
    std::vector<CFoundVolume> m_volumes;
    std::vector<CString> m_volumeNames;  // the drop-down's volumes, after "All volumes"
    int m_nSortColumn = -1;
    bool m_bSortDown = false;
    CString m_strStatus;
    std::wstring m_text;  // the text handed to the list for one cell
    SIZE m_minimum = {};  // the window's size as the template makes it
};
