#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "CString.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;
struct CSqlite;

// One connection to an SQLite database file, through SQLite's own library: Debian's libsqlite3,
// loaded when the first database is opened (POSIX), or SQLite linked into the program (Windows).
// Nothing of the engine is ours. Every call that fails keeps SQLite's code and message.
class CSqlDatabase {
public:
    // kImmutable reads a file that nothing can change while it is open, such as one on a disc,
    // without making the files SQLite otherwise keeps beside it.
    enum Mode { kReadOnly, kReadWrite, kCreate, kImmutable };
    // What went wrong, as far as a caller tells the user differently.
    enum Fault {
        kNoFault,
        kBusy,
        kFull,
        kNotADatabase,
        kCorrupt,
        kCannotOpen,
        kReadOnlyFile,
        kInterrupted,
        kOther
    };

    CSqlDatabase() = default;
    ~CSqlDatabase();
    CSqlDatabase(const CSqlDatabase&) = delete;
    CSqlDatabase& operator=(const CSqlDatabase&) = delete;

    bool Open(const CString& path, Mode mode);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // Runs statements that give no rows (several, separated by ";").
    bool Execute(const char* sql);
    // While another connection holds the lock a statement needs, waiting() is asked every
    // 50 ms whether to wait on; when it says no, the statement fails with kBusy.
    void SetWaiter(std::function<bool()> waiting);
    // Asked while a statement works, every thousand of SQLite's steps, and before and after each
    // wait for another connection's lock: once it says yes, the statement ends at once with
    // kInterrupted (a wait, with kBusy), and a transaction it changed is undone. For a worker
    // whose result nobody wants any more. Set on an open connection; an empty one takes it away.
    void SetStop(std::function<bool()> stop);
    // A test of a row's id and one text that SQL calls by name, name(id, text), giving 1 or 0:
    // rows are judged by what SQL cannot say itself, inside the statement, before their other
    // columns are read. It lives as long as the connection, or until set again; an empty one
    // takes it away.
    using Test = std::function<bool(int64_t, std::string_view)>;
    bool SetTest(const char* name, Test test);
    int64_t LastInsertId() const;
    int Changes() const;

    Fault LastFault() const { return m_fault; }
    // SQLite's message for the last failure; the library's own when it could not be loaded.
    const CString& LastMessage() const { return m_message; }
    // The system's error code (errno, GetLastError) behind the last failure of input or output;
    // 0 when there was none.
    int LastSystemError() const { return m_nSystemError; }

private:
    friend class CSqlStatement;
    bool Check(int code);
    static int Busy(void* self, int count);
    static int Progress(void* self);
    bool Stopped() const { return m_stop && m_stop(); }
    static void CallTest(sqlite3_context* context, int count, sqlite3_value** values);

    const CSqlite* m_api = nullptr;
    sqlite3* m_db = nullptr;
    Fault m_fault = kNoFault;
    CString m_message;
    int m_nSystemError = 0;
    std::function<bool()> m_waiting;
    std::function<bool()> m_stop;
    Test m_test;
};

// One prepared statement of a database: bind, step through its rows, reset, step again.
class CSqlStatement {
public:
    enum Step { kRow, kDone, kError };

    CSqlStatement() = default;
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    bool Prepare(CSqlDatabase& database, const char* sql);
    void Finalize();
    bool IsPrepared() const { return m_statement != nullptr; }

    // Parameters count from 1, as in SQL's "?1".
    bool BindInt(int index, int64_t value);
    bool BindText(int index, std::string_view text);
    bool BindBlob(int index, const void* data, size_t length);
    bool BindNull(int index);
    Step Next();
    // Ready to run again, with the same parameters unless bound anew.
    void Reset();
    // Runs a statement that gives no rows; then resets it.
    bool Run();

    // Columns count from 0. Text and blobs stay valid until the next call on the statement.
    bool IsNull(int column) const;
    int64_t Int(int column) const;
    std::string_view Text(int column) const;
    std::string_view Blob(int column) const;

private:
    CSqlDatabase* m_database = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};
