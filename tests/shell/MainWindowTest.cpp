/*
 * Tests of the main dialog CMainDlg, run through a UiScript. Each handler queued with ui.On acts
 * on a window that matches it, and the test then blocks in DoModal until a handler closes the
 * dialog. TestProfile holds the stored settings and can be read raw. TestServices supplies the
 * clock, the OS version and the documents folder, and records the pages and help commands the
 * dialog launches. Because DoModal and the boxes block, each handler is queued before the action
 * that shows its window, and TearDown checks that every queued handler was used.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>

#include "CMainDlg.h"
#include "ShellTestSupport.h"
#include "UiScript.h"
#include "VendorPages.h"
#include "resource.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    TestProfile profile;
    TestServices services;
    // Members are built in declaration order, so services already exists when dlg is built from
    // it.
    CMainDlg dlg{services};
    UiScript ui;

    // The dialog code reaches its main window through theApp, so theApp points at the fixture's
    // dialog for the length of each test.
    void SetUp() override { theApp.m_pMainWnd = &dlg; }
    void TearDown() override {
        // This is cleared so that no later code sees the pointer after the fixture's dialog is
        // destroyed.
        theApp.m_pMainWnd = nullptr;
        // A handler that is still queued means a window the test expected never appeared.
        EXPECT_EQ(ui.Remaining(), 0u);
    }

    UiScript::Match Main() { return Is(dlg.m_hWnd); }
    // Opens the main window, lets check look at it, and closes it with Exit.
    void Open(const std::function<void(HWND)>& check) {
        ui.On(Main(), [&](HWND window) {
            check(window);
            Click(window, IDCANCEL);
        });
        // IDCANCEL comes back only because the handler ended the dialog with the Exit button.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    // The expected help command line is hh.exe on help.chm in the program directory, opened at its
    // Introduction topic.
    std::string HelpCommand() const {
        return "hh.exe " + ProgramDirectory() + "help.chm::/Introduction.htm";
    }
    static std::string DocumentsDefault() { return DocumentsFolder() + "\\quorvel.txt"; }
};

// On an empty profile the dialog shows zeros and the documents-folder file. Reading the settings
// creates the settings key but writes no value into it.
TEST_F(MainWindowTest, FirstStartHasTheDefaultsAndAnEmptySettingsKey) {
    Open([&](HWND) {
        EXPECT_EQ(dlg.m_bIncludeSize, 0);
        EXPECT_EQ(dlg.m_bIncludeTime, 0);
        EXPECT_EQ(dlg.m_nView, 0);
        EXPECT_EQ(std::string(dlg.m_strOutputFile), DocumentsDefault());
        EXPECT_TRUE(profile.SectionExists("settings"));
        EXPECT_EQ(profile.ValueCount("settings"), 0u);
        EXPECT_FALSE(profile.SectionExists("Setup"));
    });
    // Leaving with Exit saves nothing. Only the Setup value t_first_update is written, and it
    // takes the clock of services.
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
    EXPECT_EQ(profile.GetDword("Setup", "t_first_update"), static_cast<DWORD>(services.now));
}

struct StoredSettings {
    DWORD size, time, format;
    const char* filename;
};

// Whatever is stored is taken as it is, also values a dialog could not make.
TEST_F(MainWindowTest, StoredValuesWinOverTheDefaults) {
    // The cases include out-of-range numbers, an empty name, a relative name and non-ASCII
    // characters. Each one must come back unchanged.
    const StoredSettings cases[] = {
        {1, 1, 1, "D:\\Reports\\out.txt"},
        {0, 1, 0, ""},
        {5, 0xFFFFFFFF, 7, "relative name.txt"},
        {0, 0, 1, "D:\\Отчёты\\日本 😀.txt"},
    };
    // A fresh dialog is built for each case so that it reads the values just stored. theApp is
    // repointed to it, and TearDown clears the pointer afterwards.
    for (const StoredSettings& c : cases) {
        profile.PutDword("settings", "size", c.size);
        profile.PutDword("settings", "time", c.time);
        profile.PutDword("settings", "format", c.format);
        profile.PutString("settings", "filename", c.filename);
        CMainDlg window(services);
        theApp.m_pMainWnd = &window;
        ui.On(Is(window.m_hWnd), [&](HWND w) {
            // A stored 0xFFFFFFFF reaches the int member as -1, which is what the cast compares
            // against.
            EXPECT_EQ(window.m_bIncludeSize, static_cast<int32_t>(c.size));
            EXPECT_EQ(window.m_bIncludeTime, static_cast<int32_t>(c.time));
            EXPECT_EQ(window.m_nView, static_cast<int32_t>(c.format));
            // An empty stored name stays empty; the documents default does not replace it.
            EXPECT_EQ(std::string(window.m_strOutputFile), c.filename);
            Click(w, IDCANCEL);
        });
        window.DoModal();
    }
}

TEST_F(MainWindowTest, BeforeVersionFiveTheDefaultStaysBesideTheProgram) {
    // When the major version is below 5, the default is the one theApp computes beside the
    // executable, not the documents file.
    services.majorVersion = 4;
    Open([&](HWND) {
        EXPECT_EQ(std::string(dlg.m_strOutputFile), std::string(theApp.m_strDefaultOutputFile));
    });
}

TEST_F(MainWindowTest, UnknownVersionIsToldAndTheDocumentsFolderUsed) {
    services.versionKnown = false;
    // This is queued before Open because the error box is expected while the dialog starts, ahead
    // of the main-window handler.
    ui.On(Captioned("Error"), [](HWND box) {
        EXPECT_EQ(MessageText(box), "Can get Windows Version");
        Click(box, IDOK);
    });
    Open([&](HWND) { EXPECT_EQ(std::string(dlg.m_strOutputFile), DocumentsDefault()); });
}

TEST_F(MainWindowTest, FolderThatCannotBeFoundIsToldAndTheDefaultUsed) {
    // This is a folder id that the test expects the shell not to resolve.
    const int kNoSuchFolder = 0x7E;
    Open([&](HWND) {
        // GetFolderProfileString shows the box synchronously, so its handler is queued just before
        // the call.
        ui.On(Captioned("Error"), [](HWND box) {
            EXPECT_EQ(MessageText(box), "Can not get My Documents directory!");
            Click(box, IDOK);
        });
        // On failure the caller's default comes back unchanged.
        EXPECT_EQ(std::string(dlg.GetFolderProfileString("settings", "filename", "C:\\q.txt",
                                                         kNoSuchFolder)),
                  "C:\\q.txt");
    });
}

// The documents folder's path and the file tail share a buffer of 260 characters.
TEST_F(MainWindowTest, TailThatDoesNotFitInTheFolderLeavesTheDefault) {
    Open([&](HWND) {
        // The tail taken from the last backslash is joined to the folder. For example, with a
        // 20-character folder, fits has 241 characters and its tail has 239, so together they make
        // 259 characters plus the terminator, which fills all 260.
        std::string fits = "C:\\" + std::string(258 - DocumentsFolder().size(), 'f');
        // One more character no longer fits, so the default is returned as it is.
        std::string tooLong = fits + "x";
        EXPECT_EQ(std::string(dlg.GetFolderProfileString("settings", "filename", fits.c_str(),
                                                         CSIDL_PERSONAL)),
                  DocumentsFolder() + fits.substr(2));
        EXPECT_EQ(std::string(dlg.GetFolderProfileString("settings", "filename", tooLong.c_str(),
                                                         CSIDL_PERSONAL)),
                  tooLong);
        // A default with no backslash has an empty tail, so only the folder path remains.
        EXPECT_EQ(std::string(
                      dlg.GetFolderProfileString("settings", "filename", "q.txt", CSIDL_PERSONAL)),
                  DocumentsFolder());
    });
}

TEST_F(MainWindowTest, WindowHasItsIconsAndTheAboutItemInItsSystemMenu) {
    Open([&](HWND window) {
        ASSERT_NE(dlg.m_hIcon, nullptr);
        // The big and the small icon are both the single handle loaded into m_hIcon.
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)),
                  dlg.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0)),
                  dlg.m_hIcon);
        ICONINFO info = {};
        BITMAP bitmap = {};
        // GetIconInfo hands over its own copies of both bitmaps, and these are deleted below.
        ASSERT_TRUE(GetIconInfo(dlg.m_hIcon, &info));
        GetObjectA(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, 32);
        EXPECT_EQ(bitmap.bmHeight, 32);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);

        // The About item must be the last entry in the system menu, with a separator directly
        // before it.
        HMENU menu = GetSystemMenu(window, FALSE);
        int count = GetMenuItemCount(menu);
        char text[64] = "";
        GetMenuStringA(menu, count - 1, text, sizeof(text), MF_BYPOSITION);
        EXPECT_EQ(std::string(text), "&About Quorvel");
        EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
        MENUITEMINFOA separator = {};
        separator.cbSize = sizeof(separator);
        separator.fMask = MIIM_FTYPE;
        GetMenuItemInfoA(menu, count - 2, TRUE, &separator);
        EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
        // The drag image while minimized is the same icon.
        EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_QUERYDRAGICON, 0, 0)),
                  dlg.m_hIcon);
    });
}

// The system menu item and the button show the same box; the system uses the low four bits of
// a system command, so they do not matter.
TEST_F(MainWindowTest, AboutBoxFromTheButtonAndFromTheSystemMenu) {
    std::vector<std::vector<std::string>> shown;
    auto about = [&](HWND box) {
        // The child texts of each box are recorded so that the three openings can be compared.
        shown.push_back(ChildTexts(box));
        Click(box, IDOK);
    };
    Open([&](HWND window) {
        // Each box consumes one handler, so a new one is queued before each action that opens it.
        ui.On(Captioned("About Quorvel"), about);
        Click(window, IDC_ABOUT);
        ui.On(Captioned("About Quorvel"), about);
        SendMessageA(window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        ui.On(Captioned("About Quorvel"), about);
        // This command differs only in its low four bits and must still open the box.
        SendMessageA(window, WM_SYSCOMMAND, IDM_ABOUTBOX + 0xF, 0);
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
    // Each of these texts, the OK button included, must appear somewhere among the box's children.
    for (const char* text : {"Quorvel Version 3.22", "Website: https://www.nembrant.example/",
                             "Support: https://www.nembrant.example/support/", "OK"})
        EXPECT_NE(std::find(shown[0].begin(), shown[0].end(), text), shown[0].end()) << text;
}

TEST_F(MainWindowTest, HomepageAndEnterOpenTheHomePageAndTheWindowStays) {
    ui.On(Main(), [&](HWND window) {
        // Both the Homepage button and Enter open the home page through services. Since DoModal
        // ends only with the final IDCANCEL, neither of them closed the dialog.
        Click(window, IDOK);
        PressKey(GetFocus(), VK_RETURN);
    });
    // This second handler checks that the page was opened twice and then leaves.
    ui.On(Main(), [&](HWND window) {
        EXPECT_EQ(services.pages, (std::vector<std::string>{kHomePage, kHomePage}));
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MainWindowTest, EscapeEndsTheProgramWithoutSaving) {
    // Escape ends the dialog with IDCANCEL. It writes no setting and opens no page.
    ui.On(Main(), [&](HWND) { PressKey(GetFocus(), VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
    EXPECT_TRUE(services.pages.empty());
}

TEST_F(MainWindowTest, HelpButtonAndF1StartTheHelpViewer) {
    ui.On(Main(), [&](HWND window) {
        // Each request appends one identical command to services.helpCommands.
        Click(window, ID_HELP);
        EXPECT_EQ(services.helpCommands, std::vector<std::string>{HelpCommand()});
        PressKey(GetFocus(), VK_F1);
    });
    ui.On(Main(), [&](HWND window) {
        EXPECT_EQ(services.helpCommands.size(), 2u);
        // F1 pressed in the output-file field of the Settings box starts the same help as the main
        // window. The first Settings handler presses it, and the second checks that the count is
        // three and closes the box.
        ui.On(Captioned("Settings"),
              [&](HWND settings) { PressKey(GetDlgItem(settings, IDC_OUTPUT_FILE), VK_F1); });
        ui.On(Captioned("Settings"), [&](HWND settings) {
            EXPECT_EQ(services.helpCommands, std::vector<std::string>(3, HelpCommand()));
            Click(settings, IDCANCEL);
        });
        Click(window, IDC_SETTINGS);
        // Exit is clicked once the Settings box has closed and Click returns.
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
