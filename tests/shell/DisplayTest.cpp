#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "CCatalog.h"
#include "CMainDlg.h"
#include "ScriptTree.h"
#include "ScriptedHost.h"
#include "ShellTestSupport.h"
#include "TreeFixture.h"
#include "UiScript.h"
#include "WideText.h"
#include "resource.h"

namespace {

const char kRule[] = "*******************";
// The output file's name is not ASCII: every notice, question and command line carries it.
const char kOutputName[] = "out put Ωμέγα 日本 😀.txt";

// The text of the folder picker's selected item.
std::string Selected(HWND picker) {
    HWND tree = FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    wchar_t text[MAX_PATH] = L"";
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return Utf8(text);
}

void SetSelection(HWND picker, const std::string& path) {
    const std::wstring wide = Wide(path);
    SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Selects the folder as a user would: at once, or else one level after the other (the picker
// of some systems finds a deep folder only so). Says whether the folder is selected.
bool SelectFolder(HWND picker, const std::string& path) {
    const std::string name = path.substr(path.rfind('\\') + 1);
    SetSelection(picker, path);
    if (Selected(picker) == name)
        return true;
    for (size_t end = path.find('\\', 3);; end = path.find('\\', end + 1)) {
        SetSelection(picker, path.substr(0, end));
        if (end == std::string::npos)
            break;
    }
    return Selected(picker) == name;
}

bool IsFolderPicker(HWND window) {
    for (const std::string& text : ChildTexts(window)) {
        if (text == "Choose a folder")
            return true;
    }
    return false;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

// The listing after its header block of six lines.
std::vector<std::string> Body(const std::string& listing) {
    std::vector<std::string> lines = Lines(listing);
    return lines.size() < 6 ? lines : std::vector<std::string>(lines.begin() + 6, lines.end());
}

// The folder picker shows no hidden folders, and the user's temporary directory may lie below
// one: while this lives, temporary trees are made in a plain folder of drive C.
class PlainTemporaryDirectory {
public:
    PlainTemporaryDirectory() {
        CreateDirectoryA(kPath, nullptr);
        GetEnvironmentVariableA("TMP", m_previous, sizeof(m_previous));
        SetEnvironmentVariableA("TMP", kPath);
    }
    ~PlainTemporaryDirectory() {
        SetEnvironmentVariableA("TMP", m_previous[0] ? m_previous : nullptr);
        RemoveDirectoryA(kPath);
    }

private:
    static constexpr char kPath[] = "C:\\quorvel-tests";
    char m_previous[MAX_PATH] = "";
};

class DisplayTest : public ::testing::Test {
protected:
    // The output goes to the ordinary temporary directory: the picker's folder is then the only
    // one in the plain folder, which the picker of some systems needs to find it.
    TreeFixture scratch;
    PlainTemporaryDirectory temporary;
    TestProfile profile;
    TestServices services;
    TreeFixture tree;
    std::string output = scratch.Path(kOutputName);
    std::string folder = tree.Root().substr(0, tree.Root().size() - 1);
    UiScript ui;

    void SetUp() override {
        tree.File("a.txt", 1234).File("sub\\b.txt");
        Store(0, 0, 0, output);
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        EXPECT_EQ(ui.Remaining(), 0u);
        EXPECT_EQ(theApp.m_nWaitCursorCount, 0);
    }
    void Store(DWORD size, DWORD time, DWORD format, const std::string& file) {
        profile.PutDword("settings", "size", size);
        profile.PutDword("settings", "time", time);
        profile.PutDword("settings", "format", format);
        profile.PutString("settings", "filename", file);
    }
    void StoreLater(DWORD totals, DWORD sort, DWORD reverse, DWORD depth,
                    const std::string& exclude, DWORD output) {
        profile.PutDword("settings", "totals", totals);
        profile.PutDword("settings", "sort", sort);
        profile.PutDword("settings", "reverse", reverse);
        profile.PutDword("settings", "depth", depth);
        profile.PutString("settings", "exclude", exclude);
        profile.PutDword("settings", "output", output);
    }
    // Answers the folder picker with a folder, or cancels it without one.
    void Pick(const std::string& path) { ui.On(IsFolderPicker, Picker(path, 0)); }
    // The picker may show a folder made just before it opened only a moment later, so a
    // selection that did not take is tried again at the next step, a few times.
    UiScript::Action Picker(const std::string& path, int attempt) {
        return [this, path, attempt](HWND picker) {
            if (path.empty()) {
                Click(picker, IDCANCEL);
                return;
            }
            bool selected = SelectFolder(picker, path);
            if (!selected && attempt < 20) {
                ui.Next(IsFolderPicker, Picker(path, attempt + 1));
                return;
            }
            // Confirming another folder would list it: the test stops short of that.
            EXPECT_TRUE(selected) << path << " not selected but " << Selected(picker);
            Click(picker, selected ? IDOK : IDCANCEL);
        };
    }
    // Opens the main window, gives the steps that answer what Display shows, clicks Display
    // and closes the window.
    void Display(const std::function<void()>& answers, CSystemServices& with) {
        CMainDlg dlg(with);
        theApp.m_pMainWnd = &dlg;
        ui.On(Is(dlg.m_hWnd), [&](HWND window) {
            answers();
            Click(window, IDC_DISPLAY);
            Click(window, IDCANCEL);
        });
        dlg.DoModal();
    }
    void Display(const std::function<void()>& answers) { Display(answers, services); }
    std::string Editor() const { return "Notepad.exe " + output; }
};

struct ViewCase {
    DWORD size, time, format;
    std::vector<std::string> body;
};

TEST_F(DisplayTest, ListingIsWrittenWithTheStoredSettingsAndOpenedInTheEditor) {
    const std::string subPath = tree.Root() + "sub\\";
    const ViewCase cases[] = {
        {1, 0, 1, {"|   a.txt   ( 1,234 B, )", "|   ", "|___sub", "        b.txt   ( 0 B, )"}},
        {0, 0, 1, {"|   a.txt", "|   ", "|___sub", "        b.txt"}},
        {5, 2, 7, {"|   a.txt", "|   ", "|___sub", "        b.txt"}},
        {1, 0, 0, {"    a.txt   ( 1,234 B, )", "    ", subPath, "    b.txt   ( 0 B, )"}},
    };
    for (const ViewCase& c : cases) {
        RemoveFile(output);
        services.launches.clear();
        Store(c.size, c.time, c.format, output);
        Display([&] { Pick(folder); });
        std::string listing = ReadFile(output);
        std::vector<std::string> lines = Lines(listing);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[2], kRule);
        EXPECT_EQ(lines[5], tree.Root());
        EXPECT_EQ(Body(listing), c.body) << c.format;
        EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
    }
}

TEST_F(DisplayTest, ExistingOutputIsReplacedOnYesAndAppendedToOnNo) {
    for (bool replace : {true, false}) {
        scratch.Text(kOutputName, "old\r\n");
        Display([&] {
            Pick(folder);
            ui.On(Captioned("Warning"), [&](HWND box) {
                EXPECT_EQ(MessageText(box), output + " exists. Do you want to replace it?");
                Click(box, replace ? IDYES : IDNO);
            });
        });
        std::vector<std::string> lines = Lines(ReadFile(output));
        std::vector<std::string> head = {"", "", kRule};
        if (!replace)
            head.insert(head.begin(), "old");
        ASSERT_GE(lines.size(), head.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    }
    EXPECT_EQ(services.launches, std::vector<std::string>(2, Editor()));
}

// A folder that cannot be read is listed as before (empty), and once the listing is written one
// notice names it, before the editor opens the listing.
TEST_F(DisplayTest, FolderThatCannotBeReadIsToldBeforeTheEditorOpens) {
    tree.File("locked\\secret.txt");
    services.refusedFolder = tree.Root() + "locked\\";
    Store(0, 0, 1, output);
    bool told = false;
    Display([&] {
        Pick(folder);
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            told = true;
            EXPECT_EQ(MessageText(box),
                      "The listing is written, but 1 folder could not be read:\n\n" +
                          services.refusedFolder);
            EXPECT_TRUE(services.launches.empty());
            EXPECT_NE(ReadFile(output).find("locked\r\n"), std::string::npos);
            Click(box, IDOK);
        });
    });
    EXPECT_TRUE(told);
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
    EXPECT_EQ(ReadFile(output).find("secret.txt"), std::string::npos);
}

// A file whose size and date could not be looked up is counted apart from the folders, and its
// line shows no invented figure.
TEST_F(DisplayTest, FileWhoseDetailsCannotBeReadIsCountedInTheNotice) {
    tree.File("locked\\secret.txt");
    tree.File("open\\hidden.txt");
    services.refusedFolder = tree.Root() + "locked\\";
    services.refusedDetails = tree.Root() + "open\\hidden.txt";
    Store(1, 1, 0, output);
    std::string told;
    Display([&] {
        Pick(folder);
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            told = MessageText(box);
            Click(box, IDOK);
        });
    });
    EXPECT_EQ(told, "The listing is written, but 1 folder and 1 file could not be read:\n\n" +
                        services.refusedFolder + "\n" + services.refusedDetails);
    const std::string listing = ReadFile(output);
    const size_t line = listing.find("hidden.txt");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(listing.substr(line, listing.find("\r\n", line) - line), "hidden.txt   ( ? B, ? )");
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
}

TEST_F(DisplayTest, FailedRunIsToldAndStartsNoEditor) {
    std::string unreachable = scratch.Path("missing Привет\\out.txt");
    Store(0, 0, 1, unreachable);
    Display([&] {
        Pick(folder);
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            EXPECT_EQ(MessageText(box), unreachable + " can not be opened!");
            Click(box, IDOK);
        });
    });
    EXPECT_TRUE(services.launches.empty());
}

// Under a limit on the size of the files it writes (set by ctest's shell_output_limit, as a full
// disk would), the program cannot write the listing: the user is told, the folder of the output
// is left as it was and no editor is started.
TEST_F(DisplayTest, FileSizeLimitLeavesTheOldListingAsItWas) {
    if (!std::getenv("QUORVEL_FILE_SIZE_LIMIT"))
        GTEST_SKIP() << "runs under a file size limit: ctest -R shell_output_limit";
    for (int i = 0; i < 600; i++) tree.File("many/" + std::to_string(i) + std::string(150, 'x'));
    Store(1, 1, 0, output);
    const std::string old = "old\r\n\x1a";
    for (int answer : {0, IDYES, IDNO}) {
        if (answer)
            scratch.Text(kOutputName, old);
        Display([&] {
            Pick(folder);
            if (answer)
                ui.On(Captioned("Warning"), [answer](HWND box) { Click(box, answer); });
            ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
                // The system's reason follows, in the system's words.
                const std::string text = MessageText(box);
                EXPECT_EQ(text.rfind(output + " can not be written! ", 0), 0u) << text;
                EXPECT_GT(text.size(), output.size() + 22) << text;
                Click(box, IDOK);
            });
        });
        if (answer) {
            EXPECT_EQ(scratch.Entries(), std::vector<std::string>{kOutputName}) << answer;
            EXPECT_EQ(ReadFile(output), old) << answer;
        } else {
            EXPECT_TRUE(scratch.Entries().empty());
        }
    }
    EXPECT_TRUE(services.launches.empty());
}

TEST_F(DisplayTest, CancelledPickerChangesNothing) {
    Display([&] { Pick(""); });
    EXPECT_FALSE(Exists(output));
    EXPECT_TRUE(services.launches.empty());
}

// Confirmed settings hold at once, without a restart.
TEST_F(DisplayTest, SettingsConfirmedInTheMainWindowAreUsedByTheNextDisplay) {
    std::string other = scratch.Path("other.txt");
    CMainDlg dlg(services);
    theApp.m_pMainWnd = &dlg;
    ui.On(Is(dlg.m_hWnd), [&](HWND window) {
        ui.On(Captioned("Settings"), [&](HWND settings) {
            Click(settings, IDC_INCLUDE_SIZE);
            Click(settings, IDC_TREE_VIEW);
            SetDlgItemTextA(settings, IDC_OUTPUT_FILE, other.c_str());
            Click(settings, IDOK);
        });
        Click(window, IDC_SETTINGS);
        Pick(folder);
        Click(window, IDC_DISPLAY);
        Click(window, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(Body(ReadFile(other)),
              (std::vector<std::string>{"|   a.txt   ( 1,234 B, )", "|   ", "|___sub",
                                        "        b.txt   ( 0 B, )"}));
    EXPECT_EQ(services.launches, std::vector<std::string>{"Notepad.exe " + other});
}

// Names of every script, and folders far past the path limit, listed whole in both views.
TEST_F(DisplayTest, NamesOfEveryScriptAndPathsPastTheLimitAreListedWhole) {
    ScriptTree names(tree.Root());
    for (DWORD format : {0u, 1u}) {
        RemoveFile(output);
        Store(1, 1, format, output);
        Display([&] { Pick(names.Folder()); });
        std::string listing = ReadFile(output);
        std::vector<std::string> lines = Lines(listing);
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ(lines[5], names.Root());
        EXPECT_EQ(Body(listing), names.Body(static_cast<int>(format))) << "format " << format;
        EXPECT_EQ(services.launches.back(), Editor());
    }
}

// A name the ANSI code page cannot hold, typed into Settings, is stored, read again by the next
// main window as after a restart, and written to.
TEST_F(DisplayTest, OutputNameOfAnyScriptOutlastsARestartAndIsWrittenTo) {
    const std::string chosen = scratch.Path("Отчёт 日本 😀 e\xCC\x81.txt");
    {
        CMainDlg first(services);
        theApp.m_pMainWnd = &first;
        ui.On(Is(first.m_hWnd), [&](HWND window) {
            ui.On(Captioned("Settings"), [&](HWND settings) {
                SetWindowTextW(GetDlgItem(settings, IDC_OUTPUT_FILE), Wide(chosen).c_str());
                Click(settings, IDOK);
            });
            Click(window, IDC_SETTINGS);
            Click(window, IDCANCEL);
        });
        first.DoModal();
    }
    TestProfile::Value stored = profile.Get("settings", "filename");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.data, chosen + '\0');

    CMainDlg second(services);
    theApp.m_pMainWnd = &second;
    ui.On(Is(second.m_hWnd), [&](HWND window) {
        EXPECT_EQ(std::string(second.m_strOutputFile), chosen);
        Pick(folder);
        Click(window, IDC_DISPLAY);
        Click(window, IDCANCEL);
    });
    second.DoModal();
    EXPECT_EQ(Body(ReadFile(chosen)),
              (std::vector<std::string>{"    a.txt", "    ", tree.Root() + "sub\\", "    b.txt"}));
    EXPECT_EQ(services.launches, std::vector<std::string>{"Notepad.exe " + chosen});
}

// Starts programs for real, the rest as the tests want it.
class LaunchingServices : public TestServices {
public:
    bool LaunchProcess(const char* commandLine) override {
        return CSystemServices::LaunchProcess(commandLine);
    }
};

TEST_F(DisplayTest, TheEditorReallyOpensTheListing) {
    LaunchingServices launching;
    // The editor is given a name that the ANSI code page cannot hold.
    const std::string name = "listing 日本語 Ωμέγα.txt";
    output = scratch.Path(name);
    Store(1, 0, 1, output);
    Display([&] { Pick(folder); }, launching);
    EditorWindow editor = WaitForEditor(name);
    ASSERT_NE(editor.window, nullptr) << "no editor window";
    HWND text = FindWindowExA(editor.window, nullptr, "Edit", nullptr);
    // Another process's control tells its text only when asked with a message.
    std::vector<char> shown(static_cast<size_t>(SendMessageA(text, WM_GETTEXTLENGTH, 0, 0)) + 1);
    SendMessageA(text, WM_GETTEXT, shown.size(), reinterpret_cast<LPARAM>(shown.data()));
    std::string title = WindowText(editor.window);
    CloseEditor(editor);
    EXPECT_NE(title.find(name), std::string::npos) << title;
    EXPECT_EQ(std::string(shown.data()), ReadFile(output));
}

// ---- The later settings, the command line's folder and a dropped folder ---------------------

// Runs quorvelc.exe of the same build with the arguments and waits for it; its exit status.
DWORD RunCommandLine(const std::string& arguments) {
    std::wstring line = Wide("\"" + ProgramDirectory() + "..\\cli\\quorvelc.exe\" " + arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return 0xFFFFFFFF;
    DWORD status = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
}

// Two listings of one tree made at different times: the same lines but for those of the header
// that tell the time, which differ in their digits at most.
::testing::AssertionResult SameApartFromTime(const std::string& a, const std::string& b) {
    std::vector<std::string> x = Lines(a), y = Lines(b);
    if (x.size() != y.size() || x.empty())
        return ::testing::AssertionFailure() << x.size() << " lines and " << y.size() << " lines";
    if (a.substr(a.rfind("\r\n")) != b.substr(b.rfind("\r\n")))
        return ::testing::AssertionFailure() << "different ends";
    int differing = 0;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i] == y[i])
            continue;
        std::string p = x[i], q = y[i];
        for (char& c : p) c = c >= '0' && c <= '9' ? '#' : c;
        for (char& c : q) c = c >= '0' && c <= '9' ? '#' : c;
        if (i >= 64 || p != q || ++differing > 2)
            return ::testing::AssertionFailure() << "line " << i << ":\n" << x[i] << "\n" << y[i];
    }
    return ::testing::AssertionSuccess();
}

struct OptionCase {
    const char* what;
    DWORD size, time, view, totals, sort, reverse, depth;
    const char* exclude;
    DWORD output;
    const char* arguments;  // the same for quorvelc.exe
};

// Each later setting alone, then all of them together in each format: the program writes the
// bytes the command line writes, and opens a web page in the browser, a table in the program
// that opens tables, the rest in the editor.
TEST_F(DisplayTest, ListingWithTheLaterSettingsIsTheCommandLinesByteForByte) {
    tree.File("z.tmp", 99).File("sub\\deep\\c.log", 10).File("node_modules\\x.js", 5);
    tree.Time("a.txt", 1500000000).Time("z.tmp", 1600000000).Time("sub\\b.txt", 1400000000);
    tree.Time("sub\\deep\\c.log", 1300000000).Time("node_modules\\x.js", 1200000000);
    const std::string mine = scratch.Path("quorvelc.txt");
    const OptionCase cases[] = {
        {"totals", 0, 0, 0, 1, 0, 0, 0, "", 0, "--totals"},
        {"by name", 0, 0, 1, 0, 1, 0, 0, "", 0, "-t --sort=name"},
        {"by size, reversed", 1, 0, 0, 0, 2, 1, 0, "", 0, "-s --sort=size -r"},
        {"by date", 0, 1, 1, 0, 3, 0, 0, "", 0, "-t -d --sort=date"},
        {"reversed as found", 0, 0, 0, 0, 0, 1, 0, "", 0, "-r"},
        {"one level", 0, 0, 1, 0, 0, 0, 1, "", 0, "-t -L 1"},
        {"left out", 0, 0, 0, 0, 0, 0, 0, " node_modules ;*.tmp", 0, "-I node_modules -I *.tmp"},
        {"no pattern at all", 0, 0, 0, 0, 0, 0, 0, "  ", 0, ""},
        {"web page", 0, 0, 0, 0, 0, 0, 0, "", 1, "--format=html"},
        {"JSON", 0, 0, 0, 0, 0, 0, 0, "", 2, "--format=json"},
        {"CSV", 0, 0, 0, 0, 0, 0, 0, "", 3, "--format=csv"},
        {"all as a tree", 1, 1, 1, 1, 2, 1, 2, "*.tmp;node_modules", 0,
         "-t -s -d --totals --sort=size -r -L 2 -I *.tmp -I node_modules"},
        {"all as a list", 1, 1, 0, 1, 3, 1, 2, "*.tmp", 0,
         "-s -d --totals --sort=date -r -L 2 -I *.tmp"},
        {"all as a web page", 1, 1, 1, 1, 1, 1, 2, "*.tmp", 1,
         "--format=html -t -s -d --totals --sort=name -r -L 2 -I *.tmp"},
        {"all as JSON", 1, 1, 1, 1, 3, 0, 2, "*.tmp", 2,
         "--format=json -t -s -d --totals --sort=date -L 2 -I *.tmp"},
        {"all as CSV", 1, 1, 1, 1, 2, 1, 2, "*.tmp", 3,
         "--format=csv -t -s -d --totals --sort=size -r -L 2 -I *.tmp"},
    };
    for (const OptionCase& c : cases) {
        RemoveFile(output);
        services.launches.clear();
        services.pages.clear();
        Store(c.size, c.time, c.view, output);
        StoreLater(c.totals, c.sort, c.reverse, c.depth, c.exclude, c.output);
        Display([&] { Pick(folder); });
        ASSERT_EQ(RunCommandLine(std::string(c.arguments) + " --replace -o \"" + mine + "\" \"" +
                                 folder + "\""),
                  0u)
            << c.what;
        EXPECT_TRUE(SameApartFromTime(ReadFile(output), ReadFile(mine))) << c.what;
        if (c.output == 1 || c.output == 3) {
            EXPECT_EQ(services.pages, std::vector<std::string>{output}) << c.what;
            EXPECT_TRUE(services.launches.empty()) << c.what;
        } else {
            EXPECT_EQ(services.launches, std::vector<std::string>{Editor()}) << c.what;
            EXPECT_TRUE(services.pages.empty()) << c.what;
        }
    }
}

// A pattern that a hand-edited profile holds is used as it is, whatever it is: Display refuses
// nothing.
TEST_F(DisplayTest, PatternsSettingsWouldRefuseAreUsedAsStored) {
    StoreLater(0, 0, 0, 0, "sub\\;;a.txt", 0);
    Display([&] { Pick(folder); });
    EXPECT_EQ(Body(ReadFile(output)),
              (std::vector<std::string>{"    ", tree.Root() + "sub\\", "    b.txt"}));
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
}

// A web page, a JSON document or a table is not appended to: No leaves the old file as it was,
// and nothing else is told or opened.
TEST_F(DisplayTest, NoToReplacingAWebPageOrJsonLeavesTheFileAlone) {
    for (DWORD format : {1u, 2u, 3u}) {
        for (bool replace : {false, true}) {
            const std::string old = "old listing\r\n";
            scratch.Text(kOutputName, old);
            services.launches.clear();
            services.pages.clear();
            StoreLater(0, 0, 0, 0, "", format);
            Display([&] {
                Pick(folder);
                ui.On(Captioned("Warning"), [&](HWND box) {
                    EXPECT_EQ(MessageText(box), output + " exists. Do you want to replace it?");
                    Click(box, replace ? IDYES : IDNO);
                });
            });
            const std::string listing = ReadFile(output);
            const size_t opened = services.launches.size() + services.pages.size();
            if (replace) {
                EXPECT_EQ(listing.rfind(format == 1   ? "<!DOCTYPE html>"
                                        : format == 2 ? "{"
                                                      : "path,type,size,modified,sha256,error\r\n",
                                        0),
                          0u)
                    << format;
                EXPECT_EQ(opened, 1u) << format;
            } else {
                EXPECT_EQ(listing, old) << format;
                EXPECT_EQ(opened, 0u) << format;
            }
        }
    }
    EXPECT_TRUE(ui.Stray().empty());
}

// A table goes to the editor when no program opens tables.
TEST_F(DisplayTest, TableWithoutAProgramForTablesGoesToTheEditor) {
    StoreLater(0, 0, 0, 0, "", 3);
    services.pageOpens = false;
    Display([&] { Pick(folder); });
    EXPECT_EQ(ReadFile(output).rfind("path,type,size,modified,sha256,error\r\n", 0), 0u);
    EXPECT_EQ(services.pages, std::vector<std::string>{output});
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
}

// The program's command line names a folder: it is listed as soon as the window opens, without
// the folder picker, with the question, notices and editor of Display.
TEST_F(DisplayTest, FolderOfTheCommandLineIsListedAtOnce) {
    struct StartCase {
        std::string folder;
        const char* notice;  // after the folder, or nullptr when it is listed
    };
    const std::string file = tree.Path("a.txt");
    const StartCase cases[] = {
        {folder, nullptr},
        {tree.Root(), nullptr},
        {file, " is not a right directory"},
        {tree.Path("missing"), " occurs error!"},
    };
    for (const StartCase& c : cases) {
        RemoveFile(output);
        services.launches.clear();
        CMainDlg dlg(services);
        dlg.m_strStartFolder = c.folder;
        theApp.m_pMainWnd = &dlg;
        std::string notice;
        std::function<void(HWND)> close = [&](HWND window) {
            if (dlg.IsListing()) {
                ui.Next(Is(dlg.m_hWnd), close);
                return;
            }
            Click(window, IDCANCEL);
        };
        if (c.notice)
            ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
                notice = MessageText(box);
                Click(box, IDOK);
            });
        ui.On(Is(dlg.m_hWnd), close);
        dlg.DoModal();
        if (c.notice) {
            std::string shown = c.folder + "\\" + c.notice;
            EXPECT_EQ(notice, shown);
            EXPECT_FALSE(Exists(output));
            EXPECT_TRUE(services.launches.empty());
        } else {
            std::vector<std::string> lines = Lines(ReadFile(output));
            ASSERT_GE(lines.size(), 6u);
            EXPECT_EQ(lines[5], tree.Root());
            EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
        }
    }
}

// The arguments, joined as one path, without the quotes around it: Explorer passes "C:\" for a
// drive, whose backslash before the quote belongs to the path.
TEST(CommandLineFolderTest, ArgumentsAreOnePathWithoutItsQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"C:\\Data", "C:\\Data"},
        {"\"C:\\My Data\"", "C:\\My Data"},
        {"\"C:\\\"", "C:\\"},
        {"C:\\My Data  ", "C:\\My Data"},
        {"\"C:\\Отчёты 日本\" ", "C:\\Отчёты 日本"},
        {"\"unterminated", "unterminated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CMainApp::GetCommandLineFolder(c.first)), c.second) << c.first;
}

// What Explorer hands a window that a file or folder is dropped on.
HGLOBAL DropOf(const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) names += Wide(path) + L'\0';
    names += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
           names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// A folder dropped on the window is listed as the folder picker's would be; of several, the
// first; a file gets the notice for what is not a folder.
TEST_F(DisplayTest, FolderDroppedOnTheWindowIsListed) {
    CMainDlg dlg(services);
    theApp.m_pMainWnd = &dlg;
    bool accepts = false;
    std::string notice;
    std::vector<std::string> headers;
    ui.On(Is(dlg.m_hWnd), [&](HWND window) {
        accepts = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
        const std::string other = tree.Path("sub");
        for (const std::vector<std::string>& dropped :
             {std::vector<std::string>{folder}, std::vector<std::string>{other, folder}}) {
            RemoveFile(output);
            SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(dropped)), 0);
            std::vector<std::string> lines = Lines(ReadFile(output));
            headers.push_back(lines.size() > 5 ? lines[5] : "");
        }
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            notice = MessageText(box);
            Click(box, IDOK);
        });
        SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({tree.Path("a.txt")})),
                     0);
        Click(window, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(accepts);
    EXPECT_EQ(headers, (std::vector<std::string>{tree.Root(), tree.Root() + "sub\\"}));
    EXPECT_EQ(notice, tree.Path("a.txt") + "\\ is not a right directory");
    EXPECT_EQ(services.launches, std::vector<std::string>(2, Editor()));
}

// Registers record_open.exe as the program that opens web pages, and puts back what was there
// before; the record file then holds what it was asked to open. The classes of all users are
// where Wine looks (it reads no user's own), and where Windows looks too.
class WebPageOpener {
public:
    explicit WebPageOpener(const std::string& record) {
        HKEY key = nullptr;
        m_hadKey = RegOpenKeyExW(HKEY_CLASSES_ROOT, kHtml, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) {
            wchar_t previous[256] = L"";
            DWORD size = sizeof(previous);
            m_hadClass = RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, previous,
                                      &size) == ERROR_SUCCESS;
            m_previous = previous;
            RegCloseKey(key);
        }
        RegSetValueW(HKEY_CLASSES_ROOT, kHtml, REG_SZ, kClass, 0);
        const std::wstring command =
            Wide("\"" + ProgramDirectory() + "record_open.exe\" \"" + record + "\" \"%1\"");
        RegSetValueW(HKEY_CLASSES_ROOT, kCommand, REG_SZ, command.c_str(), 0);
    }
    ~WebPageOpener() {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kClass);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, kClass);
        if (!m_hadKey) {
            RegDeleteTreeW(HKEY_CLASSES_ROOT, kHtml);
            RegDeleteKeyW(HKEY_CLASSES_ROOT, kHtml);
        } else if (m_hadClass) {
            RegSetValueW(HKEY_CLASSES_ROOT, kHtml, REG_SZ, m_previous.c_str(), 0);
        } else {
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, kHtml, nullptr);
        }
    }

private:
    static constexpr wchar_t kHtml[] = L".html";
    static constexpr wchar_t kClass[] = L"QuorvelTest.WebPage";
    static constexpr wchar_t kCommand[] = L"QuorvelTest.WebPage\\shell\\open\\command";
    bool m_hadKey = false, m_hadClass = false;
    std::wstring m_previous;
};

// Opens web pages for real, the rest as the tests want it.
class BrowsingServices : public TestServices {
public:
    bool OpenWebPage(const char* address) override {
        pages.push_back(address);
        return CSystemServices::OpenWebPage(address);
    }
};

// The web page goes to whatever program is registered to open .html files, through the system.
TEST_F(DisplayTest, TheWebPageOpensInTheProgramRegisteredForWebPages) {
    const std::string record = scratch.Path("opened.txt");
    WebPageOpener opener(record);
    BrowsingServices browsing;
    output = scratch.Path("listing 日本.html");
    Store(0, 0, 0, output);
    StoreLater(0, 0, 0, 0, "", 1);
    Display([&] { Pick(folder); }, browsing);
    for (int i = 0; i < 600 && !Exists(record); i++) Sleep(100);
    ASSERT_TRUE(Exists(record)) << "nothing opened the page";
    std::string opened = ReadFile(record);
    EXPECT_EQ(opened, output);
    EXPECT_EQ(ReadFile(output).rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(browsing.launches.empty());
}

// ---- Each listing kept in the catalogue ------------------------------------------------------

// Every entry of every volume, as "volume:path", in the catalogue's order.
class AllEntries : public CCatalogResults {
public:
    void Found(const CCatalogResult& result) override {
        entries.push_back(std::string(result.volume->name.View()) + ":" +
                          std::string(result.path.View()));
    }
    std::vector<std::string> entries;
};

std::vector<std::string> Catalogued(const std::string& path) {
    CCatalog catalog;
    AllEntries all;
    CCatalogQuery query;
    query.pattern = "*";
    EXPECT_TRUE(catalog.Open(path.c_str(), CCatalog::kReadOnly)) << catalog.Problem().GetString();
    EXPECT_TRUE(catalog.Find(query, all)) << catalog.Problem().GetString();
    return all.entries;
}

// The volume a folder of drive C is kept as: the drive's label, else the folder's name.
std::string VolumeOf(const std::string& folder) {
    CVolumeIdentity identity;
    EXPECT_TRUE(CVolumeIdentity::Query(folder.c_str(), identity));
    return identity.label.IsEmpty() ? folder.substr(folder.rfind('\\') + 1)
                                    : std::string(identity.label.View());
}

class CatalogDisplayTest : public DisplayTest {
protected:
    // Beside the output: the folder picker's plain folder holds the listed folder alone.
    CatalogPlace place{scratch.Path("appdata")};

    // Display with the setting as given; what the main window said of the catalogue.
    std::string DisplayWith(DWORD catalog, const std::function<void()>& answers) {
        profile.PutDword("settings", "catalog", catalog);
        CMainDlg dlg(services);
        theApp.m_pMainWnd = &dlg;
        std::string said;
        ui.On(Is(dlg.m_hWnd), [&](HWND window) {
            answers();
            Click(window, IDC_DISPLAY);
            said = WindowText(dlg.GetDlgItem(IDC_CATALOG_STATUS));
            Click(window, IDCANCEL);
        });
        dlg.DoModal();
        return said;
    }
};

// With the setting on, the listing is the same, byte for byte, and the folder is kept as its
// volume; listed again, the window tells what changed. Off, nothing is kept.
TEST_F(CatalogDisplayTest, EachListingIsAddedAndTheChangesAreTold) {
    EXPECT_EQ(DisplayWith(0, [&] { Pick(folder); }), "");
    EXPECT_FALSE(Exists(place.Path()));
    const std::vector<std::string> without = Body(ReadFile(output));
    RemoveFile(output);

    const std::string volume = VolumeOf(folder);
    EXPECT_EQ(DisplayWith(1, [&] { Pick(folder); }), "C: " + volume + ": 3 added");
    EXPECT_EQ(Body(ReadFile(output)), without);
    EXPECT_EQ(services.launches, (std::vector<std::string>{Editor(), Editor()}));
    EXPECT_EQ(
        Catalogued(place.Path()),
        (std::vector<std::string>{volume + ":a.txt", volume + ":sub\\", volume + ":sub\\b.txt"}));

    RemoveFile(tree.Path("a.txt"));
    tree.File("c.txt", 5);
    const std::string said = DisplayWith(1, [&] {
        Pick(folder);
        ui.On(Captioned("Warning"), [](HWND box) { Click(box, IDYES); });
    });
    EXPECT_EQ(said, "C: " + volume + ": 1 added, 1 removed, 2 unchanged");
    EXPECT_EQ(
        Catalogued(place.Path()),
        (std::vector<std::string>{volume + ":c.txt", volume + ":sub\\", volume + ":sub\\b.txt"}));
}

// Another volume that has the name the folder would have keeps it: the folder gets a free name,
// the window says why, and listed again the folder is refreshed under that name.
TEST_F(CatalogDisplayTest, AnotherVolumeOfTheSameNameKeepsIt) {
    const std::string volume = VolumeOf(folder);
    {
        CCatalog catalog;
        ASSERT_TRUE(catalog.Open(place.Path().c_str(), CCatalog::kWrite))
            << catalog.Problem().GetString();
        CCatalogVolume other;
        other.name = volume.c_str();
        other.identity.serial = "0BAD-F00D";
        other.identity.mountPoint = "Q:\\";
        other.root = "Q:\\";
        CCatalogChanges changes;
        ASSERT_TRUE(catalog.Begin(other)) << catalog.Problem().GetString();
        catalog.Events().EnterDirectory();
        catalog.Events().LeaveDirectory(true);
        ASSERT_TRUE(catalog.Commit(changes)) << catalog.Problem().GetString();
    }
    EXPECT_EQ(DisplayWith(1, [&] { Pick(folder); }),
              "C: " + volume + " (2): 3 added (another volume is named " + volume + ")");
    const std::string said = DisplayWith(1, [&] {
        Pick(folder);
        ui.On(Captioned("Warning"), [](HWND box) { Click(box, IDYES); });
    });
    EXPECT_EQ(said, "C: " + volume + " (2): 3 unchanged");
    EXPECT_EQ(Catalogued(place.Path()),
              (std::vector<std::string>{volume + " (2):a.txt", volume + " (2):sub\\",
                                        volume + " (2):sub\\b.txt"}));
}

// A catalogue that cannot take the listing is told once the listing is written, which is opened
// all the same; the file is left as it was.
TEST_F(CatalogDisplayTest, ACatalogueThatCannotTakeTheListingIsToldOnce) {
    std::filesystem::create_directories(std::filesystem::path(Wide(place.Path())).parent_path());
    const std::string garbage(4096, 'x');
    {
        FILE* file = _wfopen(Wide(place.Path()).c_str(), L"wb");
        ASSERT_TRUE(file);
        fwrite(garbage.data(), 1, garbage.size(), file);
        fclose(file);
    }
    std::vector<std::string> notices;
    const std::string said = DisplayWith(1, [&] {
        Pick(folder);
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            notices.push_back(MessageText(box));
            Click(box, IDOK);
        });
    });
    EXPECT_EQ(notices,
              std::vector<std::string>{
                  "The listing is written, but it could not be added to the catalogue:\n\n" +
                  place.Path() + " is not a catalogue of quorvel; it is left as it is"});
    EXPECT_EQ(said, "");
    EXPECT_EQ(ReadFile(place.Path()), garbage);
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});
}

// ---- A listing that takes a while: the window answers, shows progress and can cancel -------

const char kProgressCaption[] = "Writing the listing";
const int kLargeFolders = 100;
const int kLargeFiles = 1000;  // in each folder: about 100,000 entries in all

bool IsProgress(HWND window) {
    return WindowText(window) == kProgressCaption;
}

// The number at the start of the progress window's count, "12,345 entries read".
uint64_t ShownEntries(HWND progress) {
    uint64_t count = 0;
    for (char c : WindowText(GetDlgItem(progress, IDC_PROGRESS_COUNT))) {
        if (c >= '0' && c <= '9')
            count = count * 10 + static_cast<uint64_t>(c - '0');
        else if (c != ',')
            break;
    }
    return count;
}

// Asks the main window from another thread, as the system does to tell whether a window hangs,
// and then whether the progress window still shows: the answer came while the listing ran.
class Prober {
public:
    explicit Prober(HWND main, HWND progress) : m_main(main), m_progress(progress) {
        m_thread = CreateThread(nullptr, 0, Probe, this, 0, nullptr);
    }
    ~Prober() {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    bool Done() const { return WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }
    bool answered = false;
    bool duringListing = false;

private:
    static DWORD WINAPI Probe(LPVOID self) {
        Prober* p = static_cast<Prober*>(self);
        DWORD_PTR result = 0;
        // A guard against a test that hangs, not a measure.
        const UINT guard = 60000;
        p->answered = SendMessageTimeoutW(p->m_main, WM_NULL, 0, 0, SMTO_NORMAL, guard, &result);
        p->duringListing = IsWindow(p->m_progress) && IsWindowVisible(p->m_progress);
        return 0;
    }
    HWND m_main, m_progress;
    HANDLE m_thread;
};

class LargeDisplayTest : public DisplayTest {
protected:
    // A hundred folders read at 40 ms each at the most: the listing runs for four seconds at
    // least, long enough to be watched and cancelled on a machine of any speed.
    void SetUp() override {
        DisplayTest::SetUp();
        services.folderPauseMs = 40;
    }
    static void SetUpTestSuite() {
        CreateDirectoryA(kLargePlace, nullptr);
        char previous[MAX_PATH] = "";
        GetEnvironmentVariableA("TMP", previous, sizeof(previous));
        SetEnvironmentVariableA("TMP", kLargePlace);
        s_large = new TreeFixture;
        SetEnvironmentVariableA("TMP", previous[0] ? previous : nullptr);
        for (int d = 0; d < kLargeFolders; d++) {
            const std::string folder = s_large->Path("folder " + std::to_string(d));
            CreateDirectoryW(Wide(folder).c_str(), nullptr);
            for (int f = 0; f < kLargeFiles; f++) {
                const std::wstring name = Wide(folder + "\\file " + std::to_string(f) + ".txt");
                CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            }
        }
    }
    static void TearDownTestSuite() {
        delete s_large;
        s_large = nullptr;
        RemoveDirectoryA(kLargePlace);
    }
    static std::string LargeFolder() {
        return s_large->Root().substr(0, s_large->Root().size() - 1);
    }
    static constexpr char kLargePlace[] = "C:\\quorvel-large";
    static TreeFixture* s_large;
};

TreeFixture* LargeDisplayTest::s_large = nullptr;

// The window answers while the listing is written, the progress window's count grows, a second
// Display is not started, closing the window is asked about and can be declined; the listing
// then runs to its end and is the one the job writes without a window, byte for byte.
TEST_F(LargeDisplayTest, WindowAnswersWhileTheListingIsWrittenToItsEnd) {
    Store(1, 1, 1, output);
    CMainDlg dlg(services);
    theApp.m_pMainWnd = &dlg;
    std::unique_ptr<Prober> prober;
    uint64_t first = 0, last = 0;
    int polls = 0;
    bool displayEnabled = true, asked = false;
    std::function<void(HWND)> watch = [&](HWND progress) {
        last = ShownEntries(progress);
        if ((!prober->Done() || last <= first) && ++polls < 500) {
            ui.Next(IsProgress, watch);
            return;
        }
        ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
            asked = MessageText(box) == "A listing is being written. Do you want to cancel it?";
            Click(box, IDNO);
        });
        Click(dlg.m_hWnd, IDCANCEL);
    };
    ui.On(Is(dlg.m_hWnd), [&](HWND window) {
        Pick(LargeFolder());
        ui.On(IsProgress, [&](HWND progress) {
            first = ShownEntries(progress);
            EXPECT_EQ(WindowText(GetDlgItem(progress, IDC_PROGRESS_FOLDER)).rfind(LargeFolder(), 0),
                      0u);
            displayEnabled = IsWindowEnabled(dlg.GetDlgItem(IDC_DISPLAY));
            // Asked for directly, a second Display would open the folder picker again.
            dlg.SendMessage(WM_COMMAND, IDC_DISPLAY, 0);
            prober = std::make_unique<Prober>(dlg.m_hWnd, progress);
            ui.Next(IsProgress, watch);
        });
        Click(window, IDC_DISPLAY);
        EXPECT_FALSE(dlg.IsListing());
        EXPECT_TRUE(IsWindowEnabled(dlg.GetDlgItem(IDC_DISPLAY)));
        Click(window, IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_TRUE(prober);
    EXPECT_TRUE(prober->answered);
    EXPECT_TRUE(prober->duringListing);
    EXPECT_FALSE(displayEnabled);
    EXPECT_TRUE(asked);
    EXPECT_GT(first, 0u);
    EXPECT_GT(last, first);
    EXPECT_LT(last, static_cast<uint64_t>(kLargeFolders * (kLargeFiles + 1)));
    EXPECT_EQ(services.launches, std::vector<std::string>{Editor()});

    // The same job without a window, on this thread.
    TestHost direct;
    TreeFixture place;
    CDirectoryReport report(direct);
    report.m_strOutputFile = place.Path("direct.txt").c_str();
    ReportOptions options;
    options.view = ReportView::kTree;
    options.sizes = options.dates = true;
    ASSERT_TRUE(report.Run(LargeFolder().c_str(), options));
    std::vector<std::string> shown = Lines(ReadFile(output));
    std::vector<std::string> written = Lines(ReadFile(place.Path("direct.txt")));
    ASSERT_GT(shown.size(), 100000u);
    ASSERT_EQ(shown.size(), written.size());
    shown[3] = written[3] = "";  // the time of writing
    EXPECT_TRUE(shown == written);
}

enum Way { kCancelButton, kEscape, kCloseBox };
enum Mode { kNew, kReplace, kAppend };

struct CancelCase {
    Mode mode;
    Way way;
};

// However the progress window is told to cancel, the output file is left exactly as it was,
// no editor is started and nothing is told.
TEST_F(LargeDisplayTest, CancelLeavesTheOutputAsItWas) {
    const std::string old = "old listing\r\n\x1a";
    const CancelCase cases[] = {{kNew, kCancelButton}, {kReplace, kEscape}, {kAppend, kCloseBox}};
    for (const CancelCase& c : cases) {
        RemoveFile(output);
        if (c.mode != kNew)
            scratch.Text(kOutputName, old);
        const std::vector<std::string> before = scratch.Entries();
        uint64_t shown = 0;
        Display([&] {
            Pick(LargeFolder());
            if (c.mode != kNew)
                ui.On(Captioned("Warning"),
                      [&](HWND box) { Click(box, c.mode == kReplace ? IDYES : IDNO); });
            ui.On(IsProgress, [&](HWND progress) {
                shown = ShownEntries(progress);
                switch (c.way) {
                    case kCancelButton:
                        Click(progress, IDCANCEL);
                        break;
                    case kEscape:
                        SetFocus(GetDlgItem(progress, IDCANCEL));
                        PressKey(GetDlgItem(progress, IDCANCEL), VK_ESCAPE);
                        break;
                    case kCloseBox:
                        PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
                        break;
                }
            });
        });
        EXPECT_GT(shown, 0u) << c.mode;
        EXPECT_EQ(scratch.Entries(), before) << c.mode;
        if (c.mode != kNew) {
            EXPECT_EQ(ReadFile(output), old) << c.mode;
        }
        EXPECT_TRUE(services.launches.empty()) << c.mode;
    }
}

// Closing the main window while the listing is written, and saying Yes: the listing is
// cancelled and the window closes.
TEST_F(LargeDisplayTest, ClosingTheWindowCancelsTheListingWhenTheUserSaysSo) {
    CMainDlg dlg(services);
    theApp.m_pMainWnd = &dlg;
    ui.On(Is(dlg.m_hWnd), [&](HWND window) {
        Pick(LargeFolder());
        ui.On(IsProgress, [&](HWND) {
            ui.On(Captioned(theApp.m_pszAppName), [](HWND box) { Click(box, IDYES); });
            PostMessageW(dlg.m_hWnd, WM_CLOSE, 0, 0);
        });
        Click(window, IDC_DISPLAY);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(Exists(output));
    EXPECT_TRUE(services.launches.empty());
}

// A listing cancelled leaves the catalogue as it was, byte for byte, whatever it was to add.
TEST_F(LargeDisplayTest, CancelLeavesTheCatalogueAsItWas) {
    CatalogPlace place(scratch.Path("appdata"));
    profile.PutDword("settings", "catalog", 1);
    Display([&] { Pick(folder); });
    const std::string before = ReadFile(place.Path());
    const std::vector<std::string> kept = Catalogued(place.Path());
    ASSERT_EQ(kept.size(), 3u);
    RemoveFile(output);
    bool cancelled = false;
    Display([&] {
        Pick(LargeFolder());
        ui.On(IsProgress, [&](HWND progress) {
            cancelled = ShownEntries(progress) > 0;
            Click(progress, IDCANCEL);
        });
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ReadFile(place.Path()), before);
    EXPECT_EQ(Catalogued(place.Path()), kept);
    EXPECT_FALSE(Exists(place.Path() + "-journal"));
}

}  // namespace
