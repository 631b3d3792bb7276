/*
 * Hands out one table of SQLite entry points, built from the library linked in, so callers reach
 * SQLite only through it.
 */
#include "../CSqlite.h"

// SQLite is linked into the program: a Windows user needs nothing installed beside it.
const CSqlite* CSqlite::Get(std::string& failure) {
    // This static is built on the first call and shared by every later call, and its entries fill
    // the fields of CSqlite in order.
    static const CSqlite api = {
        sqlite3_open_v2,     sqlite3_close_v2,         sqlite3_exec,
        sqlite3_errmsg,      sqlite3_extended_errcode, sqlite3_busy_handler,
        sqlite3_sleep,       sqlite3_system_errno,     sqlite3_prepare_v2,
        sqlite3_finalize,    sqlite3_bind_int64,       sqlite3_bind_text,
        sqlite3_bind_blob,   sqlite3_bind_null,        sqlite3_step,
        sqlite3_reset,       sqlite3_column_type,      sqlite3_column_int64,
        sqlite3_column_blob, sqlite3_column_bytes,     sqlite3_last_insert_rowid,
        sqlite3_changes,     sqlite3_errstr,           sqlite3_create_function_v2,
        sqlite3_user_data,   sqlite3_value_blob,       sqlite3_value_bytes,
        sqlite3_value_int64, sqlite3_result_int,       sqlite3_progress_handler,
    };
    // Nothing can fail at run time here, so failure is always empty.
    failure.clear();
    return &api;
}
