#include "CCatalog.h"

#include <chrono>
#include <string>

#include "CCatalogAdder.h"
#include "CCatalogSchema.h"
#include "CCatalogSearch.h"
#include "CFileSystem.h"
#include "CSqlDatabase.h"
#include "CTextFold.h"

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
    bool empty = false;  // a read-only file that holds no catalogue yet
    bool volumesRead = false;
    std::vector<CCatalogVolume> volumes;
    std::unique_ptr<CCatalogAdder> adder;
    CCatalogVolume adding;
    int64_t replacing = 0;  // the id of the volume of the same name, or 0
    std::function<bool()> waiting;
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

void CCatalog::SetNotice(std::function<void(const CString& line)> notice) {
    m_impl->notice = std::move(notice);
}

bool CCatalog::Fail(const CString& text) {
    m_problem = text;
    return false;
}

// What went wrong with the file, in words that name it; a change that failed was undone.
bool CCatalog::Failed(bool changing) {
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
    m_impl->empty = false;
    // Asked by its attributes: opening it to see would fail while another program writes to it.
    if (mode == kReadOnly && CFileSystem::QueryPath(path) == CFileSystem::kQueryFailed)
        return Fail("no catalogue at " + path + ": no volume has been added to it");
    const CString folder = FolderOf(path);
    int error = 0;
    if (mode == kWrite && !folder.IsEmpty() && !CFileSystem::MakeDirectories(folder, error))
        return Fail(folder + " cannot be made: " + CFileSystem::ErrorText(error));
    CSqlDatabase& database = m_impl->database;
    if (!database.Open(path, mode == kWrite ? CSqlDatabase::kCreate : CSqlDatabase::kReadOnly))
        return Failed();
    const auto until = std::chrono::steady_clock::now() + kDefaultWait;
    database.SetWaiter([this, until] {
        return m_impl->waiting ? m_impl->waiting() : std::chrono::steady_clock::now() < until;
    });
    if (!CheckFile(mode) || !CheckFolding(mode)) {
        database.Close();
        return false;
    }
    // Enough pages kept that adding a large volume rarely writes one twice, well within the
    // memory an add may take.
    database.Execute("PRAGMA cache_size = -16384");
    return true;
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
        return Failed();
    if (applicationId == 0 && objects == 0 && version == 0) {
        if (mode == kReadOnly) {
            m_impl->empty = true;
            return true;
        }
        return Create();
    }
    return CheckVersion(applicationId, version, objects);
}

bool CCatalog::CheckVersion(int applicationId, int version, int objects) {
    if (applicationId != CCatalogSchema::kApplicationId)
        return Fail(m_path + " is not a catalogue of quorvel; it is left as it is");
    if (version > CCatalogSchema::kVersion)
        return Fail(m_path + " is a catalogue of a newer version of quorvel (its version " +
                    CString(std::to_string(version)) + ", this program's " +
                    CString(std::to_string(CCatalogSchema::kVersion)) + "); it is left as it is");
    // The three tables, and the index's own five.
    if (version < 1 || objects < 8)
        return Fail(m_path + " is damaged (its tables are missing); it is left as it is");
    return true;
}

// Another program may be making the same new file: whoever takes the lock first makes it, the
// other finds it made.
bool CCatalog::Create() {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return Failed();
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects)) {
        Failed();
        database.Execute("ROLLBACK");
        return false;
    }
    if (applicationId != 0 || objects != 0 || version != 0) {
        database.Execute("ROLLBACK");
        return CheckVersion(applicationId, version, objects);
    }
    const std::string head =
        "PRAGMA application_id = " + std::to_string(CCatalogSchema::kApplicationId) +
        "; PRAGMA user_version = " + std::to_string(CCatalogSchema::kVersion) + ";";
    if (!database.Execute(head.c_str()) || !database.Execute(CCatalogSchema::kCreate) ||
        !database.Execute("COMMIT")) {
        Failed();
        database.Execute("ROLLBACK");
        return false;
    }
    return true;
}

// A file whose names were indexed with another folding is indexed again when it may be
// written; read only, it is searched without its index.
bool CCatalog::CheckFolding(Mode mode) {
    m_impl->indexUsable = true;
    if (m_impl->empty)
        return true;
    std::string folding;
    if (!ReadFolding(folding))
        return Failed();
    m_impl->indexUsable = folding == CTextFold::Version();
    return m_impl->indexUsable || mode == kReadOnly || IndexAgain();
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
        return Failed(true);
    std::string folding;
    CSqlStatement rows, insert;
    if (!ReadFolding(folding))
        return Undo();
    if (folding == CTextFold::Version()) {  // another program did it meanwhile
        m_impl->indexUsable = true;
        return database.Execute("COMMIT") || Undo();
    }
    if (!Upgrade() || !rows.Prepare(database, "SELECT id, name FROM entries ORDER BY id"))
        return Undo();
    CSqlStatement::Step step = rows.Next();
    if (step == CSqlStatement::kRow && m_impl->notice)
        m_impl->notice(m_path + ": the names are indexed again for this version's folding");
    if (!database.Execute("INSERT INTO names (names) VALUES ('delete-all')") ||
        !insert.Prepare(database, "INSERT INTO names (rowid, name) VALUES (?1, ?2)"))
        return Undo();
    CTextFold fold;
    std::string folded;
    for (; step == CSqlStatement::kRow; step = rows.Next()) {
        fold.Fold(rows.Text(1), folded);
        if (!insert.BindInt(1, rows.Int(0)) || !insert.BindText(2, folded) || !insert.Run())
            return Undo();
    }
    rows.Finalize();
    insert.Finalize();
    if (step == CSqlStatement::kError ||
        !insert.Prepare(database,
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

// Inside the caller's transaction: a file of an earlier version given what this one has.
bool CCatalog::Upgrade() {
    int applicationId = 0, version = 0, objects = 0;
    if (!ReadHead(applicationId, version, objects))
        return false;
    if (version >= CCatalogSchema::kVersion)
        return true;
    const std::string head =
        "PRAGMA user_version = " + std::to_string(CCatalogSchema::kVersion) + ";";
    return m_impl->database.Execute(CCatalogSchema::kUpgradeFrom1) &&
           m_impl->database.Execute(head.c_str());
}

void CCatalog::Close() {
    if (m_impl->adder)
        Abandon();
    m_impl->volumes.clear();
    m_impl->volumesRead = false;
    m_impl->database.Close();
}

bool CCatalog::Begin(const CCatalogVolume& volume) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return Failed(true);
    m_impl->adding = volume;
    m_impl->replacing = 0;
    CSqlStatement statement;
    int64_t oldFirst = 0, oldLast = -1, firstId = 1;
    if (!statement.Prepare(database,
                           "SELECT id, first_entry, last_entry FROM volumes WHERE name = ?1") ||
        !statement.BindText(1, volume.name.View()))
        return Undo();
    CSqlStatement::Step step = statement.Next();
    if (step == CSqlStatement::kRow) {
        m_impl->replacing = statement.Int(0);
        oldFirst = statement.Int(1);
        oldLast = statement.Int(2);
    }
    if (step == CSqlStatement::kError ||
        !statement.Prepare(database, "SELECT coalesce(max(id), 0) + 1 FROM entries") ||
        statement.Next() != CSqlStatement::kRow)
        return Undo();
    firstId = statement.Int(0);
    statement.Finalize();
    m_impl->adder = std::make_unique<CCatalogAdder>(database, firstId);
    if ((m_impl->replacing != 0 && !m_impl->adder->TakeOld(oldFirst, oldLast, true)) ||
        !m_impl->adder->Prepare())
        return Undo();
    return true;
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
    CSqlStatement statement;
    if (m_impl->replacing != 0) {
        if (!statement.Prepare(database,
                               "DELETE FROM entries WHERE id BETWEEN (SELECT first_entry FROM "
                               "volumes WHERE id = ?1) AND (SELECT last_entry FROM volumes "
                               "WHERE id = ?1)") ||
            !statement.BindInt(1, m_impl->replacing) || !statement.Run() ||
            !statement.Prepare(database, "DELETE FROM volumes WHERE id = ?1") ||
            !statement.BindInt(1, m_impl->replacing) || !statement.Run())
            return Undo();
    }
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
    changes = CCatalogChanges();
    changes.replaced = m_impl->replacing != 0;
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
    Failed(true);
    m_impl->adder.reset();
    m_impl->database.Execute("ROLLBACK");
    return false;
}

const std::vector<CCatalogVolume>& CCatalog::Volumes() {
    if (m_impl->volumesRead || m_impl->empty)
        return m_impl->volumes;
    m_impl->volumes.clear();
    CSqlStatement statement;
    if (!statement.Prepare(m_impl->database,
                           "SELECT id, name, label, serial, file_system, mount_point, capacity, "
                           "free, root, listed, note, first_entry, last_entry, total_size FROM "
                           "volumes ORDER BY name")) {
        Failed();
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
        Failed();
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

bool CCatalog::Forget(const CString& name) {
    CSqlDatabase& database = m_impl->database;
    if (!database.Execute("BEGIN IMMEDIATE"))
        return Failed();
    // Asked again inside the transaction: another program may have changed the file.
    m_impl->volumesRead = false;
    const CCatalogVolume* volume = FindVolume(name);
    if (!volume) {
        const bool failed = !m_problem.IsEmpty() && !m_impl->volumesRead;
        database.Execute("ROLLBACK");
        return failed ? false : Fail("no volume named " + name + " in " + m_path);
    }
    CCatalogAdder names(database, 0);
    CSqlStatement statement;
    if (!names.TakeOld(volume->firstEntry, volume->lastEntry, false) ||
        !statement.Prepare(database, "DELETE FROM entries WHERE id BETWEEN ?1 AND ?2") ||
        !statement.BindInt(1, volume->firstEntry) || !statement.BindInt(2, volume->lastEntry) ||
        !statement.Run() || !statement.Prepare(database, "DELETE FROM volumes WHERE id = ?1") ||
        !statement.BindInt(1, volume->id) || !statement.Run())
        return Undo();
    statement.Finalize();
    if (!database.Execute("COMMIT"))
        return Undo();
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
    CCatalogSearch search(m_impl->database, results, m_impl->indexUsable);
    if (search.Find(query, chosen))
        return true;
    m_bCancelled = search.WasCancelled();
    return m_bCancelled ? false : Failed();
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
    return m_bCancelled ? false : Failed();
}
