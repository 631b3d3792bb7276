#pragma once

#include <sqlite3.h>

#include <string>

// The calls of SQLite's library that CSqlDatabase makes, as one table: each platform's half fills
// it in its own way, POSIX by loading Debian's libsqlite3 when it is first asked for, Windows
// with the library linked into the program.
struct CSqlite {
    decltype(&sqlite3_open_v2) open;
    decltype(&sqlite3_close_v2) close;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_extended_errcode) extendedErrcode;
    decltype(&sqlite3_busy_handler) busyHandler;
    decltype(&sqlite3_sleep) sleep;
    decltype(&sqlite3_system_errno) systemErrno;
    decltype(&sqlite3_prepare_v2) prepare;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_bind_int64) bindInt64;
    decltype(&sqlite3_bind_text) bindText;
    decltype(&sqlite3_bind_blob) bindBlob;
    decltype(&sqlite3_bind_null) bindNull;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_column_type) columnType;
    decltype(&sqlite3_column_int64) columnInt64;
    decltype(&sqlite3_column_blob) columnBlob;
    decltype(&sqlite3_column_bytes) columnBytes;
    decltype(&sqlite3_last_insert_rowid) lastInsertRowid;
    decltype(&sqlite3_changes) changes;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_create_function_v2) createFunction;
    decltype(&sqlite3_user_data) userData;
    decltype(&sqlite3_value_blob) valueBlob;
    decltype(&sqlite3_value_bytes) valueBytes;
    decltype(&sqlite3_value_int64) valueInt64;
    decltype(&sqlite3_result_int) resultInt;
    decltype(&sqlite3_progress_handler) progressHandler;

    // The library, loaded once for the whole process; null with failure saying why.
    static const CSqlite* Get(std::string& failure);
};
