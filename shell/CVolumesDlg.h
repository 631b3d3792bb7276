#pragma once

#include <vector>

#include "CCatalog.h"
#include "CDialog.h"
#include "CString.h"

// The volumes of the catalogue, one a row: name, label, serial, root (the folder listed), when
// listed, entries, size, free space then and note. "Forget..." removes the one selected from the
// catalogue, after asking.
class CVolumesDlg : public CDialog {
public:
    CVolumesDlg(const CString& catalogPath, CWnd* parent);

    BOOL OnInitDialog() override;

    // The rows shown, as the catalogue gave them.
    const std::vector<CCatalogVolume>& Shown() const { return m_volumes; }

protected:
    bool OnCommand(UINT id) override;

private:
    void Fill();
    void OnForget();

    CString m_strCatalog;
    std::vector<CCatalogVolume> m_volumes;
};
