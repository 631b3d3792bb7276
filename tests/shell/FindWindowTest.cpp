#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dbt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCatalog.h"
#include "CCatalogListing.h"
#include "CDirectoryReport.h"
#include "CFindDlg.h"
#include "CMainDlg.h"
#include "CSqlDatabase.h"
#include "CWalkEvents.h"
#include "FoldingCases.h"
#include "ScriptedHost.h"
#include "ShellTestSupport.h"
#include "TreeFixture.h"
#include "UiScript.h"
#include "WideText.h"
#include "resource.h"

namespace {

const char kOffline[] = "BACKUP-2011";

// One entry of a volume made up for the catalogue: a directory's path ends in "\".
struct MadeEntry {
    const char* path;
    uint64_t size;
};

// Tells the catalogue a volume's entries as a walk would, depth first: each path's folder has
// been told before it.
void Tell(CListingEvents& events, const std::vector<MadeEntry>& entries) {
    std::vector<std::string> open{""};
    events.EnterDirectory();
    for (const MadeEntry& made : entries) {
        const std::string path = made.path;
        const bool directory = path.back() == '\\';
        const std::string trimmed = directory ? path.substr(0, path.size() - 1) : path;
        const size_t cut = trimmed.rfind('\\');
        const std::string folder = cut == std::string::npos ? "" : trimmed.substr(0, cut + 1);
        while (open.back() != folder) {
            events.LeaveDirectory(true);
            open.pop_back();
        }
        CListedEntry entry;
        const std::string name = trimmed.substr(cut == std::string::npos ? 0 : cut + 1);
        entry.name = name;
        entry.isDirectory = directory;
        entry.hasSize = !directory;
        entry.size = made.size;
        entry.hasTime = true;
        entry.modified = CTime(1300000000);
        entry.entered = directory;
        events.Entry(entry);
        if (directory) {
            events.EnterDirectory();
            open.push_back(path);
        }
    }
    for (; !open.empty(); open.pop_back()) events.LeaveDirectory(true);
}

// A volume of a disc that is in no drive: its serial is found nowhere.
void AddOffline(CCatalog& catalog, const std::vector<MadeEntry>& entries,
                const char* name = kOffline, const char* serial = "0BAD-F00D") {
    CCatalogVolume volume;
    volume.name = name;
    volume.identity.label = name;
    volume.identity.serial = serial;
    volume.identity.mountPoint = "Q:\\";
    volume.root = "Q:\\";
    volume.listed = CTime(1300000000);
    CCatalogChanges changes;
    ASSERT_TRUE(catalog.Begin(volume)) << catalog.Problem().GetString();
    Tell(catalog.Events(), entries);
    ASSERT_TRUE(catalog.Commit(changes)) << catalog.Problem().GetString();
}

// A folder of drive C, walked as --add walks it: its volume is here.
void AddHere(CCatalog& catalog, const std::string& root) {
    CCatalogVolume volume;
    volume.name = "Here";
    ASSERT_TRUE(CVolumeIdentity::Query(root.c_str(), volume.identity));
    volume.root = root.c_str();
    ASSERT_TRUE(catalog.Begin(volume)) << catalog.Problem().GetString();
    TestHost host;
    CDirectoryReport report(host);
    CWalkEvents events(catalog.Events(), false);
    report.WalkInto(events, root.c_str(), ReportOptions());
    CCatalogChanges changes;
    ASSERT_TRUE(catalog.Commit(changes)) << catalog.Problem().GetString();
}

// Serves the window's messages, as the program's loop does, until done or a minute has passed.
bool PumpUntil(HWND dialog, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (!done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
}

void Choose(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

std::string Cell(HWND list, int row, int column) {
    wchar_t text[512] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Utf8(text);
}

void Notify(HWND dialog, UINT code, int column = 0) {
    NMLISTVIEW info = {};
    info.hdr.hwndFrom = GetDlgItem(dialog, IDC_FIND_RESULTS);
    info.hdr.idFrom = IDC_FIND_RESULTS;
    info.hdr.code = code;
    info.iItem = -1;
    info.iSubItem = column;
    SendMessageW(dialog, WM_NOTIFY, IDC_FIND_RESULTS, reinterpret_cast<LPARAM>(&info));
}

void SelectRows(HWND dialog, const std::vector<int>& rows) {
    HWND list = GetDlgItem(dialog, IDC_FIND_RESULTS);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows)
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
}

std::string Clipboard() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return "(no clipboard)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = Utf8(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

class FindWindowTest : public ::testing::Test {
protected:
    TestProfile profile;
    TestServices services;
    CatalogPlace place;
    TreeFixture tree;
    UiScript ui;
    std::unique_ptr<CFindDlg> find;
    HWND dialog = nullptr;
    // What the window's listings are written with, as the main window would give them.
    CCatalogShow::Settings settings;

    void SetUp() override {
        tree.File("a.txt").File("Beach\\sunset.jpg", 1234).File("docs\\beach report.txt", 10);
        CCatalog catalog;
        ASSERT_TRUE(catalog.Open(place.Path().c_str(), CCatalog::kWrite));
        AddHere(catalog, tree.Root());
        AddOffline(catalog, {{"Beach 2011\\", 0},
                             {"Beach 2011\\beach01.JPG", 2 << 20},
                             {"Beach 2011\\beach02.jpg", 500 << 10},
                             {"notes.txt", 0}});
    }
    void TearDown() override {
        find.reset();
        EXPECT_EQ(ui.Remaining(), 0u);
    }
    // Opens the window and waits until it has read the volumes and asked the drives; the
    // drives as the seams of Make say.
    void Open() {
        Make();
        Show();
        Wait();
    }
    void Make() {
        find = std::make_unique<CFindDlg>(
            services, place.Path().c_str(), [this] { return settings; }, nullptr);
    }
    void Show() {
        ASSERT_TRUE(find->Create());
        dialog = find->m_hWnd;
        ShowWindow(dialog, SW_SHOW);
    }
    // Types the pattern as the user does and waits for the search that follows.
    void Search(const std::string& pattern) {
        SetWindowTextW(GetDlgItem(dialog, IDC_FIND_PATTERN), Wide(pattern).c_str());
        Wait();
    }
    void Wait() {
        ASSERT_TRUE(PumpUntil(dialog, [this] { return !find->Busy(); }));
    }
    std::string Status() const { return WindowText(GetDlgItem(dialog, IDC_FIND_STATUS)); }
    // The rows as shown: "volume \folder\name".
    std::vector<std::string> Shown(bool sorted = true) const {
        HWND list = GetDlgItem(dialog, IDC_FIND_RESULTS);
        std::vector<std::string> rows;
        const int count = ListView_GetItemCount(list);
        for (int i = 0; i < count; i++)
            rows.push_back(Cell(list, i, 2) + " " + Cell(list, i, 1) + Cell(list, i, 0));
        if (sorted)
            std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Where the first row is, as the window opens or copies it.
    std::string FirstPath() const { return std::string(find->FullPath(find->Rows()[0]).View()); }
    std::vector<std::string> Column(int column) const {
        HWND list = GetDlgItem(dialog, IDC_FIND_RESULTS);
        std::vector<std::string> cells;
        for (int i = 0; i < ListView_GetItemCount(list); i++)
            cells.push_back(Cell(list, i, column));
        return cells;
    }
};

struct FindCase {
    const char* pattern;
    int volume, type, size;  // the items chosen: 0 is all, any size
    std::vector<std::string> shown;
    const char* status;
};

// Substring or glob on the whole name, case ignored; each filter narrows.
TEST_F(FindWindowTest, FindsBySubstringAndGlobNarrowedByEachFilter) {
    const std::string off = kOffline;
    const FindCase cases[] = {
        {"beach",
         0,
         0,
         0,
         {off + " \\Beach 2011", off + " \\Beach 2011\\beach01.JPG",
          off + " \\Beach 2011\\beach02.jpg", "Here \\Beach", "Here \\docs\\beach report.txt"},
         "5 found on 2 volumes"},
        {"*.JPG",
         0,
         0,
         0,
         {off + " \\Beach 2011\\beach01.JPG", off + " \\Beach 2011\\beach02.jpg",
          "Here \\Beach\\sunset.jpg"},
         "3 found on 2 volumes"},
        {"beach??.jpg",
         0,
         0,
         0,
         {off + " \\Beach 2011\\beach01.JPG", off + " \\Beach 2011\\beach02.jpg"},
         "2 found on 1 volume"},
        {"beach",
         0,
         1,
         0,
         {off + " \\Beach 2011\\beach01.JPG", off + " \\Beach 2011\\beach02.jpg",
          "Here \\docs\\beach report.txt"},
         "3 found on 2 volumes"},
        {"beach", 0, 2, 0, {off + " \\Beach 2011", "Here \\Beach"}, "2 found on 2 volumes"},
        {"beach",
         2,
         0,
         0,
         {"Here \\Beach", "Here \\docs\\beach report.txt"},
         "2 found on 1 volume"},
        {"*", 0, 0, 1, {off + " \\notes.txt", "Here \\a.txt"}, "2 found on 2 volumes"},
        {"*",
         0,
         0,
         2,
         {off + " \\Beach 2011\\beach02.jpg", off + " \\notes.txt", "Here \\Beach\\sunset.jpg",
          "Here \\a.txt", "Here \\docs\\beach report.txt"},
         "5 found on 2 volumes"},
        {"*", 0, 0, 3, {off + " \\Beach 2011\\beach01.JPG"}, "1 found on 1 volume"},
        {"*", 0, 0, 5, {}, "Nothing found"},
        {"zzz", 0, 0, 0, {}, "Nothing found"},
    };
    Open();
    // The volumes in the order of their names, after all of them.
    HWND volumes = GetDlgItem(dialog, IDC_FIND_VOLUME);
    ASSERT_EQ(SendMessageW(volumes, CB_GETCOUNT, 0, 0), 3);
    for (const FindCase& c : cases) {
        Choose(dialog, IDC_FIND_VOLUME, c.volume);
        Choose(dialog, IDC_FIND_TYPE, c.type);
        Choose(dialog, IDC_FIND_SIZE, c.size);
        Wait();
        Search(c.pattern);
        EXPECT_EQ(Shown(), c.shown) << c.pattern << " " << c.volume << c.type << c.size;
        EXPECT_EQ(Status(), c.status) << c.pattern << " " << c.volume << c.type << c.size;
    }
}

// The table of names in many scripts: each pattern, typed with "Match accents" as the row says,
// finds its name or must not.
TEST_F(FindWindowTest, EveryScriptFindsAsTheTableSays) {
    const std::vector<std::string> names = FoldingNames();
    std::vector<MadeEntry> entries;
    for (const std::string& name : names) entries.push_back({name.c_str(), 1});
    {
        CCatalog catalog;
        ASSERT_TRUE(catalog.Open(place.Path().c_str(), CCatalog::kWrite));
        // A disc of its own: one of the same serial and root would be the same disc again.
        AddOffline(catalog, entries, "SCRIPTS", "5C21-7A15");
    }
    Open();
    HWND accents = GetDlgItem(dialog, IDC_FIND_ACCENTS);
    ASSERT_NE(accents, nullptr);
    for (const FoldingCase& row : FoldingCases()) {
        if ((SendMessageW(accents, BM_GETCHECK, 0, 0) == BST_CHECKED) != row.matchAccents) {
            SendMessageW(accents, BM_SETCHECK, row.matchAccents ? BST_CHECKED : BST_UNCHECKED, 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_FIND_ACCENTS, BN_CLICKED),
                         reinterpret_cast<LPARAM>(accents));
            Wait();
        }
        Search(row.pattern);
        const std::vector<std::string> shown = Shown();
        const bool found =
            std::find(shown.begin(), shown.end(), "SCRIPTS \\" + row.name) != shown.end();
        EXPECT_EQ(found, row.found) << "'" << row.pattern << "' in '" << row.name << "'"
                                    << (row.matchAccents ? " with accents counted" : "");
    }
}

// A click on a column sorts by it, a second click the other way round, and the next search's
// rows come in the order chosen; sizes as numbers.
TEST_F(FindWindowTest, AClickOnAColumnSortsByItAndTheNextSearchKeepsTheOrder) {
    Open();
    Search("*");
    // Case aside, in byte order: the blank before the digits.
    const std::vector<std::string> names = {
        "a.txt",       "Beach", "Beach 2011", "beach report.txt", "beach01.JPG",
        "beach02.jpg", "docs",  "notes.txt",  "sunset.jpg"};
    Notify(dialog, LVN_COLUMNCLICK, 0);
    EXPECT_EQ(Column(0), names);
    Notify(dialog, LVN_COLUMNCLICK, 0);
    EXPECT_EQ(Column(0), std::vector<std::string>(names.rbegin(), names.rend()));
    Search("beach");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"beach02.jpg", "beach01.JPG", "beach report.txt",
                                                   "Beach 2011", "Beach"}));
    Search("*.jpg");
    EXPECT_EQ(Column(0), (std::vector<std::string>{"sunset.jpg", "beach02.jpg", "beach01.JPG"}));
    Search("*");
    Notify(dialog, LVN_COLUMNCLICK, 3);
    const std::vector<std::string> sizes = Column(3);
    EXPECT_EQ(std::vector<std::string>(sizes.end() - 3, sizes.end()),
              (std::vector<std::string>{"1,234", "512,000", "2,097,152"}));
}

// Enter or a double-click shows the entry in Explorer when its volume is here; else the user is
// told which disc to insert.
TEST_F(FindWindowTest, OpensTheFolderOfAVolumeThatIsHereAndNamesTheDiscOtherwise) {
    Open();
    Search("sunset");
    ASSERT_EQ(Shown().size(), 1u);
    SelectRows(dialog, {0});
    Notify(dialog, NM_DBLCLK);
    HWND list = GetDlgItem(dialog, IDC_FIND_RESULTS);
    SetFocus(list);
    PressKey(list, VK_RETURN);
    PumpUntil(dialog, [this] { return services.launches.size() >= 2; });
    const std::string shown = "explorer.exe /select,\"" + tree.Root() + "Beach\\sunset.jpg\"";
    EXPECT_EQ(services.launches, (std::vector<std::string>{shown, shown}));

    Search("beach01");
    SelectRows(dialog, {0});
    std::string told;
    ui.On(Captioned(theApp.m_pszAppName), [&](HWND box) {
        told = MessageText(box);
        Click(box, IDOK);
    });
    Notify(dialog, NM_DBLCLK);
    EXPECT_EQ(told,
              "Beach 2011\\beach01.JPG is on the volume BACKUP-2011 (serial 0BAD-F00D), which is "
              "in no drive now. Insert it, or connect it, and try again.");
    EXPECT_EQ(services.launches.size(), 2u);
}

// Ctrl+C in the results copies the full paths of the rows selected: where they are now, or where
// they were listed.
TEST_F(FindWindowTest, CtrlCCopiesTheFullPathsOfTheRowsSelected) {
    Open();
    Search("*.jpg");
    Notify(dialog, LVN_COLUMNCLICK, 0);
    SelectRows(dialog, {0, 2});
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE control = keys[VK_CONTROL];
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(GetDlgItem(dialog, IDC_FIND_RESULTS), WM_KEYDOWN, 'C', 1);
    keys[VK_CONTROL] = control;
    SetKeyboardState(keys);
    EXPECT_EQ(Clipboard(), "Q:\\Beach 2011\\beach01.JPG\r\n" + tree.Root() + "Beach\\sunset.jpg");
}

// Serves the Volumes view until it has nothing under way: its status line says nothing.
bool VolumesIdle(HWND volumes) {
    return PumpUntil(
        volumes, [volumes] { return WindowText(GetDlgItem(volumes, IDC_VOLUMES_STATUS)).empty(); });
}

std::vector<std::string> VolumeRows(HWND volumes) {
    HWND list = GetDlgItem(volumes, IDC_VOLUMES_LIST);
    std::vector<std::string> rows;
    for (int i = 0; i < ListView_GetItemCount(list); i++)
        rows.push_back(Cell(list, i, 0) + "|" + Cell(list, i, 1) + "|" + Cell(list, i, 2) + "|" +
                       Cell(list, i, 3) + "|" + Cell(list, i, 5) + "|" + Cell(list, i, 6));
    return rows;
}

// The volumes view lists each volume; one is forgotten only when the user says Yes, and the Find
// window then no longer offers or finds it.
TEST_F(FindWindowTest, TheVolumesViewForgetsAVolumeAfterAsking) {
    Open();
    Search("beach");
    std::vector<std::string> before, afterNo, afterYes, questions;
    ui.On(Captioned("Volumes in the catalogue"), [&](HWND volumes) {
        EXPECT_TRUE(VolumesIdle(volumes));
        before = VolumeRows(volumes);
        ListView_SetItemState(GetDlgItem(volumes, IDC_VOLUMES_LIST), 0, LVIS_SELECTED,
                              LVIS_SELECTED);
        for (int answer : {IDNO, IDYES}) {
            ui.On(Captioned(theApp.m_pszAppName), [&, answer](HWND box) {
                questions.push_back(MessageText(box));
                Click(box, answer);
            });
            Click(volumes, IDC_VOLUMES_FORGET);
            EXPECT_TRUE(VolumesIdle(volumes));
            (answer == IDNO ? afterNo : afterYes) = VolumeRows(volumes);
        }
        Click(volumes, IDCANCEL);
    });
    Click(dialog, IDC_FIND_VOLUMES);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0], "BACKUP-2011|BACKUP-2011|0BAD-F00D|Q:\\|4|2,609,152 B");
    EXPECT_EQ(before[1].substr(0, 5), "Here|");
    EXPECT_EQ(afterNo, before);
    EXPECT_EQ(afterYes, std::vector<std::string>{before[1]});
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0],
              "Forget the volume BACKUP-2011 and its 4 entries? The catalogue will no longer find "
              "them; the files themselves are not touched.");
    Wait();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Here \\Beach", "Here \\docs\\beach report.txt"}));
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_FIND_VOLUME), CB_GETCOUNT, 0, 0), 2);
}

// While an add holds the catalogue in the middle of its transaction (as a Display's listing or a
// quorvel --add of a large disc does), the window searches, lists the volumes and shows the
// volumes view at once, with the catalogue as it was.
TEST_F(FindWindowTest, TheWindowAnswersWhileAnAddIsUnderWay) {
    CCatalog adding;
    ASSERT_TRUE(adding.Open(place.Path().c_str(), CCatalog::kWrite));
    CCatalogVolume volume;
    volume.name = "Adding";
    volume.root = "R:\\";
    ASSERT_TRUE(adding.Begin(volume)) << adding.Problem().GetString();
    Tell(adding.Events(), {{"beach new.txt", 1}, {"beach newer.txt", 2}});
    Open();
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_FIND_VOLUME), CB_GETCOUNT, 0, 0), 3);
    Search("beach");
    EXPECT_EQ(Shown().size(), 5u);
    EXPECT_EQ(Status(), "5 found on 2 volumes");
    std::vector<std::string> rows;
    ui.On(Captioned("Volumes in the catalogue"), [&](HWND volumes) {
        EXPECT_TRUE(VolumesIdle(volumes));
        rows = VolumeRows(volumes);
        Click(volumes, IDCANCEL);
    });
    Click(dialog, IDC_FIND_VOLUMES);
    EXPECT_EQ(rows.size(), 2u);
    adding.Abandon();
}

// While another program holds the catalogue, the volumes view answers: it says what it waits
// for and keeps Forget off. The list waits for a program that holds the file to itself; a forget
// waits for an add that is writing. Each ends once the other program lets go.
TEST_F(FindWindowTest, TheVolumesViewAnswersWhileAnotherProgramHoldsTheCatalogue) {
    Open();
    Search("beach");
    CSqlDatabase holder;
    ASSERT_TRUE(holder.Open(place.Path().c_str(), CSqlDatabase::kReadWrite));
    ASSERT_TRUE(holder.Execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE"));
    CCatalog adding;
    std::string reading, forgetting;
    bool forgetOnWhileReading = true, forgetOnWhileForgetting = true;
    std::vector<std::string> whileReading, before, whileForgetting, after;
    ui.On(Captioned("Volumes in the catalogue"), [&](HWND volumes) {
        // The dialog's thread is here, serving the test, while the catalogue cannot be read.
        reading = WindowText(GetDlgItem(volumes, IDC_VOLUMES_STATUS));
        forgetOnWhileReading = IsWindowEnabled(GetDlgItem(volumes, IDC_VOLUMES_FORGET));
        whileReading = VolumeRows(volumes);
        holder.Execute("ROLLBACK");
        holder.Close();
        EXPECT_TRUE(VolumesIdle(volumes));
        before = VolumeRows(volumes);

        ASSERT_TRUE(adding.Open(place.Path().c_str(), CCatalog::kWrite));
        CCatalogVolume volume;
        volume.name = "Adding";
        volume.root = "R:\\";
        ASSERT_TRUE(adding.Begin(volume)) << adding.Problem().GetString();
        ListView_SetItemState(GetDlgItem(volumes, IDC_VOLUMES_LIST), 0, LVIS_SELECTED,
                              LVIS_SELECTED);
        ui.Next(Captioned(theApp.m_pszAppName), [](HWND box) { Click(box, IDYES); });
        // Forget returns at once: the forget waits for the add on the dialog's worker.
        Click(volumes, IDC_VOLUMES_FORGET);
        forgetting = WindowText(GetDlgItem(volumes, IDC_VOLUMES_STATUS));
        forgetOnWhileForgetting = IsWindowEnabled(GetDlgItem(volumes, IDC_VOLUMES_FORGET));
        whileForgetting = VolumeRows(volumes);
        adding.Abandon();
        EXPECT_TRUE(VolumesIdle(volumes));
        after = VolumeRows(volumes);
        Click(volumes, IDCANCEL);
    });
    Click(dialog, IDC_FIND_VOLUMES);
    EXPECT_EQ(reading, "Reading the catalogue...");
    EXPECT_FALSE(forgetOnWhileReading);
    EXPECT_TRUE(whileReading.empty());
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].substr(0, 12), "BACKUP-2011|");
    EXPECT_EQ(forgetting, "Forgetting BACKUP-2011...");
    EXPECT_FALSE(forgetOnWhileForgetting);
    EXPECT_EQ(whileForgetting, before);
    EXPECT_EQ(after, std::vector<std::string>{before[1]});
    Wait();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Here \\Beach", "Here \\docs\\beach report.txt"}));
}

// Held by a test's seam until the test lets it go, or a minute has passed. The seams keep it by
// a shared pointer: a thread that the window left behind may still be inside one when the test
// ends.
struct Hold {
    Hold() : release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Hold() { CloseHandle(release); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void Wait() {
        inside++;
        WaitForSingleObject(release, 60000);
        inside--;
    }
    void Let() { SetEvent(release); }

    HANDLE release;
    std::atomic<int> inside{0};
};

// The drives are asked once when the window opens, never by a search. One that does not answer
// within the limit is taken as not there, and nothing waits for it. When the system says a drive
// came, the drives are asked again: a disc put in since is opened where it is now.
TEST_F(FindWindowTest, TheDrivesAreAskedOnceAndAgainWhenTheSystemSaysADriveCame) {
    struct Drives {
        std::atomic<bool> inserted{false};
        std::atomic<int> asked{0};
        Hold hung;  // a network drive whose server has gone
    };
    auto drives = std::make_shared<Drives>();
    Make();
    find->Drives().m_nLimitMs = 100;
    find->Drives().m_lister = [] { return std::vector<CString>{"N:\\", "P:\\"}; };
    find->Drives().m_asker = [drives](const CString& drive, CString& serial) {
        if (drive.View() == "N:\\") {
            drives->hung.Wait();
            return false;
        }
        drives->asked++;
        serial = "0BAD-F00D";
        return drives->inserted.load();
    };
    Show();
    Wait();
    EXPECT_EQ(drives->hung.inside, 1);
    Search("beach01");
    Search("beach0");
    ASSERT_EQ(find->Rows().size(), 2u);
    EXPECT_EQ(drives->asked, 1);
    EXPECT_EQ(FirstPath(), "Q:\\Beach 2011\\beach01.JPG");

    drives->inserted = true;
    SendMessageW(dialog, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    Wait();
    EXPECT_EQ(drives->asked, 2);
    EXPECT_EQ(drives->hung.inside, 2);
    EXPECT_EQ(FirstPath(), "P:\\Beach 2011\\beach01.JPG");
    SelectRows(dialog, {0});
    Notify(dialog, NM_DBLCLK);
    EXPECT_EQ(services.launches,
              std::vector<std::string>{"explorer.exe /select,\"P:\\Beach 2011\\beach01.JPG\""});

    find.reset();
    drives->hung.Let();
    EXPECT_TRUE(PumpUntil(dialog, [&] { return drives.use_count() == 1; }));
}

// Closing the window ends it at once while a drive does not answer and a search is held inside
// one of the catalogue's statements: neither is waited for. Let go, each ends on its own and
// drops all it kept.
TEST_F(FindWindowTest, ClosingEndsTheWindowWhileADriveAndASearchAreHeld) {
    std::vector<MadeEntry> many;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; i++) names.push_back("held " + std::to_string(i) + ".txt");
    for (const std::string& name : names) many.push_back({name.c_str(), 1});
    {
        CCatalog catalog;
        ASSERT_TRUE(catalog.Open(place.Path().c_str(), CCatalog::kWrite));
        AddOffline(catalog, many, "MANY", "3000-0001");
    }
    auto drive = std::make_shared<Hold>(), search = std::make_shared<Hold>();
    Make();
    find->Drives().m_lister = [] { return std::vector<CString>{"N:\\"}; };
    find->Drives().m_asker = [drive](const CString&, CString&) {
        drive->Wait();
        return false;
    };
    Show();
    ASSERT_TRUE(PumpUntil(dialog, [&] { return drive->inside == 1; }));
    find->Worker()->SetRowsSeam([search](uint64_t) { search->Wait(); });
    // A glob without literals reads every name inside one statement, which asks the seam.
    SetWindowTextW(GetDlgItem(dialog, IDC_FIND_PATTERN), L"*");
    ASSERT_TRUE(PumpUntil(dialog, [&] { return search->inside == 1; }));

    const auto start = std::chrono::steady_clock::now();
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("find-window closed in %.0f ms\n", ms);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(drive->inside, 1);
    EXPECT_EQ(search->inside, 1);

    find.reset();
    drive->Let();
    search->Let();
    EXPECT_TRUE(
        PumpUntil(dialog, [&] { return drive.use_count() == 1 && search.use_count() == 1; }));
}

// The main window's Find opens the window once; it keeps its place for the next time, and Tab
// goes from top to bottom with access keys of its own.
TEST_F(FindWindowTest, FindOpensOneWindowThatKeepsItsPlace) {
    CMainDlg main(services);
    theApp.m_pMainWnd = &main;
    RECT first = {}, second = {};
    std::vector<int> order;
    ui.On(Is(main.m_hWnd), [&](HWND window) {
        Click(window, IDC_FIND);
        CFindDlg* opened = main.FindDialog();
        ASSERT_TRUE(opened);
        HWND found = opened->m_hWnd;
        Click(window, IDC_FIND);
        EXPECT_EQ(main.FindDialog(), opened);
        HWND control = GetDlgItem(found, IDC_FIND_PATTERN);
        for (int i = 0; i < 7; i++) {
            control = GetNextDlgTabItem(found, control, FALSE);
            order.push_back(GetDlgCtrlID(control));
        }
        SetWindowPos(found, nullptr, 40, 30, 700, 500, SWP_NOZORDER);
        GetWindowRect(found, &first);
        SendMessageW(found, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(main.FindDialog(), nullptr);
        Click(window, IDC_FIND);
        GetWindowRect(main.FindDialog()->m_hWnd, &second);
        Click(window, IDCANCEL);
    });
    main.DoModal();
    theApp.m_pMainWnd = nullptr;
    EXPECT_EQ(order,
              (std::vector<int>{IDC_FIND_ACCENTS, IDC_FIND_VOLUME, IDC_FIND_TYPE, IDC_FIND_SIZE,
                                IDC_FIND_RESULTS, IDC_FIND_VOLUMES, IDCANCEL}));
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.top, second.top);
    EXPECT_EQ(first.right, second.right);
    EXPECT_EQ(first.bottom, second.bottom);
    EXPECT_EQ(first.right - first.left, 700);
}

// The listing that the catalogue itself writes of the volume's folder, in a file of its own.
std::string CatalogListing(const std::string& catalogPath, const char* volume, const char* folder,
                           const ReportOptions& options, const std::string& file) {
    CCatalog catalog;
    EXPECT_TRUE(catalog.Open(catalogPath.c_str(), CCatalog::kReadOnly));
    TestHost host;
    CCatalogListing listing(catalog, host);
    EXPECT_TRUE(listing.Write(volume, folder, options, file.c_str()))
        << listing.Problem().GetString();
    return ReadFile(file);
}

// The Volumes view's Show writes the listing of the volume selected with the main window's
// settings, as the catalogue writes it, and opens it in the editor; an existing file is replaced
// only after asking, and No appends to a text listing, as Display does.
TEST_F(FindWindowTest, VolumesShowWritesTheListingWithTheMainWindowsSettings) {
    const std::string file = tree.Root() + "shown.txt";
    profile.PutDword("settings", "format", 1);
    profile.PutDword("settings", "size", 1);
    profile.PutDword("settings", "time", 1);
    profile.PutDword("settings", "totals", 1);
    profile.PutDword("settings", "sort", 2);
    profile.PutString("settings", "filename", file);
    CMainDlg main(services);
    theApp.m_pMainWnd = &main;
    std::vector<std::string> written, questions, statuses;
    ui.On(Is(main.m_hWnd), [&](HWND window) {
        Click(window, IDC_FIND);
        ASSERT_TRUE(main.FindDialog());
        HWND found = main.FindDialog()->m_hWnd;
        ui.On(Captioned("Volumes in the catalogue"), [&](HWND volumes) {
            EXPECT_TRUE(VolumesIdle(volumes));
            ListView_SetItemState(GetDlgItem(volumes, IDC_VOLUMES_LIST), 0, LVIS_SELECTED,
                                  LVIS_SELECTED);
            Click(volumes, IDC_VOLUMES_SHOW);
            statuses.push_back(WindowText(GetDlgItem(volumes, IDC_VOLUMES_STATUS)));
            EXPECT_TRUE(VolumesIdle(volumes));
            written.push_back(ReadFile(file));
            for (int answer : {IDYES, IDNO}) {
                std::FILE* old = std::fopen(file.c_str(), "wb");
                std::fputs("old\n", old);
                std::fclose(old);
                ui.Next(Captioned("Warning"), [&, answer](HWND box) {
                    questions.push_back(MessageText(box));
                    Click(box, answer);
                });
                Click(volumes, IDC_VOLUMES_SHOW);
                EXPECT_TRUE(VolumesIdle(volumes));
                written.push_back(ReadFile(file));
            }
            Click(volumes, IDCANCEL);
        });
        Click(found, IDC_FIND_VOLUMES);
        SendMessageW(found, WM_COMMAND, IDCANCEL, 0);
        Click(window, IDCANCEL);
    });
    main.DoModal();
    theApp.m_pMainWnd = nullptr;
    ReportOptions options;
    options.view = ReportView::kTree;
    options.sizes = options.dates = options.totals = true;
    options.sort = ReportSort::kSize;
    const std::string expected =
        CatalogListing(place.Path(), kOffline, "", options, tree.Root() + "expected.txt");
    EXPECT_NE(expected.find("beach02.jpg"), std::string::npos);
    EXPECT_EQ(statuses, std::vector<std::string>{"Writing the listing of BACKUP-2011..."});
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], expected);
    EXPECT_EQ(written[1], expected);
    EXPECT_EQ(written[2], "old\n" + expected);
    EXPECT_EQ(questions, std::vector<std::string>(2, file + " exists. Do you want to replace it?"));
    EXPECT_EQ(services.launches, std::vector<std::string>(3, "Notepad.exe " + file));
}

// A volume forgotten by another program after the list was read: Show tells so in a notice that
// names it and the catalogue, and writes and opens nothing.
TEST_F(FindWindowTest, VolumesShowTellsOfAVolumeForgottenMeanwhile) {
    settings.outputFile = (tree.Root() + "gone.txt").c_str();
    Open();
    std::string told;
    ui.On(Captioned("Volumes in the catalogue"), [&](HWND volumes) {
        EXPECT_TRUE(VolumesIdle(volumes));
        CCatalog other;
        ASSERT_TRUE(other.Open(place.Path().c_str(), CCatalog::kWrite));
        ASSERT_TRUE(other.Forget(kOffline)) << other.Problem().GetString();
        other.Close();
        ListView_SetItemState(GetDlgItem(volumes, IDC_VOLUMES_LIST), 0, LVIS_SELECTED,
                              LVIS_SELECTED);
        ui.Next(Captioned("Error"), [&](HWND box) {
            told = MessageText(box);
            Click(box, IDOK);
        });
        Click(volumes, IDC_VOLUMES_SHOW);
        EXPECT_TRUE(VolumesIdle(volumes));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(volumes, IDC_VOLUMES_SHOW)));
        Click(volumes, IDCANCEL);
    });
    Click(dialog, IDC_FIND_VOLUMES);
    EXPECT_EQ(told, "no volume named BACKUP-2011 in " + place.Path());
    EXPECT_FALSE(Exists(settings.outputFile.GetString()));
    EXPECT_TRUE(services.launches.empty());
}

// The texts of a context menu that is shown, and the item of that text chosen with the keys.
std::vector<std::string> ChooseFromMenu(HWND shown, const std::string& choice) {
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(shown, MN_GETHMENU, 0, 0));
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        wchar_t text[128] = L"";
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.push_back(Utf8(text));
    }
    const auto at = std::find(items.begin(), items.end(), choice);
    for (auto i = items.begin(); i <= at && i != items.end(); i++)
        PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(shown, WM_KEYDOWN, at == items.end() ? VK_ESCAPE : VK_RETURN, 0);
    return items;
}

bool IsPopupMenu(HWND window) {
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32768";
}

// A result's context menu opens its folder only when its volume is here, and always offers the
// listing of its folder: written from the catalogue with the settings, opened as a page.
TEST_F(FindWindowTest, TheContextMenuShowsTheListingOfTheResultsFolder) {
    settings.options.format = ReportFormat::kHtml;
    settings.options.sizes = true;
    settings.outputFile = (tree.Root() + "folder.html").c_str();
    Open();
    std::vector<std::string> here, offline;
    Search("sunset");
    SelectRows(dialog, {0});
    ui.On(IsPopupMenu, [&](HWND menu) { here = ChooseFromMenu(menu, "Open the folder"); });
    SendMessageW(dialog, WM_CONTEXTMENU,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_FIND_RESULTS)),
                 MAKELPARAM(-1, -1));
    EXPECT_EQ(services.launches, std::vector<std::string>{"explorer.exe /select,\"" + tree.Root() +
                                                          "Beach\\sunset.jpg\""});

    Search("beach02");
    SelectRows(dialog, {0});
    ui.On(IsPopupMenu,
          [&](HWND menu) { offline = ChooseFromMenu(menu, "Show the folder's listing"); });
    SendMessageW(dialog, WM_CONTEXTMENU,
                 reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_FIND_RESULTS)),
                 MAKELPARAM(-1, -1));
    Wait();
    EXPECT_EQ(here, (std::vector<std::string>{"Open the folder", "Show the folder's listing"}));
    EXPECT_EQ(offline, std::vector<std::string>{"Show the folder's listing"});
    const std::string expected = CatalogListing(place.Path(), kOffline, "Beach 2011",
                                                settings.options, tree.Root() + "expected.html");
    EXPECT_NE(expected.find("beach01.JPG"), std::string::npos);
    EXPECT_EQ(expected.find("notes.txt"), std::string::npos);
    EXPECT_EQ(ReadFile(settings.outputFile.GetString()), expected);
    EXPECT_EQ(services.pages, std::vector<std::string>{settings.outputFile.GetString()});
    EXPECT_EQ(services.launches.size(), 1u);
}

// ---- A large search: the window answers while it runs, and a keystroke stops it ------------

const int kLargeFolders = 1000;
const int kLargeFiles = 1000;  // in each folder: a million entries

// Asks the window from another thread whenever the search's seam asks it to, and waits for the
// answer: each question is asked while the search is under way.
class LatencyProbe {
public:
    explicit LatencyProbe(HWND window) : m_window(window) {}
    // On the search's thread: one question, answered before the search goes on.
    void Ask() {
        const auto start = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        // A guard against a test that hangs, not a measure.
        if (SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result))
            answered++;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        times.push_back(ms);
        asked++;
    }
    std::atomic<int> asked{0}, answered{0};
    std::vector<double> times;  // milliseconds, for the benchmark's eyes only

private:
    HWND m_window;
};

TEST_F(FindWindowTest, TheWindowAnswersWhileAMillionEntriesAreSearchedAndAKeystrokeStopsIt) {
    {
        CCatalog catalog;
        ASSERT_TRUE(catalog.Open(place.Path().c_str(), CCatalog::kWrite));
        CCatalogVolume volume;
        volume.name = "Large";
        volume.root = "Q:\\";
        ASSERT_TRUE(catalog.Begin(volume));
        CListingEvents& events = catalog.Events();
        events.EnterDirectory();
        CListedEntry entry;
        entry.hasTime = true;
        std::string name;
        for (int d = 0; d < kLargeFolders; d++) {
            name = "folder " + std::to_string(d);
            entry = CListedEntry();
            entry.name = name;
            entry.isDirectory = entry.entered = true;
            events.Entry(entry);
            events.EnterDirectory();
            for (int f = 0; f < kLargeFiles - 1; f++) {
                name = "file " + std::to_string(f) + ".txt";
                entry = CListedEntry();
                entry.name = name;
                entry.hasSize = true;
                entry.size = static_cast<uint64_t>(f);
                events.Entry(entry);
            }
            events.LeaveDirectory(true);
        }
        events.LeaveDirectory(true);
        CCatalogChanges changes;
        ASSERT_TRUE(catalog.Commit(changes)) << catalog.Problem().GetString();
    }
    Open();
    Choose(dialog, IDC_FIND_VOLUME, 3);
    Wait();
    LatencyProbe probe(dialog);
    const int kQuestions = 20;
    std::atomic<uint64_t> lastSeen{0};
    // The seam: between rows, a question to the window every few thousand rows, until all are
    // asked; the search goes on meanwhile only after each answer.
    // Once all are asked, the search waits for the keystroke that is to stop it.
    std::atomic<int> calls{0};
    HANDLE keystroke = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    find->Worker()->SetRowsSeam([&](uint64_t found) {
        lastSeen = found;
        if (probe.asked >= kQuestions)
            WaitForSingleObject(keystroke, 60000);
        else if (calls++ % 8 == 0)
            probe.Ask();
    });
    // Every name holds "file" or "folder": the whole volume matches "f".
    SetWindowTextW(GetDlgItem(dialog, IDC_FIND_PATTERN), L"f");
    ASSERT_TRUE(PumpUntil(dialog, [&] { return probe.asked >= kQuestions; }));
    EXPECT_EQ(probe.answered, kQuestions);
    EXPECT_TRUE(find->Busy());
    const size_t shownDuring = find->Rows().size();
    EXPECT_GT(shownDuring, 0u);
    std::sort(probe.times.begin(), probe.times.end());
    std::printf("find-window answers during the search: median %.1f ms, longest %.1f ms\n",
                probe.times[probe.times.size() / 2], probe.times.back());

    // A keystroke stops it short of the end; the next search's result is what stays.
    SetWindowTextW(GetDlgItem(dialog, IDC_FIND_PATTERN), L"no such name");
    SetEvent(keystroke);
    Wait();
    CloseHandle(keystroke);
    EXPECT_LT(lastSeen.load(), static_cast<uint64_t>(kLargeFolders * kLargeFiles));
    EXPECT_EQ(Status(), "Nothing found");
    EXPECT_TRUE(find->Rows().empty());

    // Run to its end, the search keeps the first rows and counts the others.
    find->Worker()->SetRowsSeam(nullptr);
    Search("f");
    EXPECT_EQ(Status(),
              "1,000,000 found on 1 volume; the first 200,000 are shown: narrow the search to see "
              "the others");
    EXPECT_EQ(find->Rows().size(), CSearchWorker::kMaxRows);
}

}  // namespace
