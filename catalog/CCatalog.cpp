#include "CCatalog.h"

#include <chrono>
#include <string>

#include "CCatalogAdder.h"
#include "CCatalogSchema.h"
#include "CCatalogSearch.h"
#include "CFileSystem.h"
#include "CSqlDatabase.h"
#include "CTextFold.h"
#include "CTrigramIndex.h"
#include "CVolumeRows.h"

namespace {

const auto kDefaultWait = std::chrono::minutes(1);

// The folder of a file's path, or empty when the path names none.
CString FolderOf(const CString& path) {
    const size_t end = path.View().find_last_of(CFileSystem::kSeparator == '/' ? "/" : "\\/");
    return end == std::string_view::npos || end == 0 ? CString() : path.Left(end);
}

}  // namespace

struct CCatalog::Impl {
    CSqlDatabase database;
    bool volumesRead = false;
    std::vector<CCatalogVolume> volumes;
    std::unique_ptr<CCatalogAdder> adder;
    CCatalogVolume adding;
    CCatalogVolume before;     // the same volume listed before; its id 0 when there is none
    CString taken, displaced;  // as CCatalogChanges tells them
    std::function<bool()> waiting;
    std::function<bool()> stop;
    std::function<void(const CString&)> notice;
    // False when the names were indexed with another folding and the file is only read: every
    // name is then read and folded instead.
    bool indexUsable = true;
};

CCatalog::CCatalog() : m_impl(new Impl) {}

CCatalog::~CCatalog() {
    Close();
}

CString CCatalog::DefaultPath() {
    const CString folder = CFileSystem::DataFolder();
    return folder.IsEmpty() ? CString() : folder + "catalog.db";
}

void CCatalog::SetWaiter(std::function<bool()> waiting) {
    m_impl->waiting = std::move(waiting);
}

void CCatalog::SetStop(std::function<bool()> stop) {
    m_impl->stop = std::move(stop);
}

void CCatalog::SetNotice(std::function<void(const CString& line)> notice) {
    m_impl->notice = std::move(notice);
}

bool CCatalog::Fail(const CString& text) {
    m_problem = text;
    return false;
}

// Fails with what went wrong with the file, in words that name it; a change that failed was
// undone.
bool CCatalog::FailWithFault(bool changing) {
    const CString undone = changing ? "; the catalogue is left as it was" : "";
    const CSqlDatabase& database = m_impl->database;
    const int system = database.LastSystemError();
    const CString reason = system != 0 ? CFileSystem::ErrorText(system) : database.LastMessage();
    switch (database.LastFault()) {
        case CSqlDatabase::kFull:
            return Fail(m_path + ": the disk is full; the catalogue is left as it was");
        case CSqlDatabase::kNotADatabase:
            return Fail(m_path + " is not a catalogue of quorvel; it is left as it is");
        case CSqlDatabase::kCorrupt:
            return Fail(m_path + " is damaged (" + database.LastMessage() +
                        "); it is left as it is");
        case CSqlDatabase::kBusy:
            return Fail(m_path + " is in use by another program; try again when it has ended");
        case CSqlDatabase::kReadOnlyFile:
            return Fail(m_path + " cannot be written: it is read-only" + undone);
        case CSqlDatabase::kCannotOpen:
            return Fail(m_path + " cannot be opened: " + reason + undone);
        default:
            return Fail(m_path + ": " + reason + undone);
    }
}

bool CCatalog::Open(const CString& path, Mode mode) {
    Close();
    m_path = path;
    m_problem.Empty();
    m_bNoCatalogue = false;
    if (!(mode == kReadOnly ? OpenForReading() : OpenForWriting()) || !CheckFolding(mode)) {
        m_impl->database.Close();
        return false;
    }
    // An add appends its rows in the order of their ids and writes the names' lists at its end,
    // so a few pages kept suffice, and a disk that is full is met early; a search reads the rows
    // once, in order: a small cache is taken again and again, where a large one costs a fresh
    // page for every page read.
    m_impl->database.Execute(mode == kWrite ? "PRAGMA cache_size = -4096"
                                            : "PRAGMA cache_size = -1024");
    return true;
}

bool CCatalog::Connect(CSqlDatabase::Mode mode) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Open(m_path, mode))
        return FailWithFault();
    const auto until = std::chrono::steady_clock::now() + kDefaultWait;
    database.SetWaiter([this, until] {
        return m_impl->waiting ? m_impl->waiting() : std::chrono::steady_clock::now() < until;
    });
    if (m_impl->stop)
        database.SetStop(m_impl->stop);
    return true;
}

// A search opens the file as an add does, without making it: SQLite then undoes what an add
// that was killed left, and removes its log once the last program has closed the file. A file
// it cannot write beside (on a disc, a read-only mount, in a folder of another user) is read as
// it is.
bool CCatalog::OpenForReading() {
    // Asked by its attributes: opening it to see would fail while another program writes to it.
    if (CFileSystem::QueryPath(m_path) == CFileSystem::kQueryFailed)
        return NoCatalogue();
    int applicationId = 0, version = 0, objects = 0;
    if (!Connect(CSqlDatabase::kReadWrite))
        return false;
    if (!ReadHead(applicationId, version, objects)) {
        const CSqlDatabase::Fault fault = m_impl->database.LastFault();
        if (fault != CSqlDatabase::kReadOnlyFile && fault != CSqlDatabase::kCannotOpen)
            return FailWithFault();
        if (!Connect(CSqlDatabase::kImmutable) || !ReadHead(applicationId, version, objects))
            return FailWithFault();
    }
    if (applicationId == 0 && objects == 0 && version == 0)
        return NoCatalogue();
    return CheckVersion(applicationId, version, objects);
}

// Missing, or empty (made by an add killed before it wrote anything).
bool CCatalog::NoCatalogue() {
    m_bNoCatalogue = true;
    return Fail(m_path + ": no catalogue yet");
}

// The file and its folders are made open to the user alone: the catalogue names every disc
// the user has. A file that is there keeps the permissions it has, and SQLite gives its log
// the same.
bool CCatalog::OpenForWriting() {
    const CString folder = FolderOf(m_path);
    int error = 0;
    if (!folder.IsEmpty() && !CFileSystem::MakeDirectories(folder, error))
        return Fail(folder + " cannot be made: " + CFileSystem::ErrorText(error));
    if (!CFileSystem::MakePrivateFile(m_path, error))
        return Fail(m_path + " cannot be made: " + CFileSystem::ErrorText(error));
    if (!Connect(CSqlDatabase::kReadWrite) || !CheckFile(kWrite))
        return false;
    UseWriteAheadLog();
    // The log of a large add is cut back once it has been written into the file, rather than
    // kept at its largest beside it.
    m_impl->database.Execute("PRAGMA journal_size_limit = 0");
    return true;
}

// With the log, a search reads the catalogue as it was while an add writes, and an add killed
// at any moment leaves nothing a reader must undo. A file of the first version is made to shrink
// on its own (which copies it once) and then to keep the log; where either cannot be done now
// (the disk full, another program reading), it works on as it was and is changed another time.
void CCatalog::UseWriteAheadLog() {
    CSqlDatabase& database = m_impl->database;
    CSqlStatement statement;
    if (!statement.Prepare(database, "PRAGMA journal_mode") ||
        statement.Next() != CSqlStatement::kRow || statement.Text(0) == "wal")
        return;
    if (!statement.Prepare(database, "PRAGMA auto_vacuum") ||
        statement.Next() != CSqlStatement::kRow)
        return;
    const bool shrinks = statement.Int(0) != 0;
    statement.Finalize();
    if (!shrinks)
        database.Execute("PRAGMA auto_vacuum = INCREMENTAL; VACUUM");
    database.Execute("PRAGMA journal_mode = WAL");
}

// The pages a forgotten or replaced volume held are given back to the system; failing to is
// no failure of what was done, and the next change tries again.
void CCatalog::Shrink() {
    m_impl->database.Execute("PRAGMA incremental_vacuum");
}

CString CCatalog::Holder() const {
    // A writer holds the log's lock (the first of the shared memory's locks), or the file's
    // reserved byte when the file keeps a rollback journal.
    const CString holder = CFileSystem::LockHolder(m_path + "-shm", 120);
    return holder.IsEmpty() ? CFileSystem::LockHolder(m_path, 0x40000001) : holder;
}

bool CCatalog::StoreFailed() const {
    const CCatalogAdder* adder = m_impl->adder.get();
    return adder && adder->Failed();
}

// What the file's head says: ours and of a version we know, or empty and to be made ours. One
// statement reads all three, so that another program making the file at the same time is seen
// either before or after, never halfway.
bool CCatalog::ReadHead(int& applicationId, int& version, int& objects) {
    CSqlStatement statement;
    if (!statement.Prepare(m_impl->database,
                           "SELECT (SELECT application_id FROM pragma_application_id), "
                           "(SELECT user_version FROM pragma_user_version), "
                           "(SELECT count(*) FROM sqlite_schema)") ||
        statement.Next() != CSqlStatement::kRow)
        return false;
    applicationId = static_cast<int>(statement.Int(0));
    version = static_cast<int>(statement.Int(1));
    objects = static_cast<int>(statement.Int(2));
    return true;
}

bool CCatalog::CheckFile(Mode mode) {
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects))
        return FailWithFault();
    if (applicationId == 0 && objects == 0 && version == 0)
        return mode == kReadOnly ? NoCatalogue() : Create();
    return CheckVersion(applicationId, version, objects);
}

bool CCatalog::CheckVersion(int applicationId, int version, int objects) {
    if (applicationId != CCatalogSchema::kApplicationId)
        return Fail(m_path + " is not a catalogue of quorvel; it is left as it is");
    if (version > CCatalogSchema::kVersion)
        return Fail(m_path + " is a catalogue of a newer version of quorvel (its version " +
                    CString(std::to_string(version)) + ", this program's " +
                    CString(std::to_string(CCatalogSchema::kVersion)) + "); it is left as it is");
    // At least the volumes, their names' own index, the entries and the index of names.
    if (version < 1 || objects < 4)
        return Fail(m_path + " is damaged (its tables are missing); it is left as it is");
    return true;
}

// Another program may be making the same new file: whoever takes the lock first makes it, the
// other finds it made.
bool CCatalog::Create() {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault();
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects)) {
        FailWithFault();
        database.Execute("ROLLBACK");
        return false;
    }
    if (applicationId != 0 || objects != 0 || version != 0) {
        database.Execute("ROLLBACK");
        return CheckVersion(applicationId, version, objects);
    }
    // Set before the first table is made: pages freed later can then be given back.
    const std::string head = "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA application_id = " +
                             std::to_string(CCatalogSchema::kApplicationId) +
                             "; PRAGMA user_version = " + std::to_string(CCatalogSchema::kVersion) +
                             ";";
    if (!database.Execute(head.c_str()) || !database.Execute(CCatalogSchema::kCreate) ||
        !database.Execute("COMMIT")) {
        FailWithFault();
        database.Execute("ROLLBACK");
        return false;
    }
    return true;
}

// A file whose names were indexed with another folding is indexed again when it may be
// written; read only, it is searched without its index.
bool CCatalog::CheckFolding(Mode mode) {
    m_impl->indexUsable = true;
    std::string folding;
    if (!ReadFolding(folding))
        return FailWithFault();
    m_impl->indexUsable = folding == CTextFold::Version();
    if (mode == kReadOnly)
        return true;
    return m_impl->indexUsable ? UpgradeIndexed() : IndexAgain();
}

// The folding recorded in the file; empty for a file of version 1, which recorded none.
bool CCatalog::ReadFolding(std::string& folding) {
    folding.clear();
    CSqlStatement statement;
    if (!statement.Prepare(m_impl->database,
                           "SELECT count(*) FROM sqlite_schema WHERE name = 'properties'") ||
        statement.Next() != CSqlStatement::kRow)
        return false;
    if (statement.Int(0) == 0)
        return true;
    if (!statement.Prepare(m_impl->database, "SELECT value FROM properties WHERE key = ?1") ||
        !statement.BindText(1, CCatalogSchema::kFolding))
        return false;
    const CSqlStatement::Step step = statement.Next();
    if (step == CSqlStatement::kRow)
        folding = std::string(statement.Text(0));
    return step != CSqlStatement::kError;
}

// Every name folded again and the index made anew from them, in one transaction: the file has
// either the old index and folding or the new ones.
bool CCatalog::IndexAgain() {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault(true);
    std::string folding;
    if (!ReadFolding(folding))
        return Undo();
    if (folding == CTextFold::Version()) {  // another program did it meanwhile
        m_impl->indexUsable = true;
        return database.Execute("COMMIT") || Undo();
    }
    m_impl->volumesRead = false;
    const std::vector<CCatalogVolume> volumes = Volumes();
    if (!m_problem.IsEmpty() || !Upgrade() || !database.Execute("DELETE FROM trigrams") ||
        !database.Execute("DELETE FROM trigram_counts"))
        return Undo();
    if (!volumes.empty() && m_impl->notice)
        m_impl->notice(m_path + ": the names are indexed again for this version's folding");
    for (const CCatalogVolume& volume : volumes) {
        if (!IndexNames(volume))
            return Undo();
    }
    CSqlStatement insert;
    if (!insert.Prepare(database,
                        "INSERT OR REPLACE INTO properties (key, value) VALUES (?1, ?2)") ||
        !insert.BindText(1, CCatalogSchema::kFolding) ||
        !insert.BindText(2, CTextFold::Version()) || !insert.Run())
        return Undo();
    insert.Finalize();
    if (!database.Execute("COMMIT"))
        return Undo();
    m_impl->indexUsable = true;
    return true;
}

// The lists of a volume's names, made from its rows as an add makes them.
bool CCatalog::IndexNames(const CCatalogVolume& volume) {
    CSqlDatabase& database = m_impl->database;
    CSqlStatement rows;
    CTrigramIndex index(database);
    if (!rows.Prepare(database, "SELECT id, name FROM entries WHERE id BETWEEN ?1 AND ?2") ||
        !rows.BindInt(1, volume.firstEntry) || !rows.BindInt(2, volume.lastEntry) ||
        !index.Begin(volume.firstEntry))
        return false;
    CTextFold fold;
    std::string folded;
    CSqlStatement::Step step;
    while ((step = rows.Next()) == CSqlStatement::kRow) {
        fold.Fold(rows.Text(1), folded);
        if (!index.Add(rows.Int(0), folded))
            return false;
    }
    return step == CSqlStatement::kDone && index.End();
}

// Inside the caller's transaction: a file of an earlier version given what this one has.
bool CCatalog::Upgrade() {
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects))
        return false;
    if (version >= CCatalogSchema::kVersion)
        return true;
    const std::string head =
        "PRAGMA user_version = " + std::to_string(CCatalogSchema::kVersion) + ";";
    CSqlDatabase& database = m_impl->database;
    return database.Execute(CCatalogSchema::kCreate) &&
           (version >= 2 || database.Execute(CCatalogSchema::kUpgradeFrom1)) &&
           database.Execute(CCatalogSchema::kUpgradeFrom2) && database.Execute(head.c_str());
}

// A file of an earlier version whose index is of this folding: given what this version has,
// in one transaction, its lists kept.
bool CCatalog::UpgradeIndexed() {
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects))
        return FailWithFault();
    if (version >= CCatalogSchema::kVersion)
        return true;
    if (!m_impl->database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault(true);
    return (Upgrade() && m_impl->database.Execute("COMMIT")) || Undo();
}

void CCatalog::Close() {
    if (m_impl->adder)
        Abandon();
    m_impl->volumes.clear();
    m_impl->volumesRead = false;
    m_impl->database.Close();
}

CString CCatalog::DefaultName(const CString& root, const CVolumeIdentity& identity) {
    if (!identity.label.IsEmpty())
        return identity.label;
    // A listing made on the other host names its directory with that host's separator.
    std::string_view path = root.View();
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    const size_t last = path.find_last_of("/\\");
    const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
    // A drive's root has no name of its own: "D:".
    return CString(name.empty() || name.back() == ':' ? path : name);
}

bool CCatalog::Begin(const CCatalogVolume& volume, Naming naming) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault(true);
    m_impl->adding = volume;
    m_impl->before = CCatalogVolume();
    m_impl->taken.Empty();
    m_impl->displaced.Empty();
    // Asked again inside the transaction: another program may have changed the file.
    m_problem.Empty();
    m_impl->volumesRead = false;
    CCatalogVolume& adding = m_impl->adding;
    const CCatalogVolume* same = FindSame(volume);
    if (!m_problem.IsEmpty()) {
        database.Execute("ROLLBACK");
        return false;
    }
    int64_t oldFirst = 0, oldLast = -1, firstId = 1;
    if (same) {
        m_impl->before = *same;
        oldFirst = same->firstEntry;
        oldLast = same->lastEntry;
        if (naming == kDefaultName)
            adding.name = same->name;
    }
    if (const CCatalogVolume* rival = FindRival(adding)) {
        if (naming == kGivenName) {
            database.Execute("ROLLBACK");
            return Fail(adding.name + " is the name of another volume (" + rival->Description() +
                        ") in " + m_path + "; nothing was added");
        }
        if (naming == kDefaultName) {
            m_impl->taken = adding.name;
            adding.name = FreeName(adding.name);
        } else {
            m_impl->displaced = rival->Description();
            if (!Remove(*rival))
                return Undo();
        }
    }
    CSqlStatement statement;
    // A volume's first id names its trigram lists: an empty volume keeps its own, too.
    if (!statement.Prepare(database,
                           "SELECT max(coalesce((SELECT max(id) FROM entries), 0), "
                           "coalesce((SELECT max(first_entry) FROM volumes), 0)) + 1") ||
        statement.Next() != CSqlStatement::kRow)
        return Undo();
    firstId = statement.Int(0);
    statement.Finalize();
    m_impl->adder = std::make_unique<CCatalogAdder>(database, firstId);
    if ((same && !m_impl->adder->TakeOld(oldFirst, oldLast)) || !RemoveOld() ||
        !m_impl->adder->Prepare())
        return Undo();
    return true;
}

// The first of "NAME (2)", "NAME (3)"... that no volume has.
CString CCatalog::FreeName(const CString& wish) {
    for (uint64_t number = 2;; number++) {
        const CString name = wish + " (" + CString(std::to_string(number)) + ")";
        if (!FindVolume(name))
            return name;
    }
}

// A volume goes, its entries and their names' lists with it, inside the transaction under way:
// a forget, a replace, or an add that takes the name of another volume.
bool CCatalog::Remove(const CCatalogVolume& volume) {
    CSqlStatement statement;
    return CTrigramIndex(m_impl->database).Forget(volume.firstEntry) &&
           statement.Prepare(m_impl->database, "DELETE FROM entries WHERE id BETWEEN ?1 AND ?2") &&
           statement.BindInt(1, volume.firstEntry) && statement.BindInt(2, volume.lastEntry) &&
           statement.Run() &&
           statement.Prepare(m_impl->database, "DELETE FROM volumes WHERE id = ?1") &&
           statement.BindInt(1, volume.id) && statement.Run();
}

// The old entries go as soon as the comparison holds them, inside the same transaction: the
// new ones then take the pages the old leave, and the file grows only by what the new volume
// holds beyond the old.
bool CCatalog::RemoveOld() {
    return m_impl->before.id == 0 || Remove(m_impl->before);
}

CListingEvents& CCatalog::Events() {
    return *m_impl->adder;
}

bool CCatalog::Commit(CCatalogChanges& changes) {
    CSqlDatabase& database = m_impl->database;
    CCatalogAdder& adder = *m_impl->adder;
    const CCatalogVolume& volume = m_impl->adding;
    adder.Finish();
    if (adder.Failed())
        return Undo();
    if (m_impl->before.id != 0 && !Remove(m_impl->before))
        return Undo();
    CSqlStatement statement;
    const CVolumeIdentity& identity = volume.identity;
    if (!statement.Prepare(database,
                           "INSERT INTO volumes (name, label, serial, file_system, mount_point, "
                           "capacity, free, root, listed, note, first_entry, last_entry, "
                           "total_size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                           "?12, ?13)") ||
        !statement.BindText(1, volume.name.View()) ||
        !statement.BindText(2, identity.label.View()) ||
        !statement.BindText(3, identity.serial.View()) ||
        !statement.BindText(4, identity.fileSystem.View()) ||
        !statement.BindText(5, identity.mountPoint.View()) ||
        !(identity.hasSpace ? statement.BindInt(6, static_cast<int64_t>(identity.capacity))
                            : statement.BindNull(6)) ||
        !(identity.hasSpace ? statement.BindInt(7, static_cast<int64_t>(identity.free))
                            : statement.BindNull(7)) ||
        !statement.BindText(8, volume.root.View()) ||
        !statement.BindInt(9, volume.listed.GetTime()) ||
        !statement.BindText(10, volume.note.View()) || !statement.BindInt(11, adder.FirstId()) ||
        !statement.BindInt(12, adder.LastId()) ||
        !statement.BindInt(13, static_cast<int64_t>(adder.TotalSize())) || !statement.Run())
        return Undo();
    statement.Finalize();
    if (!database.Execute("COMMIT"))
        return Undo();
    if (m_impl->before.id != 0)
        Shrink();
    changes = CCatalogChanges();
    changes.replaced = m_impl->before.id != 0;
    changes.name = volume.name;
    changes.taken = m_impl->taken;
    changes.displaced = m_impl->displaced;
    if (const CListingComparison* comparison = adder.Comparison()) {
        const CDifferenceCounts& counts = comparison->Counts();
        changes.added = counts.added;
        changes.removed = counts.removed;
        changes.changed = counts.changed;
        changes.unchanged = counts.unchanged;
    } else {
        changes.added = adder.Entries();
    }
    m_impl->adder.reset();
    m_impl->volumesRead = false;
    return true;
}

void CCatalog::Abandon() {
    m_impl->adder.reset();
    m_impl->database.Execute("ROLLBACK");
}

// The failure told first, then the transaction undone: the rollback's own outcome would hide it.
bool CCatalog::Undo() {
    FailWithFault(true);
    m_impl->adder.reset();
    m_impl->database.Execute("ROLLBACK");
    return false;
}

const std::vector<CCatalogVolume>& CCatalog::Volumes() {
    if (m_impl->volumesRead)
        return m_impl->volumes;
    m_impl->volumes.clear();
    CSqlStatement statement;
    if (!statement.Prepare(m_impl->database,
                           "SELECT id, name, label, serial, file_system, mount_point, capacity, "
                           "free, root, listed, note, first_entry, last_entry, total_size FROM "
                           "volumes ORDER BY name")) {
        FailWithFault();
        return m_impl->volumes;
    }
    CSqlStatement::Step step;
    while ((step = statement.Next()) == CSqlStatement::kRow) {
        CCatalogVolume volume;
        volume.id = statement.Int(0);
        volume.name = CString(statement.Text(1));
        volume.identity.label = CString(statement.Text(2));
        volume.identity.serial = CString(statement.Text(3));
        volume.identity.fileSystem = CString(statement.Text(4));
        volume.identity.mountPoint = CString(statement.Text(5));
        volume.identity.hasSpace = !statement.IsNull(6);
        volume.identity.capacity = static_cast<uint64_t>(statement.Int(6));
        volume.identity.free = static_cast<uint64_t>(statement.Int(7));
        volume.root = CString(statement.Text(8));
        volume.listed = CTime(statement.Int(9));
        volume.note = CString(statement.Text(10));
        volume.firstEntry = statement.Int(11);
        volume.lastEntry = statement.Int(12);
        volume.entries = static_cast<uint64_t>(volume.lastEntry - volume.firstEntry + 1);
        volume.totalSize = static_cast<uint64_t>(statement.Int(13));
        m_impl->volumes.push_back(volume);
    }
    if (step == CSqlStatement::kError) {
        FailWithFault();
        m_impl->volumes.clear();
        return m_impl->volumes;
    }
    m_impl->volumesRead = true;
    return m_impl->volumes;
}

const CCatalogVolume* CCatalog::FindVolume(const CString& name) {
    for (const CCatalogVolume& volume : Volumes()) {
        if (volume.name == name)
            return &volume;
    }
    return nullptr;
}

const CCatalogVolume* CCatalog::FindSame(const CCatalogVolume& volume) {
    const CVolumeKey key = volume.Key();
    for (const CCatalogVolume& known : Volumes()) {
        if (known.Key() == key)
            return &known;
    }
    return nullptr;
}

// A catalogue made before volumes were told apart by their keys may hold the same volume twice,
// under two names: the one not refreshed is a rival too.
const CCatalogVolume* CCatalog::FindRival(const CCatalogVolume& volume) {
    const CCatalogVolume* same = FindSame(volume);
    const CCatalogVolume* named = FindVolume(volume.name);
    return named && named != same ? named : nullptr;
}

bool CCatalog::Rename(const CString& name, const CString& newName) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault();
    // Asked again inside the transaction: another program may have changed the file.
    m_problem.Empty();
    m_impl->volumesRead = false;
    const CCatalogVolume* volume = FindVolume(name);
    const CCatalogVolume* other = FindVolume(newName);
    if (!m_problem.IsEmpty() || !volume || (other && other != volume)) {
        database.Execute("ROLLBACK");
        if (!m_problem.IsEmpty())
            return false;
        return !volume ? Fail("no volume named " + name + " in " + m_path)
                       : Fail(newName + " is the name of another volume (" + other->Description() +
                              ") in " + m_path);
    }
    CSqlStatement statement;
    if (!statement.Prepare(database, "UPDATE volumes SET name = ?2 WHERE id = ?1") ||
        !statement.BindInt(1, volume->id) || !statement.BindText(2, newName.View()) ||
        !statement.Run())
        return Undo();
    statement.Finalize();
    if (!database.Execute("COMMIT"))
        return Undo();
    m_impl->volumesRead = false;
    return true;
}

bool CCatalog::Forget(const CString& name) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return FailWithFault();
    // Asked again inside the transaction: another program may have changed the file.
    m_impl->volumesRead = false;
    const CCatalogVolume* volume = FindVolume(name);
    if (!volume) {
        const bool failed = !m_problem.IsEmpty() && !m_impl->volumesRead;
        database.Execute("ROLLBACK");
        return failed ? false : Fail("no volume named " + name + " in " + m_path);
    }
    if (!Remove(*volume) || !database.Execute("COMMIT"))
        return Undo();
    Shrink();
    m_impl->volumesRead = false;
    return true;
}

bool CCatalog::Find(const CCatalogQuery& query, CCatalogResults& results) {
    m_bCancelled = false;
    m_problem.Empty();
    std::vector<const CCatalogVolume*> chosen;
    for (const CCatalogVolume& volume : Volumes()) {
        if (query.volume.IsEmpty() || volume.name == query.volume)
            chosen.push_back(&volume);
    }
    if (!m_problem.IsEmpty())
        return false;
    if (!query.volume.IsEmpty() && chosen.empty())
        return Fail("no volume named " + query.volume + " in " + m_path);
    // One read transaction for the whole search: one look at the file, not one a row looked up.
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN"))
        return FailWithFault();
    CCatalogSearch search(database, results, m_impl->indexUsable);
    const bool found = search.Find(query, chosen);
    m_bCancelled = !found && search.WasCancelled();
    if (!found && !m_bCancelled)
        FailWithFault();
    database.Execute("COMMIT");
    return found;
}

bool CCatalog::OnlyOn(const CString& name, CCatalogResults& results) {
    m_bCancelled = false;
    m_problem.Empty();
    const CCatalogVolume* volume = FindVolume(name);
    if (!volume)
        return m_problem.IsEmpty() ? Fail("no volume named " + name + " in " + m_path) : false;
    CCatalogSearch search(m_impl->database, results);
    if (search.OnlyOn(*volume, Volumes()))
        return true;
    m_bCancelled = search.WasCancelled();
    return m_bCancelled ? false : FailWithFault();
}

// One read transaction for the whole volume: its rows as they were at one moment.
bool CCatalog::Tell(const CCatalogVolume& volume, CListingEvents& events,
                    const std::function<bool()>& stop) {
    m_bCancelled = false;
    m_problem.Empty();
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN"))
        return FailWithFault();
    bool stopped = false;
    const bool told = CVolumeRows::Tell(database, volume.firstEntry, volume.lastEntry, events,
                                        [&] { return stopped = stop && stop(); });
    if (!told && stopped)
        m_bCancelled = true;
    else if (!told)
        FailWithFault();
    database.Execute("COMMIT");
    return told;
}
