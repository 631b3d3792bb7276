/*
 * Wraps one SQLite connection and its prepared statements around the CSqlite call table. Open
 * fetches that table and opens the file. Every call's return code then passes through Check, which
 * turns it into a Fault and keeps SQLite's message and system error. A statement makes its calls
 * through its database's table and Check, so a statement's failure shows up in its database's
 * LastFault. The busy, progress and test callbacks get this connection as their user data, so Open
 * must come before SetWaiter, SetStop and SetTest.
 */
#include "CSqlDatabase.h"

#include <string>

#include "CSqlite.h"

namespace {

// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT, 517, masks
// to 5, SQLITE_BUSY, and so gives kBusy.
CSqlDatabase::Fault FaultOf(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return CSqlDatabase::kNoFault;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return CSqlDatabase::kBusy;
        case SQLITE_FULL:
            return CSqlDatabase::kFull;
        case SQLITE_NOTADB:
            return CSqlDatabase::kNotADatabase;
        case SQLITE_CORRUPT:
            return CSqlDatabase::kCorrupt;
        case SQLITE_CANTOPEN:
            return CSqlDatabase::kCannotOpen;
        case SQLITE_READONLY:
            return CSqlDatabase::kReadOnlyFile;
        case SQLITE_INTERRUPT:
            return CSqlDatabase::kInterrupted;
        default:
            return CSqlDatabase::kOther;
    }
}

// The file as a URI, as SQLite reads it: the characters a URI gives a meaning of its own escaped.
std::string UriOf(const CString& path, const char* query) {
    // Only '%', '?' and '#' are escaped, as two lowercase hex digits: a path "a?b" becomes
    // "file:a%3fb?immutable=1".
    std::string uri = "file:";
    for (const char c : path.View()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789abcdef";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else
            uri += c;
    }
    return uri + "?" + query;
}

}  // namespace

CSqlDatabase::~CSqlDatabase() {
    Close();
}

bool CSqlDatabase::Open(const CString& path, Mode mode) {
    Close();
    std::string failure;
    // When the library cannot be loaded, m_api stays null and the loader's reason becomes the
    // message.
    m_api = CSqlite::Get(failure);
    if (!m_api) {
        m_fault = kCannotOpen;
        m_message = CString(failure);
        return false;
    }
    const bool readOnly = mode == kReadOnly || mode == kImmutable;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == kCreate)
        flags |= SQLITE_OPEN_CREATE;
    // Each connection serves one thread at a time; SQLite's own locks are not needed for that.
    flags |= SQLITE_OPEN_NOMUTEX;
    std::string name = path.GetString();
    if (mode == kImmutable) {
        flags |= SQLITE_OPEN_URI;
        // immutable=1 is a URI parameter, so SQLITE_OPEN_URI is needed for SQLite to read it from
        // the name.
        name = UriOf(path, "immutable=1");
    }
    const int code = m_api->open(name.c_str(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        m_fault = FaultOf(code);
        // A failed open may still give a handle, whose message is more specific than the code's
        // generic text; Close then releases that handle.
        m_message = m_db ? CString(m_api->errmsg(m_db)) : CString(m_api->errstr(code));
        Close();
        return false;
    }
    return true;
}

void CSqlDatabase::Close() {
    // The table is kept after closing, so a later Check or Open still has it.
    if (m_db)
        m_api->close(m_db);
    m_db = nullptr;
}

// A success resets only the fault; the message and system error stay those of the last failure.
bool CSqlDatabase::Check(int code) {
    m_fault = FaultOf(code);
    if (m_fault == kNoFault)
        return true;
    m_message = CString(m_db ? m_api->errmsg(m_db) : m_api->errstr(code));
    m_nSystemError = m_db ? m_api->systemErrno(m_db) : 0;
    return false;
}

bool CSqlDatabase::Execute(const char* sql) {
    return Check(m_api->exec(m_db, sql, nullptr, nullptr, nullptr));
}

void CSqlDatabase::SetWaiter(std::function<bool()> waiting) {
    m_waiting = std::move(waiting);
    // The handler is set only when waiting is not empty; otherwise SQLite's handler is removed and
    // a locked database fails at once.
    m_api->busyHandler(m_db, m_waiting ? Busy : nullptr, this);
}

// Returning 0 makes SQLite give up with SQLITE_BUSY, and 1 makes it try again. The stop test runs
// before and after the 50 ms sleep. SQLite's count of tries is not used.
int CSqlDatabase::Busy(void* self, int) {
    CSqlDatabase* database = static_cast<CSqlDatabase*>(self);
    if (database->Stopped())
        return 0;
    database->m_api->sleep(50);
    return !database->Stopped() && database->m_waiting() ? 1 : 0;
}

void CSqlDatabase::SetStop(std::function<bool()> stop) {
    m_stop = std::move(stop);
    // A thousand steps are a few microseconds' work: a statement stops about at once.
    m_api->progressHandler(m_db, m_stop ? 1000 : 0, m_stop ? Progress : nullptr, this);
}

int CSqlDatabase::Progress(void* self) {
    // A nonzero answer interrupts the statement, which then fails with SQLITE_INTERRUPT, that is
    // kInterrupted.
    return static_cast<CSqlDatabase*>(self)->Stopped() ? 1 : 0;
}

// Registered with two arguments. An empty test passes no function, which removes the SQL function
// of that name.
bool CSqlDatabase::SetTest(const char* name, Test test) {
    m_test = std::move(test);
    // Not deterministic: a test may follow the rows as they come.
    return Check(m_api->createFunction(m_db, name, 2, SQLITE_UTF8, this,
                                       m_test ? CallTest : nullptr, nullptr, nullptr, nullptr));
}

void CSqlDatabase::CallTest(sqlite3_context* context, int, sqlite3_value** values) {
    // The user data is this connection, whose library table gives the calls to read it with;
    // the table is the same for every connection of the process.
    std::string failure;
    static const CSqlite* api = CSqlite::Get(failure);
    const CSqlDatabase* self = static_cast<const CSqlDatabase*>(api->userData(context));
    const int64_t id = api->valueInt64(values[0]);
    // The text is read as a blob, so its bytes come unchanged with their length. A NULL argument
    // gives no data and so an empty view.
    const void* data = api->valueBlob(values[1]);
    const int length = api->valueBytes(values[1]);
    const std::string_view text =
        data ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(length))
             : std::string_view();
    api->resultInt(context, self->m_test(id, text) ? 1 : 0);
}

int64_t CSqlDatabase::LastInsertId() const {
    return m_api->lastInsertRowid(m_db);
}

int CSqlDatabase::Changes() const {
    return m_api->changes(m_db);
}

CSqlStatement::~CSqlStatement() {
    Finalize();
}

// Any earlier statement is finalized first. Length -1 reads sql up to its terminating zero, and
// only the first statement in it is compiled, since the tail is not asked for.
bool CSqlStatement::Prepare(CSqlDatabase& database, const char* sql) {
    Finalize();
    m_database = &database;
    return database.Check(database.m_api->prepare(database.m_db, sql, -1, &m_statement, nullptr));
}

void CSqlStatement::Finalize() {
    if (m_statement)
        m_database->m_api->finalize(m_statement);
    m_statement = nullptr;
}

bool CSqlStatement::BindInt(int index, int64_t value) {
    return m_database->Check(m_database->m_api->bindInt64(m_statement, index, value));
}

bool CSqlStatement::BindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so text need not outlive the call.
    return m_database->Check(m_database->m_api->bindText(
        m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

bool CSqlStatement::BindBlob(int index, const void* data, size_t length) {
    return m_database->Check(m_database->m_api->bindBlob(
        m_statement, index, data, static_cast<int>(length), SQLITE_TRANSIENT));
}

bool CSqlStatement::BindNull(int index) {
    return m_database->Check(m_database->m_api->bindNull(m_statement, index));
}

CSqlStatement::Step CSqlStatement::Next() {
    const int code = m_database->m_api->step(m_statement);
    if (code == SQLITE_ROW)
        return kRow;
    if (code == SQLITE_DONE)
        return kDone;
    m_database->Check(code);
    // The statement's own error is kept; a reset must not report it again as a new one.
    m_database->m_api->reset(m_statement);
    return kError;
}

void CSqlStatement::Reset() {
    m_database->m_api->reset(m_statement);
}

// Only one step is made: a row counts as success, just as SQLITE_DONE does.
bool CSqlStatement::Run() {
    const Step step = Next();
    Reset();
    return step != kError;
}

bool CSqlStatement::IsNull(int column) const {
    return m_database->m_api->columnType(m_statement, column) == SQLITE_NULL;
}

int64_t CSqlStatement::Int(int column) const {
    return m_database->m_api->columnInt64(m_statement, column);
}

// Read as a blob, so no text conversion happens and embedded zero bytes are kept.
std::string_view CSqlStatement::Text(int column) const {
    return Blob(column);
}

std::string_view CSqlStatement::Blob(int column) const {
    // The data is fetched before its length, so the length is that of the form the data was
    // returned in.
    const void* data = m_database->m_api->columnBlob(m_statement, column);
    const int length = m_database->m_api->columnBytes(m_statement, column);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(length))
                : std::string_view();
}
