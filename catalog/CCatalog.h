#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CFileChecksum.h"
#include "CListingEvents.h"
#include "CSqlDatabase.h"
#include "CString.h"
#include "CTime.h"
#include "CVolumeIdentity.h"
#include "CVolumeKey.h"

// One volume as the catalogue holds it: a drive, disc or share listed once, its entries kept.
struct CCatalogVolume {
    int64_t id = 0;
    CString name;              // unique in the catalogue; what the user calls it
    CVolumeIdentity identity;  // label, serial or UUID, file system, capacity and free space then
    CString root;              // the directory listed, ending in its separator, as it was then
    CTime listed;              // when it was listed
    CString note;
    uint64_t entries = 0;                    // files and directories
    uint64_t totalSize = 0;                  // the sum of the files' sizes
    int64_t firstEntry = 0, lastEntry = -1;  // the ids of its entries' rows

    // What the volume is, whatever it is called: two volumes are the same when their keys are.
    CVolumeKey Key() const { return CVolumeKey(identity, root); }
    // What tells it apart, for people: "root /media/disc/, serial 1A2B-3C4D".
    CString Description() const { return CVolumeKey::Describe(identity, root); }
};

// What a search asks for. The pattern is a glob on the whole name when it holds "*", "?" or "[",
// else a substring of the name; both compare names as CTextFold folds them (case, composed and
// decomposed forms, and accents unless matchAccents, ignored). The filters narrow it.
struct CCatalogQuery {
    enum Type { kAnyType, kFilesOnly, kDirectoriesOnly };

    CString pattern;
    bool matchAccents = false;
    bool hasMinSize = false, hasMaxSize = false;  // files only: directories have no size
    uint64_t minSize = 0, maxSize = 0;
    bool hasNewer = false, hasOlder = false;  // modified at or after newer, before older
    CTime newer, older;
    CString volume;  // empty for every volume
    Type type = kAnyType;
};

// One entry found.
struct CCatalogResult {
    int64_t entryId = 0;
    const CCatalogVolume* volume = nullptr;  // valid while the catalogue is open
    // The path inside the volume, relative to its listed root, with the host's separator; a
    // directory's ends in it.
    CString path;
    bool isDirectory = false;
    bool isLink = false;
    bool hasSize = false;
    uint64_t size = 0;
    bool hasTime = false;
    CTime modified;
    CFileChecksum checksum;
    // Where it is now when its volume is mounted (found by its serial or UUID); else empty.
    CString nowAt;
};

// Takes the results of a search one by one as they are found, in the order of the volumes and,
// inside each, of the listing. Cancelled is asked between rows, often enough that a search of a
// million entries stops within milliseconds; a cancelled search returns false with Cancelled().
class CCatalogResults {
public:
    virtual ~CCatalogResults() = default;
    virtual void Found(const CCatalogResult& result) = 0;
    virtual bool Cancelled() { return false; }
    // Where the volume with this serial or UUID is mounted now, for the results' nowAt: by
    // default the system is asked, once a volume searched.
    virtual bool FindMounted(const CString& serial, CString& mountPoint) {
        return CVolumeIdentity::FindMounted(serial, mountPoint);
    }
};

// What adding a volume changed, counted as a comparison counts; the first time all is added.
struct CCatalogChanges {
    bool replaced = false;  // the volume was there before
    CString name;           // the name it has now
    CString taken;          // the name it would have had, when another volume has it
    CString displaced;      // the other volume that had the name given, replaced: its Description
    uint64_t added = 0, removed = 0, changed = 0, unchanged = 0;
};

// A catalogue of listed volumes in one SQLite file: each volume's entries as folders linked to
// their parents, their names in a trigram index for searching. Every change is one transaction,
// so an add that is interrupted, killed or finds the disk full leaves the file as it was.
//
// One object serves one thread; another thread (a search window's worker) opens its own. Every
// operation that can fail returns false with Problem(), a sentence naming the file:
// "catalog.db is not a catalogue of quorvel".
class CCatalog {
public:
    enum Mode {
        kReadOnly,  // searching: works on a read-only medium
        kWrite      // adding and forgetting: made with its folder when missing
    };

    CCatalog();
    ~CCatalog();

    // The default file: $XDG_DATA_HOME/quorvel/catalog.db (else ~/.local/share/quorvel) on
    // POSIX, %LOCALAPPDATA%\Nembrant\Quorvel\catalog.db on Windows.
    static CString DefaultPath();

    // False with Problem() when the file is missing or empty (read-only), not a catalogue,
    // damaged, of a newer version, or cannot be opened; such a file is left untouched. A file
    // opened for writing is made when missing or empty, open to the user alone.
    bool Open(const CString& path, Mode mode);
    void Close();
    // While another program writes to the file, waiting() is asked every 50 ms whether to wait
    // on (the command line tells the user once, and stops at Ctrl-C); without it, a minute.
    void SetWaiter(std::function<bool()> waiting);
    // Asked often while the file is read or written, and while it waits for another program:
    // once it says yes, the operation under way ends about at once and fails, a change undone
    // (a window's worker whose window has closed). Set before Open.
    void SetStop(std::function<bool()> stop);
    // Told a line for the user, naming the file, when opening does long work of its own: the
    // names indexed again for another folding.
    void SetNotice(std::function<void(const CString& line)> notice);
    const CString& Path() const { return m_path; }
    const CString& Problem() const { return m_problem; }
    // True when the last failure was a search cancelled through CCatalogResults::Cancelled.
    bool WasCancelled() const { return m_bCancelled; }
    // True when Open failed for reading as no volume has been added yet: the file is missing
    // or empty. Problem() says "catalog.db: no catalogue yet".
    bool NoCatalogueYet() const { return m_bNoCatalogue; }
    // While waiting: what holds the file for writing ("quorvel --add /media/cdrom (process
    // 1234)"), as far as the system tells; else empty.
    CString Holder() const;

    // How an add names its volume.
    enum Naming {
        // volume.name is only a wish (DefaultName): a volume listed before keeps the name it has;
        // a new one whose wish another volume has gets the first free "NAME (2)", "NAME (3)"...
        kDefaultName,
        // The user's own name: refused when another volume has it.
        kGivenName,
        // The user's own name: another volume that has it is replaced, entries and all.
        kReplaceName
    };

    // The name a volume has unless the user gives one: the file system's label, else the last
    // name of the root, whichever separator it uses, else the root itself ("D:", "/").
    static CString DefaultName(const CString& root, const CVolumeIdentity& identity);

    // Adding one volume: Begin, then the events of one walk or one listing read back (the root's
    // EnterDirectory first), then Commit, which replaces the same volume (by its Key, never by
    // its name) with the new one in one transaction and counts the changes; or Abandon (a walk
    // cancelled), which leaves the catalogue as it was. Begin waits while another program adds
    // to the same file, and names the volume as naming says.
    bool Begin(const CCatalogVolume& volume, Naming naming = kDefaultName);
    CListingEvents& Events();
    // True once a row of the volume being added could not be stored (the disk full, an error
    // of input or output): the walk is best stopped, and Commit then fails saying why. Safe to
    // ask from any thread while the events come.
    bool StoreFailed() const;
    bool Commit(CCatalogChanges& changes);
    void Abandon();

    // Every volume, in the order of their names.
    const std::vector<CCatalogVolume>& Volumes();
    // The volume of that name; null when there is none.
    const CCatalogVolume* FindVolume(const CString& name);
    // The volume that is the same as this one, whatever their names; null when there is none.
    const CCatalogVolume* FindSame(const CCatalogVolume& volume);
    // Another volume that has this one's name; null when the name is free or the same volume's.
    const CCatalogVolume* FindRival(const CCatalogVolume& volume);
    // Gives the volume name a new name; false when there is none of that name, or another
    // volume has the new one.
    bool Rename(const CString& name, const CString& newName);
    // Removes the volume and its entries; false when there is none of that name or it fails.
    bool Forget(const CString& name);
    // Searches every volume (or the one named); false when it failed or was cancelled.
    bool Find(const CCatalogQuery& query, CCatalogResults& results);
    // The files of the volume that no other volume holds: the same checksum where both have
    // one, else the same name and size.
    bool OnlyOn(const CString& name, CCatalogResults& results);
    // Tells the entries of the volume as the events of the walk that stored them (the root's
    // EnterDirectory first), so that the writers and the comparison take a volume that is not
    // here as they take a listing read back; stop is asked between entries. False with Problem()
    // when they could not be read, or with WasCancelled() when stop said so.
    bool Tell(const CCatalogVolume& volume, CListingEvents& events,
              const std::function<bool()>& stop = nullptr);

private:
    struct Impl;

    bool Fail(const CString& text);
    bool FailWithFault(bool changing = false);
    bool Undo();
    bool RemoveOld();
    bool ReadHead(int& applicationId, int& version, int& objects);
    bool Connect(CSqlDatabase::Mode mode);
    bool OpenForReading();
    bool OpenForWriting();
    bool NoCatalogue();
    void UseWriteAheadLog();
    void Shrink();
    bool CheckFile(Mode mode);
    bool CheckVersion(int applicationId, int version, int objects);
    bool Create();
    bool Remove(const CCatalogVolume& volume);
    CString FreeName(const CString& wish);
    bool UpgradeIndexed();
    bool CheckFolding(Mode mode);
    bool ReadFolding(std::string& folding);
    bool IndexAgain();
    bool IndexNames(const CCatalogVolume& volume);
    bool Upgrade();

    std::unique_ptr<Impl> m_impl;
    CString m_path;
    CString m_problem;
    bool m_bCancelled = false;
    bool m_bNoCatalogue = false;
};
