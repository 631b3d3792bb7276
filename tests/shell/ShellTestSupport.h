#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CMainApp.h"
#include "CSystemServices.h"
#include "CWrappingEnumerator.h"
#include "TreeFixture.h"

// The test program's own profile, HKEY_CURRENT_USER\Software\Nembrant\shell_tests (the
// application key is named after the executable), emptied when made and when destroyed.
class TestProfile {
public:
    TestProfile();
    ~TestProfile();
    TestProfile(const TestProfile&) = delete;
    TestProfile& operator=(const TestProfile&) = delete;

    struct Value {
        bool present = false;
        DWORD type = REG_NONE;
        std::string data;  // the stored bytes; a text in UTF-8, its terminator included
    };

    static std::string KeyPath(const std::string& section = "");
    bool SectionExists(const std::string& section) const;
    size_t ValueCount(const std::string& section) const;
    Value Get(const std::string& section, const std::string& name) const;
    DWORD GetDword(const std::string& section, const std::string& name) const;
    // Stores the bytes as they are, of any type.
    void Put(const std::string& section, const std::string& name, DWORD type,
             const std::string& data) const;
    void PutDword(const std::string& section, const std::string& name, DWORD value) const;
    void PutString(const std::string& section, const std::string& name,
                   const std::string& text) const;

    static void Delete();
};

// Passes the system's enumeration through, pausing before each folder, so that the listing of a
// large tree is still being written while a test watches and cancels it, however fast the
// machine is.
class PacedEnumerator : public CWrappingEnumerator {
public:
    void Wrap(CDirectoryEnumerator& inner, DWORD pauseMs);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;

private:
    DWORD m_pauseMs = 0;
};

// Passes the system's enumeration through, but a folder it refuses cannot be opened, and a file
// whose details it refuses comes without its size and date: access is denied, as to a folder
// whose permissions leave the user out, or let him read its names but not look them up.
class RefusingEnumerator : public CWrappingEnumerator {
public:
    void Wrap(CDirectoryEnumerator& inner, const std::string& refused,
              const std::string& refusedDetails);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    CString Failure() override;

private:
    std::string m_refused;
    std::string m_refusedDetails;
    std::string m_directory;
    std::string m_detailsFailure;
    bool m_bRefusedLast = false;
};

// Records what the program starts, and answers with a set clock and version; with a folder
// pause, Display reads the folders through a PacedEnumerator.
class TestServices : public CSystemServices {
public:
    bool LaunchProcess(const char* commandLine) override;
    bool OpenWebPage(const char* address) override;
    void StartHelpViewer(const char* commandLine) override;
    int64_t Now() override { return now; }
    bool GetWindowsVersion(OSVERSIONINFOW& info) override;
    CDirectoryEnumerator& FolderReader(CDirectoryEnumerator& system) override;

    std::vector<std::string> launches;
    std::vector<std::string> pages;
    std::vector<std::string> helpCommands;
    bool launchSucceeds = true;
    bool pageOpens = true;
    bool versionKnown = true;
    DWORD majorVersion = 6;
    int64_t now = 1700000000;  // 2023-11-14 22:13:20 UTC
    DWORD folderPauseMs = 0;
    PacedEnumerator paced;
    std::string refusedFolder;   // with its trailing backslash
    std::string refusedDetails;  // a file's full path
    RefusingEnumerator refusing;
};

// The documents folder as the system gives it, without a trailing backslash.
std::string DocumentsFolder();
// The directory of the test program, with its trailing backslash.
std::string ProgramDirectory();

// Wine's Notepad, started by a program: its window and its process.
struct EditorWindow {
    HWND window = nullptr;
    DWORD process = 0;
};
// Waits up to a minute for the editor's window to show the file's name: the editor is another
// process that takes its time. No window when none came.
EditorWindow WaitForEditor(const std::string& name);
// Closes the editor and waits for its process to end.
void CloseEditor(const EditorWindow& editor);

// While it lives, the catalogue's default place lies in a temporary folder of its own, or in the
// folder given (made if missing): the user's local application data points there.
class CatalogPlace {
public:
    explicit CatalogPlace(const std::string& folder = "");
    ~CatalogPlace();
    CatalogPlace(const CatalogPlace&) = delete;
    CatalogPlace& operator=(const CatalogPlace&) = delete;

    // The catalogue's file, as the program finds it.
    std::string Path() const;

private:
    std::unique_ptr<TreeFixture> m_folder;
    std::wstring m_previous;
    bool m_bHadPrevious = false;
};
