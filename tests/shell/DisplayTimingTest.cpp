/*
 * Measures Display as one interval. The main dialog's script clicks Display, and the nested
 * handler selects the folder in the picker and stamps start just before pressing OK. TimedServices
 * stamps end when the editor is launched. The profile's settings and the deleted output file shape
 * the listing written in between. Cancel then closes the main dialog, so DoModal returns and the
 * interval is printed.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CMainDlg.h"
#include "ShellTestSupport.h"
#include "UiScript.h"
#include "WideText.h"
#include "resource.h"

// Not a test but a measure for bench/display-wine: the time Display takes on a large tree, from
// the folder picker's OK to the editor's start. Runs only when QUORVEL_DISPLAY_BENCH names the
// folder (QUORVEL_DISPLAY_BENCH_OUTPUT the output file); prints "display-seconds N".

namespace {

class TimedServices : public TestServices {
public:
    bool LaunchProcess(const char* commandLine) override {
        // Stamped before the base call, so the base's own handling of the launch falls outside the
        // interval.
        end = std::chrono::steady_clock::now();
        return TestServices::LaunchProcess(commandLine);
    }
    std::chrono::steady_clock::time_point end;
};

bool HasChooseText(HWND window) {
    HWND child = nullptr;
    // Scans only direct children of each window offered; a picker is recognized by a child
    // carrying this text.
    while ((child = FindWindowExW(window, child, nullptr, nullptr)) != nullptr) {
        if (WindowText(child) == "Choose a folder")
            return true;
    }
    return false;
}

TEST(DisplayTiming, LargeTree) {
    const char* folder = std::getenv("QUORVEL_DISPLAY_BENCH");
    const char* output = std::getenv("QUORVEL_DISPLAY_BENCH_OUTPUT");
    if (!folder || !output)
        GTEST_SKIP() << "a measure: bench/display-wine runs it";
    TestProfile profile;
    profile.PutDword("settings", "size", 1);
    profile.PutDword("settings", "time", 1);
    profile.PutDword("settings", "format", 1);
    profile.PutString("settings", "filename", output);
    DeleteFileW(Wide(output).c_str());
    TimedServices services;
    CMainDlg dlg(services);
    theApp.m_pMainWnd = &dlg;
    UiScript ui;
    std::chrono::steady_clock::time_point start;
    ui.On(Is(dlg.m_hWnd), [&](HWND window) {
        // Registered before Display is clicked, because the picker appears while that click is
        // being handled.
        ui.On(HasChooseText, [&](HWND picker) {
            const std::wstring wide = Wide(folder);
            SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
            start = std::chrono::steady_clock::now();
            SendMessageW(GetDlgItem(picker, IDOK), BM_CLICK, 0, 0);
        });
        SendMessageW(GetDlgItem(window, IDC_DISPLAY), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
    });
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    // Exactly one launch means end was stamped once; with none, end would still be a default
    // time_point.
    ASSERT_EQ(services.launches.size(), 1u);
    std::printf("display-seconds %.3f\n",
                std::chrono::duration<double>(services.end - start).count());
}

}  // namespace
