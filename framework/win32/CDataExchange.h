#pragma once

#include "CString.h"

class CWnd;

// One transfer between a dialog's controls and its members: into the members when saving,
// into the controls otherwise. Saving may find a control whose text is no value: the exchange
// then fails at that control, and the dialog stays open for the user to put it right.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // Notes the failure at the control, with the notice the user is to read; only the first
    // failure of an exchange counts.
    void Fail(int id, const CString& notice);
    bool Failed() const { return m_nFailedId != 0; }
    int FailedId() const { return m_nFailedId; }
    const CString& Notice() const { return m_strNotice; }

    bool m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    int m_nFailedId = 0;
    CString m_strNotice;
};

// A check box and an integer: 1 is checked, every other value shows the box cleared, as only 1
// switches a setting on.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// An edit control and its whole text, of any length.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// A drop-down list and the position of its selection, the first item being 0. A value that is no
// item's shows no selection; saving with none selected gives 0.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
// An edit control and a count from 0 to maxValue, where 0 is shown as an empty control and an
// empty control (or one of blanks) is 0. Saving any other text than such a count fails the
// exchange.
void DDX_Count(CDataExchange* pDX, int id, int& value, int maxValue);
