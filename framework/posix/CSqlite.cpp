/*
 * Resolves the SQLite functions the catalogue calls from libsqlite3 at run time, into one table of
 * function pointers that Get builds on its first call and shares with every later caller. When the
 * library cannot be loaded or lacks a function, no table is handed out and the reason is given
 * instead; only the first missing name is reported.
 */
#include "../CSqlite.h"

#include <dlfcn.h>

#include <mutex>

// libsqlite3 is loaded when a catalogue is first opened, not when the program starts: a listing
// never touches it and must not pay the loader's work on it. The package still depends on it.
namespace {

const char kLibrary[] = "libsqlite3.so.0";

struct CLoaded {
    CSqlite api{};
    std::string failure;
    bool usable = false;

    template <class Function>
    void Find(void* library, Function& function, const char* name) {
        // A name the library does not export leaves a null pointer in the table, so only usable
        // tells whether the table may be called.
        function = reinterpret_cast<Function>(dlsym(library, name));
        if (!function && failure.empty())
            failure = std::string(kLibrary) + " lacks " + name;
    }

    CLoaded() {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* error = dlerror();
            // dlerror may have nothing to report; the library's name then stands as the reason.
            failure = error ? error : kLibrary;
            return;
        }
        Find(library, api.open, "sqlite3_open_v2");
        Find(library, api.close, "sqlite3_close_v2");
        Find(library, api.exec, "sqlite3_exec");
        Find(library, api.errmsg, "sqlite3_errmsg");
        Find(library, api.extendedErrcode, "sqlite3_extended_errcode");
        Find(library, api.busyHandler, "sqlite3_busy_handler");
        Find(library, api.sleep, "sqlite3_sleep");
        Find(library, api.systemErrno, "sqlite3_system_errno");
        Find(library, api.prepare, "sqlite3_prepare_v2");
        Find(library, api.finalize, "sqlite3_finalize");
        Find(library, api.bindInt64, "sqlite3_bind_int64");
        Find(library, api.bindText, "sqlite3_bind_text");
        Find(library, api.bindBlob, "sqlite3_bind_blob");
        Find(library, api.bindNull, "sqlite3_bind_null");
        Find(library, api.step, "sqlite3_step");
        Find(library, api.reset, "sqlite3_reset");
        Find(library, api.columnType, "sqlite3_column_type");
        Find(library, api.columnInt64, "sqlite3_column_int64");
        Find(library, api.columnBlob, "sqlite3_column_blob");
        Find(library, api.columnBytes, "sqlite3_column_bytes");
        Find(library, api.lastInsertRowid, "sqlite3_last_insert_rowid");
        Find(library, api.changes, "sqlite3_changes");
        Find(library, api.errstr, "sqlite3_errstr");
        Find(library, api.createFunction, "sqlite3_create_function_v2");
        Find(library, api.userData, "sqlite3_user_data");
        Find(library, api.valueBlob, "sqlite3_value_blob");
        Find(library, api.valueBytes, "sqlite3_value_bytes");
        Find(library, api.valueInt64, "sqlite3_value_int64");
        Find(library, api.resultInt, "sqlite3_result_int");
        Find(library, api.progressHandler, "sqlite3_progress_handler");
        // Kept loaded for the rest of the process, as the connections may be.
        usable = failure.empty();
    }
};

}  // namespace

const CSqlite* CSqlite::Get(std::string& failure) {
    // Allocated once and never deleted, so the table handed out stays valid until the process
    // ends.
    static CLoaded* loaded = nullptr;
    static std::once_flag once;
    // Concurrent first calls wait for the one construction; later calls only read it.
    std::call_once(once, [] { loaded = new CLoaded; });
    // The failure is copied on every call, and is empty when the table is usable.
    failure = loaded->failure;
    return loaded->usable ? &loaded->api : nullptr;
}
