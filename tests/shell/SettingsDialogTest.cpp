/*
 * Drives the settings dialog and the main window through UiScript: each test registers a handler
 * with ui.On for a window by caption or handle, then opens the modal window, and the handler reads
 * and clicks its controls before closing it; TearDown expects every registered handler to have
 * been used. RecordingApp notes the order of profile writes, while TestProfile reads back what the
 * registry holds, so each test can compare controls, the main window's members and the stored
 * values. Later tests cover the settings added after the first four, with hand-edited profile
 * values of wrong types and ranges, and test the pattern checker and the format-extension renamer
 * directly.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dlgs.h>

#include <algorithm>
#include <filesystem>

#include "CExcludePatterns.h"
#include "CMainDlg.h"
#include "CSettingsDlg.h"
#include "ShellTestSupport.h"
#include "TreeFixture.h"
#include "UiScript.h"
#include "WideText.h"
#include "resource.h"

namespace {

// Stands in for the application object while it lives and notes the order of the profile
// writes, which the registry itself does not keep.
class RecordingApp : public CMainApp {
public:
    // InitProfile runs in the constructor so the profile calls of the dialog reach this object
    // from the start of each test.
    RecordingApp() { InitProfile(); }
    // Both overrides record "section/entry" and then forward to the base, so the value is still
    // written and the call's result is the base's.
    BOOL WriteProfileInt(const char* section, const char* entry, int value) override {
        writes.push_back(std::string(section) + "/" + entry);
        return CMainApp::WriteProfileInt(section, entry, value);
    }
    BOOL WriteProfileString(const char* section, const char* entry, const char* value) override {
        writes.push_back(std::string(section) + "/" + entry);
        return CMainApp::WriteProfileString(section, entry, value);
    }
    // Every profile write in call order; tests compare it or count it, and clear it between cases.
    std::vector<std::string> writes;
};

// The four first settings as the main window holds them and as the profile stores them; int32_t so
// out-of-range values such as 5 or -1 can be held and compared.
struct Settings {
    int32_t size, time, format;
    std::string file;
};

bool Checked(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Sets the text without a keystroke; the dialog reads the field when OK is pressed.
void Type(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

// Depth-first search over all descendants, because the file name field of the Save As dialog may
// sit inside a nested child window; the first visible Edit wins.
HWND FindEdit(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = "";
        GetClassNameA(child, name, sizeof(name));
        if (std::string(name) == "Edit" && IsWindowVisible(child))
            return child;
        if (HWND inner = FindEdit(child))
            return inner;
    }
    return nullptr;
}

// Members are built in declaration order: services must come before main, which takes it by
// argument, and app before main so the application object exists when the main window is built.
class SettingsDialogTest : public ::testing::Test {
protected:
    TestProfile profile;
    RecordingApp app;
    TestServices services;
    CMainDlg main{services};
    UiScript ui;

    // Each handler given to ui.On must have run, so a window that never opened fails the test
    // here.
    void TearDown() override { EXPECT_EQ(ui.Remaining(), 0u); }

    void Hold(const Settings& s) {
        main.m_bIncludeSize = s.size;
        main.m_bIncludeTime = s.time;
        main.m_nView = s.format;
        main.m_strOutputFile = s.file;
    }
    Settings Held() const {
        return {main.m_bIncludeSize, main.m_bIncludeTime, main.m_nView,
                std::string(main.m_strOutputFile)};
    }
    // The file name is read with its terminator and loses its last byte; each DWORD is cast back
    // to int32_t so that it compares with Held.
    Settings Stored() const {
        TestProfile::Value file = profile.Get("settings", "filename");
        EXPECT_EQ(file.type, static_cast<DWORD>(REG_SZ));
        return {static_cast<int32_t>(profile.GetDword("settings", "size")),
                static_cast<int32_t>(profile.GetDword("settings", "time")),
                static_cast<int32_t>(profile.GetDword("settings", "format")),
                file.data.substr(0, file.data.size() - 1)};
    }
    // Runs the dialog as the main window's Settings button does.
    INT_PTR Run() {
        CSettingsDlg dlg(&main);
        dlg.m_bIncludeTime = main.m_bIncludeTime;
        dlg.m_nView = main.m_nView;
        dlg.m_bIncludeSize = main.m_bIncludeSize;
        dlg.m_strOutputFile = main.m_strOutputFile;
        return dlg.DoModal();
    }
};

// Used by EXPECT_EQ on Settings; PrintTo in the same namespace is found by googletest to print
// both sides of a failed comparison.
bool operator==(const Settings& a, const Settings& b) {
    return a.size == b.size && a.time == b.time && a.format == b.format && a.file == b.file;
}

void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{" << s.size << ", " << s.time << ", " << s.format << ", \"" << s.file << "\"}";
}

struct Shown {
    Settings held;
    bool size, time, list, tree;
};

// Only 1 checks a box or selects the tree; the other values show as off and as the list.
TEST_F(SettingsDialogTest, ControlsShowTheSettingsAndCancelKeepsThem) {
    // Case 4 holds 5, -1 and 7: no box is checked and the list is selected, as with 0. The focus
    // starts on OK in every case.
    const Shown cases[] = {
        {{0, 0, 0, "C:\\a.txt"}, false, false, true, false},
        {{1, 1, 1, "relative.txt"}, true, true, false, true},
        {{0, 1, 1, ""}, false, true, false, true},
        {{5, -1, 7, "D:\\x y\\z.txt"}, false, false, true, false},
    };
    for (const Shown& c : cases) {
        Hold(c.held);
        ui.On(Captioned("Settings"), [&](HWND dialog) {
            EXPECT_EQ(Checked(dialog, IDC_INCLUDE_SIZE), c.size);
            EXPECT_EQ(Checked(dialog, IDC_INCLUDE_TIME), c.time);
            EXPECT_EQ(Checked(dialog, IDC_LIST_VIEW), c.list);
            EXPECT_EQ(Checked(dialog, IDC_TREE_VIEW), c.tree);
            EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_OUTPUT_FILE)), c.held.file);
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
            Click(dialog, IDC_INCLUDE_SIZE);
            Click(dialog, IDC_TREE_VIEW);
            Type(dialog, IDC_OUTPUT_FILE, "changed.txt");
            Click(dialog, IDCANCEL);
        });
        // Cancel must leave the held values as they were even after the clicks and the typed name.
        EXPECT_EQ(Run(), IDCANCEL);
        EXPECT_EQ(Held(), c.held);
    }
    // Cancel writes nothing, neither through the application object nor straight into the
    // registry.
    EXPECT_TRUE(app.writes.empty());
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
}

// The four first values in the order they always were, the later ones after them.
TEST_F(SettingsDialogTest, OkWithoutChangesStoresAllInOrder) {
    Hold({1, 0, 1, "C:\\Reports\\out.txt"});
    ui.On(Captioned("Settings"), [](HWND dialog) { Click(dialog, IDOK); });
    EXPECT_EQ(Run(), IDOK);
    // The first four keep their positions and the eight later values follow in the order of
    // kLater, so a reordering of the writes fails here.
    EXPECT_EQ(app.writes,
              (std::vector<std::string>{
                  "settings/size", "settings/time", "settings/filename", "settings/format",
                  "settings/totals", "settings/sort", "settings/reverse", "settings/depth",
                  "settings/exclude", "settings/output", "settings/catalog", "settings/archives"}));
    EXPECT_EQ(Stored(), (Settings{1, 0, 1, "C:\\Reports\\out.txt"}));
    EXPECT_EQ(profile.Get("settings", "size").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(profile.Get("settings", "format").type, static_cast<DWORD>(REG_DWORD));
}

// One edit of the dialog: held values, which boxes to click, a radio id or 0, the name typed, and
// what both the main window and the profile must hold afterwards.
struct Edit {
    Settings held;
    bool clickSize, clickTime;
    int view;  // the radio button clicked, or 0
    const char* typed;
    Settings result;
};

TEST_F(SettingsDialogTest, OkHandsTheControlsToTheMainWindowAndTheProfile) {
    // Case 1 turns both switches on and picks the tree; case 2 clicks size off, leaves time on and
    // picks the list; case 3 shows size and time as off since neither is 1, stores them as 0 and
    // keeps format 7; case 4 replaces 7 by 0 through the list button.
    const Edit cases[] = {
        {{0, 0, 0, "a.txt"}, true, true, IDC_TREE_VIEW, "C:\\b.txt", {1, 1, 1, "C:\\b.txt"}},
        {{1, 1, 1, "a.txt"}, true, false, IDC_LIST_VIEW, "", {0, 1, 0, ""}},
        // An unknown style survives unless a view is picked; a switch shown as off is stored so.
        {{5, 2, 7, "a.txt"}, false, false, 0, "no extension", {0, 0, 7, "no extension"}},
        {{0, 0, 7, "a.txt"}, false, false, IDC_LIST_VIEW, "a.txt", {0, 0, 0, "a.txt"}},
    };
    for (const Edit& c : cases) {
        Hold(c.held);
        ui.On(Captioned("Settings"), [&](HWND dialog) {
            if (c.clickSize)
                Click(dialog, IDC_INCLUDE_SIZE);
            if (c.clickTime)
                Click(dialog, IDC_INCLUDE_TIME);
            if (c.view)
                Click(dialog, c.view);
            Type(dialog, IDC_OUTPUT_FILE, c.typed);
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Run(), IDOK);
        EXPECT_EQ(Held(), c.result);
        EXPECT_EQ(Stored(), c.result);
    }
}

TEST_F(SettingsDialogTest, EnterConfirmsAndEscapeCancels) {
    Hold({0, 0, 0, "a.txt"});
    // Escape cancels after a change has been made, so nothing reaches the profile.
    ui.On(Captioned("Settings"), [](HWND dialog) {
        Click(dialog, IDC_INCLUDE_TIME);
        PressKey(GetFocus(), VK_ESCAPE);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
    ui.On(Captioned("Settings"), [](HWND dialog) {
        Click(dialog, IDC_INCLUDE_TIME);
        SetFocus(GetDlgItem(dialog, IDOK));
        // The focus is put on OK first so Return presses OK; the toggled time switch is then
        // stored as 1.
        PressKey(GetFocus(), VK_RETURN);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Stored(), (Settings{0, 1, 0, "a.txt"}));
}

// The Save As dialog names the file; ".txt" is added to a name without an extension.
TEST_F(SettingsDialogTest, BrowseFillsTheNameAndOnlyOkKeepsIt) {
    TreeFixture scratch;
    // A name with Greek and Japanese letters and no extension, so both the wide-text path and the
    // added ".txt" are tested.
    const std::string chosen = scratch.Path("chosen Ωμέγα 日本");
    Hold({0, 0, 0, "a.txt"});
    std::vector<std::string> filters;
    ui.On(Captioned("Settings"), [&](HWND dialog) {
        // The Save As handler is registered before Browse is clicked, since that click opens the
        // dialog.
        ui.On(Captioned("Save As"), [&](HWND save) {
            // cmb1 is the common dialog's file-type combo box; its items are collected to compare
            // with the filter list after the dialog closes.
            HWND types = GetDlgItem(save, cmb1);
            for (int i = 0; i < SendMessageA(types, CB_GETCOUNT, 0, 0); i++) {
                char text[64] = "";
                SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
                filters.push_back(text);
            }
            EXPECT_EQ(SendMessageA(types, CB_GETCURSEL, 0, 0), 0);
            HWND name = FindEdit(save);
            EXPECT_EQ(WindowText(name), "*.txt");
            SetWindowTextW(name, Wide(chosen).c_str());
            Click(save, IDOK);
        });
        Click(dialog, IDC_BROWSE);
        // Browse puts the chosen name with ".txt" added into the field; the main window and the
        // profile stay unchanged until OK.
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_OUTPUT_FILE)), chosen + ".txt");
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(filters, (std::vector<std::string>{"archive file (*.txt)", "All Files (*.*)"}));
    EXPECT_EQ(std::string(main.m_strOutputFile), "a.txt");
    EXPECT_EQ(profile.ValueCount("settings"), 0u);
    // Naming a file through Browse does not create it.
    EXPECT_FALSE(Exists(chosen + ".txt"));

    ui.On(Captioned("Settings"), [&](HWND dialog) {
        ui.On(Captioned("Save As"), [&](HWND save) { Click(save, IDCANCEL); });
        Type(dialog, IDC_OUTPUT_FILE, "typed.txt");
        Click(dialog, IDC_BROWSE);
        // Cancelling Save As leaves the typed name in the field.
        EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_OUTPUT_FILE)), "typed.txt");
        ui.On(Captioned("Save As"), [&](HWND save) {
            // A name that already has an extension, ".log", is kept as chosen.
            SetWindowTextW(FindEdit(save), Wide(chosen + ".log").c_str());
            Click(save, IDOK);
        });
        Click(dialog, IDC_BROWSE);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(Stored(), (Settings{0, 0, 0, chosen + ".log"}));
    EXPECT_EQ(Held(), Stored());
}

// ---- The settings added later: totals, sort, reverse, levels, leave out, format -------------

// The later settings' profile values and the controls that show them, in the order they are
// stored.
struct LaterSetting {
    // Profile value name under "settings" and the id of the control that shows it.
    const char* value;
    int id;
};
// Order of the later writes after the first four, as OkWithoutChangesStoresAllInOrder expects;
// index 4 is the only string value.
const LaterSetting kLater[] = {
    {"totals", IDC_TOTALS},   {"sort", IDC_SORT},         {"reverse", IDC_REVERSE},
    {"depth", IDC_DEPTH},     {"exclude", IDC_EXCLUDE},   {"output", IDC_LISTING_FORMAT},
    {"catalog", IDC_CATALOG}, {"archives", IDC_ARCHIVES},
};
const size_t kLaterCount = std::size(kLater);

// A value as a hand-edited profile may hold it; REG_NONE for none at all.
struct Stored {
    DWORD type;
    std::string data;
};
Stored Absent() {
    return {REG_NONE, ""};
}
Stored Dword(DWORD value) {
    // The DWORD's 4 bytes as they lie in memory, which is how REG_DWORD data is laid out on
    // Windows.
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4)};
}
Stored Sz(const std::string& text) {
    // REG_SZ data carries its terminator, so one null byte is appended.
    return {REG_SZ, text + '\0'};
}

// "(none)" when no item is selected; otherwise the item's text, read as wide text into 64
// characters and turned into UTF-8.
std::string Selection(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return "(none)";
    wchar_t text[64] = L"";
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return Utf8(text);
}

// Picks the item as the user does, with the notice the dialog gets then.
void Choose(HWND dialog, int id, const std::string& item) {
    HWND list = GetDlgItem(dialog, id);
    LRESULT index = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(Wide(item).c_str()));
    ASSERT_NE(index, CB_ERR) << item;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// What a control shows: a check box "checked" or "cleared", a drop-down list its selection, an
// edit control its text.
std::string Shows(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    char name[32] = "";
    GetClassNameA(control, name, sizeof(name));
    if (std::string(name) == "Button")
        return Checked(dialog, id) ? "checked" : "cleared";
    if (std::string(name) == "ComboBox")
        return Selection(dialog, id);
    return WindowText(control);
}

// A stored value as text: a REG_DWORD in decimal, a REG_SZ without its terminator.
std::string StoredText(const TestProfile& profile, const char* value) {
    TestProfile::Value stored = profile.Get("settings", value);
    if (!stored.present)
        return "(absent)";
    if (stored.type == REG_DWORD && stored.data.size() == 4)
        return std::to_string(profile.GetDword("settings", value));
    if (stored.type == REG_SZ && !stored.data.empty())
        return stored.data.substr(0, stored.data.size() - 1);
    return "(type " + std::to_string(stored.type) + ")";
}

struct LaterRow {
    const char* what;
    Stored stored[kLaterCount];
    const char* shown[kLaterCount];
    // Strings compared with StoredText, so depth and exclude appear as text and switches as "0" or
    // "1".
    const char* kept[kLaterCount];  // what OK without a change stores
};

// Loaded by the main window at its start, shown by Settings and stored back by OK: a value of
// the wrong type or none of those the setting takes is the default, as if absent.
TEST_F(SettingsDialogTest, LaterSettingsGoFromTheProfileThroughTheControlsBack) {
    // An 8-byte REG_QWORD given to depth, a type the setting does not take.
    const std::string qword("\3\0\0\0\0\0\0\0", 8);
    const LaterRow rows[] = {
        {"absent",
         {Absent(), Absent(), Absent(), Absent(), Absent(), Absent(), Absent(), Absent()},
         {"cleared", "As found", "cleared", "", "", "Text", "cleared", "cleared"},
         {"0", "0", "0", "0", "", "0", "0", "0"}},
        {"chosen",
         {Dword(1), Dword(2), Dword(1), Dword(3), Sz("node_modules;*.tmp"), Dword(1), Dword(1),
          Dword(1)},
         {"checked", "Size", "checked", "3", "node_modules;*.tmp", "Web page", "checked",
          "checked"},
         {"1", "2", "1", "3", "node_modules;*.tmp", "1", "1", "1"}},
        {"JSON",
         {Dword(1), Dword(3), Dword(0), Dword(999999999), Sz(" Отчёты ; *.日本 "), Dword(2),
          Dword(0), Dword(0)},
         {"checked", "Date", "cleared", "999999999", " Отчёты ; *.日本 ", "JSON", "cleared",
          "cleared"},
         {"1", "3", "0", "999999999", " Отчёты ; *.日本 ", "2", "0", "0"}},
        {"the last of each",
         {Dword(1), Dword(3), Dword(0), Dword(999999999), Sz(" Отчёты ; *.日本 "), Dword(3),
          Dword(1), Dword(1)},
         {"checked", "Date", "cleared", "999999999", " Отчёты ; *.日本 ", "CSV", "checked",
          "checked"},
         {"1", "3", "0", "999999999", " Отчёты ; *.日本 ", "3", "1", "1"}},
        {"one past the last",
         {Dword(2), Dword(4), Dword(2), Dword(1000000000), Sz(""), Dword(4), Dword(2), Dword(2)},
         {"cleared", "As found", "cleared", "", "", "Text", "cleared", "cleared"},
         {"0", "0", "0", "0", "", "0", "0", "0"}},
        {"all bits",
         {Dword(0xFFFFFFFF),
          Dword(0xFFFFFFFF),
          Dword(0xFFFFFFFF),
          Dword(0xFFFFFFFF),
          {REG_EXPAND_SZ, "a\0"},
          Dword(0xFFFFFFFF),
          Dword(0xFFFFFFFF),
          Dword(0xFFFFFFFF)},
         {"cleared", "As found", "cleared", "", "", "Text", "cleared", "cleared"},
         {"0", "0", "0", "0", "", "0", "0", "0"}},
        {"wrong types",
         {Sz("1"),
          Sz("2"),
          {REG_BINARY, std::string("\1\0\0\0", 4)},
          {REG_QWORD, qword},
          Dword(1),
          {REG_DWORD, std::string("\1\0", 2)},
          {REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8)},
          Sz("1")},
         {"cleared", "As found", "cleared", "", "", "Text", "cleared", "cleared"},
         {"0", "0", "0", "0", "", "0", "0", "0"}},
    };
    for (const LaterRow& row : rows) {
        // The profile is cleared before each row so only that row's values are present when the
        // new main window loads them.
        TestProfile::Delete();
        for (size_t i = 0; i < kLaterCount; i++) {
            if (row.stored[i].type != REG_NONE)
                profile.Put("settings", kLater[i].value, row.stored[i].type, row.stored[i].data);
        }
        // A fresh main window per row, because the later settings are read when the window starts.
        CMainDlg window(services);
        ui.On(Is(window.m_hWnd), [&](HWND w) {
            ui.On(Captioned("Settings"), [&](HWND dialog) {
                for (size_t i = 0; i < kLaterCount; i++)
                    EXPECT_EQ(Shows(dialog, kLater[i].id), row.shown[i])
                        << row.what << ": " << kLater[i].value;
                Click(dialog, IDOK);
            });
            // The Settings button opens the dialog handled above; Cancel then closes the main
            // window so DoModal returns.
            Click(w, IDC_SETTINGS);
            Click(w, IDCANCEL);
        });
        window.DoModal();
        // OK without a change rewrites each value, so a value that was unusable is replaced by its
        // default in the profile.
        for (size_t i = 0; i < kLaterCount; i++)
            EXPECT_EQ(StoredText(profile, kLater[i].value), row.kept[i])
                << row.what << ": " << kLater[i].value;
    }
}

// What the user sets is stored, with the types the profile keeps, and is what the next start
// of the program shows.
TEST_F(SettingsDialogTest, LaterSettingsChangedAreStoredAndShownAtTheNextStart) {
    {
        CMainDlg first(services);
        ui.On(Is(first.m_hWnd), [&](HWND w) {
            ui.On(Captioned("Settings"), [&](HWND dialog) {
                Type(dialog, IDC_OUTPUT_FILE, "C:\\Reports\\out.txt");
                Click(dialog, IDC_TOTALS);
                Choose(dialog, IDC_SORT, "Name");
                Click(dialog, IDC_REVERSE);
                Type(dialog, IDC_DEPTH, "12");
                Type(dialog, IDC_EXCLUDE, "node_modules; *.tmp");
                Choose(dialog, IDC_LISTING_FORMAT, "JSON");
                Click(dialog, IDC_CATALOG);
                Click(dialog, IDC_ARCHIVES);
                Click(dialog, IDOK);
            });
            Click(w, IDC_SETTINGS);
            // The main window holds the choices as soon as OK returns: sort "Name" is 1, format
            // JSON is 2, and Options carries archives.
            EXPECT_EQ(first.m_bCatalog, 1);
            EXPECT_EQ(first.m_bArchives, 1);
            EXPECT_EQ(first.Options().archives, 1);
            EXPECT_EQ(first.m_bTotals, 1);
            EXPECT_EQ(first.m_nSort, 1);
            EXPECT_EQ(first.m_bReverse, 1);
            EXPECT_EQ(first.m_nDepth, 12);
            EXPECT_EQ(std::string(first.m_strExclude), "node_modules; *.tmp");
            EXPECT_EQ(first.m_nOutput, 2);
            Click(w, IDCANCEL);
        });
        first.DoModal();
    }
    // The depth typed as "12" is stored as a number and the exclude text keeps its inner blank as
    // typed.
    const char* const stored[] = {"1", "1", "1", "12", "node_modules; *.tmp", "2", "1", "1"};
    for (size_t i = 0; i < kLaterCount; i++) {
        EXPECT_EQ(StoredText(profile, kLater[i].value), stored[i]) << kLater[i].value;
        EXPECT_EQ(profile.Get("settings", kLater[i].value).type,
                  static_cast<DWORD>(i == 4 ? REG_SZ : REG_DWORD));
    }
    // The format chosen gave the file its extension.
    EXPECT_EQ(StoredText(profile, "filename"), "C:\\Reports\\out.json");

    CMainDlg second(services);
    ui.On(Is(second.m_hWnd), [&](HWND w) {
        ui.On(Captioned("Settings"), [&](HWND dialog) {
            const char* const shown[] = {
                "checked", "Name",    "checked", "12", "node_modules; *.tmp",
                "JSON",    "checked", "checked"};
            for (size_t i = 0; i < kLaterCount; i++)
                EXPECT_EQ(Shows(dialog, kLater[i].id), shown[i]) << kLater[i].value;
            // 0 is a valid depth and is stored as "0", not dropped.
            Type(dialog, IDC_DEPTH, "0");
            Click(dialog, IDOK);
        });
        Click(w, IDC_SETTINGS);
        Click(w, IDCANCEL);
    });
    second.DoModal();
    EXPECT_EQ(StoredText(profile, "depth"), "0");
}

struct Refusal {
    int id;
    const char* typed;
};

// A pattern that can match no name, or a number of levels that is none, is refused at OK: a
// notice, then the dialog stays open with the focus on that field, and nothing is stored until
// it is put right.
TEST_F(SettingsDialogTest, UnusablePatternsAndLevelsAreRefusedWithANotice) {
    // Patterns with an empty part, a blank part, a path separator, a drive colon or a character no
    // file name can hold; depths that are not a single whole number from 0 to 999999999.
    const Refusal cases[] = {
        {IDC_EXCLUDE, "a;;b"},
        {IDC_EXCLUDE, "node_modules;"},
        {IDC_EXCLUDE, "; *.tmp"},
        {IDC_EXCLUDE, "a; ;b"},
        {IDC_EXCLUDE, "C:\\Data\\old"},
        {IDC_EXCLUDE, "build/out"},
        {IDC_EXCLUDE, "a:b"},
        {IDC_EXCLUDE, "<x>"},
        {IDC_EXCLUDE, "a|b"},
        {IDC_EXCLUDE, "\"quoted\""},
        {IDC_DEPTH, "x"},
        {IDC_DEPTH, "-1"},
        {IDC_DEPTH, "1 2"},
        {IDC_DEPTH, "1000000000"},
    };
    for (const Refusal& c : cases) {
        Hold({0, 0, 0, "a.txt"});
        std::string notice;
        bool focused = false;
        size_t writesWhileOpen = 0;
        ui.On(Captioned("Settings"), [&](HWND dialog) {
            // The Error handler is registered inside the Settings handler, before OK is clicked,
            // because the notice opens during that click.
            ui.On(Captioned("Error"), [&](HWND box) {
                notice = MessageText(box);
                Click(box, IDOK);
            });
            Type(dialog, c.id, c.typed);
            Click(dialog, IDOK);
            // Read right after the notice is dismissed, while the dialog is still open.
            focused = GetFocus() == GetDlgItem(dialog, c.id);
            writesWhileOpen = app.writes.size();
            // Clearing the field makes the text acceptable, so the second OK closes the dialog
            // with all values written.
            Type(dialog, c.id, "");
            Click(dialog, IDOK);
        });
        EXPECT_EQ(Run(), IDOK) << c.typed;
        EXPECT_TRUE(focused) << c.typed;
        EXPECT_EQ(writesWhileOpen, 0u) << c.typed;
        if (c.id == IDC_EXCLUDE)
            EXPECT_EQ(notice.rfind("Leave out: ", 0), 0u) << c.typed << ": " << notice;
        else
            EXPECT_EQ(notice, "Enter a number from 0 to 999999999, or nothing.") << c.typed;
        // The four first values plus the eight later ones, written once only after the accepted
        // OK.
        EXPECT_EQ(app.writes.size(), kLaterCount + 4) << c.typed;
        app.writes.clear();
    }
}

struct Usable {
    const char* typed;
    std::vector<std::string> patterns;
};

// Blanks around a pattern do not count; a text of blanks leaves nothing out. Wildcards, sets and
// names of any script are patterns like any other.
TEST(ExcludePatternsTest, UsableTextsSplitIntoTheirPatterns) {
    // Blanks around each pattern are trimmed and blanks inside kept; a lone "[" is accepted and
    // kept as a pattern.
    const Usable cases[] = {
        {"", {}},
        {"   ", {}},
        {"node_modules", {"node_modules"}},
        {"node_modules;*.tmp", {"node_modules", "*.tmp"}},
        {" a b ; *.tmp ;[!x]?", {"a b", "*.tmp", "[!x]?"}},
        {"Отчёты;*.日本", {"Отчёты", "*.日本"}},
        {"[", {"["}},
    };
    for (const Usable& c : cases) {
        CString notice;
        EXPECT_TRUE(CExcludePatterns::Check(c.typed, notice)) << c.typed << ": " << notice;
        std::vector<std::string> split;
        for (const CString& pattern : CExcludePatterns::Split(c.typed)) split.emplace_back(pattern);
        EXPECT_EQ(split, c.patterns) << c.typed;
    }
}

struct Unusable {
    const char* typed;
    const char* notice;
};

TEST(ExcludePatternsTest, UnusableTextsAreToldWhy) {
    const Unusable cases[] = {
        {"a;;b",
         "Leave out: \"a;;b\" has an empty pattern. Separate the patterns by one \";\" each."},
        {"node_modules;",
         "Leave out: \"node_modules;\" has an empty pattern. Separate the patterns by one \";\" "
         "each."},
        {"*.tmp; C:\\Data ",
         "Leave out: the pattern \"C:\\Data\" holds \":\", which no name holds. A pattern is "
         "matched against a name alone, without its folder."},
        {"build/out",
         "Leave out: the pattern \"build/out\" holds \"/\", which no name holds. A pattern is "
         "matched against a name alone, without its folder."},
        {"a\\*",
         "Leave out: the pattern \"a\\*\" holds \"\\\", which no name holds. A pattern is "
         "matched against a name alone, without its folder."},
        {"a\tb",
         "Leave out: the pattern \"a\tb\" holds \"\t\", which no name holds. A pattern is "
         "matched against a name alone, without its folder."},
    };
    for (const Unusable& c : cases) {
        CString notice;
        EXPECT_FALSE(CExcludePatterns::Check(c.typed, notice)) << c.typed;
        EXPECT_EQ(std::string(notice), c.notice);
    }
}

struct Renamed {
    const char* path;
    int output;
    const char* result;
};

// Only the extensions of the formats are changed, whatever their case.
TEST(FormatExtensionTest, TheFormatsExtensionReplacesAnotherFormatsOnly) {
    // Output numbers 0 to 3 give .txt, .html, .json and .csv; only those four extensions, in any
    // case, are replaced. ".log", ".htm", a name without an extension and an empty path stay as
    // given, and a folder named "a.txt" is not touched since only the last part counts; ".txt"
    // alone becomes ".json".
    const Renamed cases[] = {
        {"C:\\Reports\\quorvel.txt", 1, "C:\\Reports\\quorvel.html"},
        {"C:\\Reports\\quorvel.txt", 2, "C:\\Reports\\quorvel.json"},
        {"C:\\Reports\\quorvel.json", 3, "C:\\Reports\\quorvel.csv"},
        {"out.CSV", 1, "out.html"},
        {"C:\\Reports\\quorvel.txt", 0, "C:\\Reports\\quorvel.txt"},
        {"out.HTML", 0, "out.txt"},
        {"out.Json", 1, "out.html"},
        {"out.log", 1, "out.log"},
        {"out.htm", 2, "out.htm"},
        {"C:\\a.txt\\out", 1, "C:\\a.txt\\out"},
        {"out", 2, "out"},
        {"", 1, ""},
        {".txt", 2, ".json"},
        {"D:\\Отчёт.txt", 1, "D:\\Отчёт.html"},
    };
    for (const Renamed& c : cases)
        EXPECT_EQ(std::string(CSettingsDlg::WithFormatExtension(c.path, c.output)), c.result)
            << c.path << " " << c.output;
}

// Choosing a format renames the file at once in the field; Cancel keeps the old name.
TEST_F(SettingsDialogTest, ChoosingAFormatRenamesTheFileInTheField) {
    Hold({0, 0, 0, "C:\\Reports\\quorvel.txt"});
    std::vector<std::string> names;
    ui.On(Captioned("Settings"), [&](HWND dialog) {
        // Each choice renames from the name the previous one left, ending back at ".txt".
        for (const char* format : {"Web page", "JSON", "CSV", "Text"}) {
            Choose(dialog, IDC_LISTING_FORMAT, format);
            names.push_back(WindowText(GetDlgItem(dialog, IDC_OUTPUT_FILE)));
        }
        Type(dialog, IDC_OUTPUT_FILE, "listing.log");
        // A name without a format's extension is left as typed when a format is chosen.
        Choose(dialog, IDC_LISTING_FORMAT, "Web page");
        names.push_back(WindowText(GetDlgItem(dialog, IDC_OUTPUT_FILE)));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "C:\\Reports\\quorvel.html", "C:\\Reports\\quorvel.json",
                         "C:\\Reports\\quorvel.csv", "C:\\Reports\\quorvel.txt", "listing.log"}));
    // Cancel leaves the main window's name as it was before all the renaming.
    EXPECT_EQ(std::string(main.m_strOutputFile), "C:\\Reports\\quorvel.txt");
}

// Tab goes from field to field in the order they are read; each new field has an access key of
// its own; the dialog fits a screen of 640 by 480.
TEST_F(SettingsDialogTest, NewFieldsAreInTabOrderWithAccessKeysAndTheDialogFits) {
    std::vector<int> order;
    std::string keys;
    int altKeyFocus = 0;
    RECT frame = {};
    ui.On(Captioned("Settings"), [&](HWND dialog) {
        HWND control = GetDlgItem(dialog, IDC_TOTALS);
        // Eight steps from the totals box must visit the other seven later fields and end on OK.
        for (int i = 0; i < 8; i++) {
            control = GetNextDlgTabItem(dialog, control, FALSE);
            order.push_back(GetDlgCtrlID(control));
        }
        // The letter after the first "&" in each control's text, lowercased; there must be eight,
        // with none repeated.
        for (const std::string& text : ChildTexts(dialog)) {
            size_t amp = text.find('&');
            if (amp != std::string::npos && amp + 1 < text.size())
                keys += static_cast<char>(tolower(text[amp + 1]));
        }
        // Alt and the key of "Leave out" moves to its field.
        SetFocus(GetDlgItem(dialog, IDOK));
        // WM_SYSCHAR with bit 29 of lParam set is a key pressed with Alt held; IsDialogMessageW
        // handles it as an access key and moves the focus past the label to its field.
        MSG key = {GetFocus(), WM_SYSCHAR, 'o', 1 << 29, 0, {0, 0}};
        IsDialogMessageW(dialog, &key);
        altKeyFocus = GetDlgCtrlID(GetFocus());
        GetWindowRect(dialog, &frame);
        Click(dialog, IDCANCEL);
    });
    Run();
    EXPECT_EQ(order, (std::vector<int>{IDC_SORT, IDC_REVERSE, IDC_DEPTH, IDC_EXCLUDE,
                                       IDC_LISTING_FORMAT, IDC_CATALOG, IDC_ARCHIVES, IDOK}));
    std::string sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << keys;
    EXPECT_EQ(keys.size(), 8u) << keys;
    EXPECT_EQ(altKeyFocus, IDC_EXCLUDE);
    EXPECT_LE(frame.right - frame.left, 640);
    // 40 pixels of the 480 are left for the taskbar.
    EXPECT_LE(frame.bottom - frame.top, 480 - 40);  // room for a taskbar
}

}  // namespace
