/*
 * Starts the real program as a separate process and checks it through its windows, its exit code
 * and its registry profile under HKEY_CURRENT_USER, which the fixture deletes before and after
 * each test. Windows are found by enumerating top-level windows and matching the process id from
 * CreateProcess, so each test keeps the PROCESS_INFORMATION until it has closed the program. One
 * test checks a first run: a settings key with no values while the window shows, and a
 * first-update stamp written by the time a posted WM_CLOSE ends the process. The other stores
 * settings first, passes a folder on the command line and reads the listing file the program
 * writes.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "ShellTestSupport.h"
#include "TreeFixture.h"
#include "UiScript.h"
#include "WideText.h"

namespace {

// Key below HKEY_CURRENT_USER that holds the program's profile; the tests read its "settings" and
// "Setup" subkeys.
const char kProgramKey[] = "Software\\Nembrant\\Quorvel";

// Carries the process id into FindProgramWindow through EnumWindows' LPARAM and brings the match
// back; window stays null when nothing matched.
struct ProgramWindow {
    DWORD process;
    HWND window = nullptr;
};

// Returns TRUE to pass over each window of another process, each hidden one and each whose caption
// is not exactly the program's; the caption is read into 64 chars, so a longer one is cut.
// Returning FALSE on the first match stops EnumWindows there.
BOOL CALLBACK FindProgramWindow(HWND window, LPARAM found) {
    ProgramWindow* program = reinterpret_cast<ProgramWindow*>(found);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (process != program->process || !IsWindowVisible(window) ||
        std::string(caption) != "Quorvel")
        return TRUE;
    program->window = window;
    return FALSE;
}

// values starts at 0 and the result of RegQueryInfoKeyA is not checked, so a query that fails also
// reports 0.
DWORD ValueCount(HKEY key) {
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    return values;
}

// The program itself, started beside the tests: its profile is named after Quorvel.exe. The
// program's profile in this user's registry is emptied before and after.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kProgramKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kProgramKey); }
};

TEST_F(ProgramTest, OpensWithAnEmptySettingsKeyAndStampsItsFirstExit) {
    std::string commandLine = "\"" + ProgramDirectory() + "Quorvel.exe\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // Whole seconds taken before the start: the lower bound for the stamp the program writes.
    int64_t started = std::time(nullptr);
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << commandLine;
    // The program is another process: wait up to a minute for its window.
    ProgramWindow program{process.dwProcessId};
    // 600 passes of at most 100 ms each make the minute; the wait is on the process handle, so it
    // returns at once if the process has ended.
    for (int i = 0; i < 600 && !program.window; i++) {
        EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&program));
        if (!program.window)
            WaitForSingleObject(process.hProcess, 100);
    }
    EXPECT_NE(program.window, nullptr);

    // The program must have created this key by the time its window shows, yet hold no values in
    // it; settings stays null if the open fails, so the count is read only on success.
    HKEY settings = nullptr;
    std::string settingsKey = std::string(kProgramKey) + "\\settings";
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey.c_str(), 0, KEY_READ, &settings),
              ERROR_SUCCESS);
    if (settings) {
        EXPECT_EQ(ValueCount(settings), 0u);
        RegCloseKey(settings);
    }

    // The close box.
    PostMessageA(program.window, WM_CLOSE, 0, 0);
    // A process that ignores WM_CLOSE for a minute is ended by force so it does not outlive the
    // test.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "the program did not end";
    }
    // Starts at 1 so that a failed GetExitCodeProcess reads as a failed run, not as a clean exit.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    int64_t ended = std::time(nullptr);

    // size is 4 bytes, so a value larger than a DWORD fails the read; RRF_RT_ANY lets any type
    // through so the type is checked on its own. Both time bounds are cut to 32 bits the same way
    // as the stamp.
    DWORD stamp = 0, size = sizeof(stamp), type = 0;
    std::string setupKey = std::string(kProgramKey) + "\\Setup";
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, setupKey.c_str(), "t_first_update", RRF_RT_ANY, &type,
                           &stamp, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_GE(stamp, static_cast<DWORD>(started));
    EXPECT_LE(stamp, static_cast<DWORD>(ended));
}

// Whether a window of the process shows the folder picker's instruction.
struct PickerSearch {
    DWORD process;
    bool found = false;
};

BOOL CALLBACK FindPickerText(HWND child, LPARAM data) {
    PickerSearch* search = reinterpret_cast<PickerSearch*>(data);
    if (WindowText(child) == "Choose a folder")
        search->found = true;
    return !search->found;
}

BOOL CALLBACK FindPicker(HWND window, LPARAM data) {
    PickerSearch* search = reinterpret_cast<PickerSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window))
        EnumChildWindows(window, FindPickerText, data);
    return !search->found;
}

// The folder is given as Explorer's right-click menu gives it, quoted, and ending in a backslash
// as a drive's does: the program lists it with the stored settings and opens the editor, and
// never shows the folder picker.
TEST_F(ProgramTest, FolderOnTheCommandLineIsListedWithoutThePicker) {
    // Two fixtures, so the listing file is written apart from the tree being listed.
    TreeFixture tree, scratch;
    tree.File("a.txt", 1234).File("sub\\b.txt");
    const std::string output = scratch.Path("listing.txt");
    HKEY settings = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kProgramKey) + "\\settings").c_str(), 0,
                    nullptr, 0, KEY_WRITE, nullptr, &settings, nullptr);
    const std::wstring file = Wide(output);
    // The byte size counts the terminating wide character, which REG_SZ data carries.
    RegSetValueExW(settings, L"filename", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    const DWORD one = 1;
    // Format 1 is the value the settings dialog shows as the tree view; 4 is the byte size of the
    // DWORD.
    RegSetValueExW(settings, L"format", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(settings);

    // The folder argument is quoted; for a root ending in a backslash, the common argv rules read
    // that backslash as escaping the closing quote, which is the form this test sends.
    std::wstring commandLine =
        Wide("\"" + ProgramDirectory() + "Quorvel.exe\" \"" + tree.Root() + "\"");
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    EditorWindow editor = WaitForEditor("listing.txt");
    // The picker is looked for while the program is still running, once the editor has shown the
    // listing.
    PickerSearch picker{process.dwProcessId};
    EnumWindows(FindPicker, reinterpret_cast<LPARAM>(&picker));
    if (editor.window)
        CloseEditor(editor);
    // The program window is looked up again because the waiting loop of the first test is not used
    // here.
    ProgramWindow program{process.dwProcessId};
    EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&program));
    PostMessageA(program.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "the program did not end";
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    // Results are checked only after the process has ended and its handles are closed, so a failed
    // expectation cannot leave the program running.
    EXPECT_NE(editor.window, nullptr) << "no editor";
    EXPECT_FALSE(picker.found);
    const std::string listing = ReadFile(output);
    // The root on a line of its own, followed directly by a.txt with the tree prefix, as format 1
    // lays the listing out.
    EXPECT_NE(listing.find("\r\n" + tree.Root() + "\r\n|   a.txt\r\n"), std::string::npos)
        << listing;
}

}  // namespace
