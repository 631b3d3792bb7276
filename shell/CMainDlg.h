#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>

#include "CDialog.h"
#include "CDirectoryReport.h"
#include "CListingProgress.h"
#include "CString.h"
#include "CSystemServices.h"

class CFindDlg;
class CProgressDlg;
class CVolumeAdder;
class CWorkerThread;

// The main window: holds the report settings, loaded from the profile when it opens, and runs
// the commands of its buttons: Display, Settings, Find, Help, About, Homepage and Exit. Closing
// it runs the update reminder.
//
// Display writes the listing on a worker thread, so that this window keeps painting and
// answering; a progress window shows how far it has come and can cancel it. Until the listing
// has ended, Display cannot start another, and closing the window asks first whether to cancel
// it.
//
// With "catalog" on, the worker adds what it lists to the catalogue as well, and the window then
// says what the catalogue knows of that volume; Find opens the window that searches it.
class CMainDlg : public CDialog {
public:
    explicit CMainDlg(CSystemServices& services, CWnd* parent = nullptr);
    ~CMainDlg() override;

    BOOL OnInitDialog() override;
    // The Homepage button and Enter: opens the maker's home page; the window stays open.
    void OnOK() override;
    // Exit, Esc and the close box; while a listing is written, only if the user cancels it.
    void OnCancel() override;

    // What a listing shows with the current settings.
    ReportOptions Options() const;

    // The most levels the settings take, as many as the command line's --max-depth takes.
    static const int kMaxDepth = 999999999;

    // Lists the folder with the current settings as Display does once the folder picker has
    // returned it: the replace question, the progress window, the notices and the editor. Not
    // while a listing is written.
    void ListFolder(const CString& folder);

    // True while Display writes a listing.
    bool IsListing() const { return m_pProgress != nullptr; }
    // The Find window while it is open; null otherwise.
    CFindDlg* FindDialog() const;

    // The stored text of entry, or a default: defaultPath's file tail in the shell folder
    // folderId, or defaultPath itself where that folder cannot be had.
    CString GetFolderProfileString(const char* section, const char* entry,
                                   const CString& defaultPath, int folderId);

    // The shell's folder picker, owned by owner; true and the folder's path when one was chosen.
    static bool PickFolder(HWND owner, CString& path);

    // The settings as the profile holds them: the view is the tree for any value but 0, a switch
    // is on only when it holds exactly 1.
    CString m_strOutputFile;
    int32_t m_bIncludeSize;
    int32_t m_bIncludeTime;
    int32_t m_nView;
    HICON m_hIcon;
    OSVERSIONINFOW m_osvi;
    // The settings added later. A stored value of the wrong type, or one that is none of those
    // a setting takes, is read as the setting's default: off, as found, no limit, nothing left
    // out, text.
    int32_t m_bTotals;
    int32_t m_nSort;  // 0 as found, 1 name, 2 size, 3 date
    int32_t m_bReverse;
    int32_t m_nDepth;      // the levels listed; 0 for all
    CString m_strExclude;  // name patterns separated by ";", as typed
    int32_t m_nOutput;     // 0 text, 1 web page, 2 JSON, 3 CSV
    int32_t m_bCatalog;    // each listing added to the catalogue as well
    int32_t m_bArchives;   // archives listed as folders of their members
    // A folder to list as soon as the window has opened, as the program's command line names it;
    // empty for none.
    CString m_strStartFolder;

protected:
    bool OnCommand(UINT id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void AddAboutItem();
    void LoadSettings();
    bool OnSysCommand(UINT id);
    bool OnPaint();
    void OnDestroy();
    void OnDisplay();
    void OnDropFiles(HDROP drop);
    bool RunListing(CDirectoryReport& report, const CString& folder, const ReportOptions& options,
                    CVolumeAdder* adder);
    void TellCatalog(const CVolumeAdder& adder);
    void OnFind();
    void WaitForWorker(const CWorkerThread& worker);
    void RunCall(LPARAM call);
    bool OnSetCursor(LPARAM lParam);
    void OnSettings();
    void OnHelpCommand();
    void OnAbout();

    CSystemServices& m_services;
    std::unique_ptr<CFindDlg> m_pFind;
    // While a listing is written: what it has come to, and the window that shows it.
    CListingProgress* m_pProgress = nullptr;
    CProgressDlg* m_pProgressDlg = nullptr;
    bool m_bCloseAfterListing = false;
    bool m_bQuitAfterListing = false;
    int m_nQuitCode = 0;
};
