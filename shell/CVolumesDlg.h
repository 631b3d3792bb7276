#pragma once

#include <memory>
#include <vector>

#include "CBackgroundTask.h"
#include "CCatalog.h"
#include "CCatalogShow.h"
#include "CDialog.h"
#include "CString.h"

// The volumes of the catalogue, one a row: name, label, serial, root (the folder listed), when
// listed, entries, size, free space then and note. "Forget..." removes the one selected from the
// catalogue, after asking; "Show" writes its listing from the catalogue with the main window's
// settings and opens it, as Display does for a folder.
//
// The catalogue is read, and a volume forgotten, on a thread of its own: while another program
// holds the file (an add of a large disc), the dialog answers, says what it waits for, and keeps
// Forget and Show off until the catalogue has answered. A listing is written on a thread of its
// own as well, asking its replace question from the dialog. Closing it stops what is under way; a
// forget stopped leaves the catalogue as it was.
class CVolumesDlg : public CDialog {
public:
    static const UINT kDoneMessage = WM_APP + 6;
    static const UINT kShownMessage = WM_APP + 7;

    CVolumesDlg(const CString& catalogPath, CSystemServices& services,
                CCatalogShow::SettingsSource settings, CWnd* parent);

    BOOL OnInitDialog() override;

    // The rows shown, as the catalogue gave them.
    const std::vector<CCatalogVolume>& Shown() const { return m_volumes; }
    // True while the catalogue is read, a volume forgotten or a listing written.
    bool Busy() const { return m_pTask != nullptr || m_pShow != nullptr; }

protected:
    bool OnCommand(UINT id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // What the worker made: the volumes, when it could read them, and what went wrong.
    struct Outcome {
        bool read = false;
        std::vector<CCatalogVolume> volumes;
        CString problem;
    };

    void Begin(const CString& status, const CString& forget);
    void OnDone();
    void Fill();
    void EnableButtons();
    const CCatalogVolume* Chosen() const;
    void OnForget();
    void OnShow();
    void OnShown();

    CString m_strCatalog;
    CSystemServices& m_services;
    CCatalogShow::SettingsSource m_settings;
    std::vector<CCatalogVolume> m_volumes;
    std::unique_ptr<CBackgroundTask> m_pTask;
    std::shared_ptr<Outcome> m_pOutcome;
    std::unique_ptr<CCatalogShow> m_pShow;  // writing a listing, while it does
};
