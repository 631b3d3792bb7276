#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CString.h"

// Where each volume is mounted now, by its serial ("1A2B-3C4D" is in "D:\"), found off the
// window's thread: the window keeps answering however long a drive takes. Every drive is asked
// on a thread of its own, all at once, and has a time limit: one that has not answered by then
// (a network drive whose server has gone, a disc still spinning up) is taken as not mounted for
// now, and its thread is left to end when the system gives up on it. Nothing here ever waits for
// a drive: not Start, not Stop, not the destructor, and so not the window's closing nor the
// program's end. The lookup's threads keep what they use; a lookup that nobody wants any more
// tells nobody.
class CMountedVolumes {
public:
    // The drives there are now: "C:\", "D:\"...
    using Lister = std::function<std::vector<CString>()>;
    // The serial of the volume in one drive; false when it has none or cannot be asked.
    using Asker = std::function<bool(const CString& drive, CString& serial)>;

    // How long each drive has to answer.
    static const DWORD kLimitMs = 2000;

    // message is posted to the window of Start when its lookup has ended.
    explicit CMountedVolumes(UINT message);
    ~CMountedVolumes();
    CMountedVolumes(const CMountedVolumes&) = delete;
    CMountedVolumes& operator=(const CMountedVolumes&) = delete;

    // Starts a fresh lookup; one under way is forgotten.
    void Start(HWND window);
    // Forgets the lookup under way, if any: its end is told to nobody.
    void Stop();
    // True from Start until the window has taken what its lookup found.
    bool Busy() const { return m_pLookup != nullptr; }
    // On the message: takes what the lookup found. False when it has not ended (the message was
    // that of a lookup forgotten since): nothing changed.
    bool Take();
    // Where the volume with this serial is mounted, as the last lookup taken found it.
    bool Find(const CString& serial, CString& mountPoint) const;

    // Seams for the tests, set before Start: the drives, the question to one, the limit.
    Lister m_lister;
    Asker m_asker;
    DWORD m_nLimitMs = kLimitMs;

private:
    struct Lookup;
    struct Question;

    static DWORD WINAPI Scan(LPVOID lookup);
    static DWORD WINAPI Ask(LPVOID question);

    UINT m_nMessage;
    std::shared_ptr<Lookup> m_pLookup;         // the lookup under way, shared with its threads
    std::map<std::string, CString> m_mounted;  // serial: mount point
};
