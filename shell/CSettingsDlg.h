#pragma once

#include <cstdint>

#include "CDialog.h"
#include "CString.h"

class CMainDlg;

// Changes the report settings on a copy; OK hands them to the main window and stores them in
// the profile, Cancel drops them. A "Leave out" pattern that can match no name, or a number of
// levels that is none, keeps the dialog open with a notice.
class CSettingsDlg : public CDialog {
public:
    explicit CSettingsDlg(CMainDlg* pMainDlg);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The path with the extension of the listing format (0 text, 1 web page, 2 JSON) in place of
    // its own, when its own is one of the three; any other path as it is.
    static CString WithFormatExtension(const CString& path, int output);

    int32_t m_nView;
    int32_t m_bIncludeSize;
    int32_t m_bIncludeTime;
    CString m_strOutputFile;
    CMainDlg* m_pMainDlg;
    // The settings added later, as the profile holds them (see CMainDlg).
    int32_t m_bTotals;
    int32_t m_nSort;
    int32_t m_bReverse;
    int32_t m_nDepth;
    CString m_strExclude;
    int32_t m_nOutput;
    int32_t m_bCatalog;
    int32_t m_bArchives;

protected:
    bool OnCommand(UINT id) override;

private:
    void OnListView();
    void OnTreeView();
    void OnBrowse();
    void OnFormatChosen();
    void Select(int radioButton);
    void FillList(int id, const char* const* items, size_t count);
    int ChosenFormat() const;
};
