#include "CCatalogSchema.h"

const char CCatalogSchema::kCreate[] =
    "CREATE TABLE IF NOT EXISTS volumes ("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE,"
    "  label TEXT NOT NULL,"
    "  serial TEXT NOT NULL,"
    "  file_system TEXT NOT NULL,"
    "  mount_point TEXT NOT NULL,"
    "  capacity INTEGER,"
    "  free INTEGER,"
    "  root TEXT NOT NULL,"
    "  listed INTEGER NOT NULL,"
    "  note TEXT NOT NULL,"
    "  first_entry INTEGER NOT NULL,"
    "  last_entry INTEGER NOT NULL,"
    "  total_size INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS entries ("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  kind INTEGER NOT NULL,"
    "  size INTEGER,"
    "  modified INTEGER,"
    "  sha256 BLOB);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS names USING fts5("
    "  name, content='', detail=none, tokenize='trigram case_sensitive 1');"
    "CREATE TABLE IF NOT EXISTS properties ("
    "  key TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL) WITHOUT ROWID;";

const char CCatalogSchema::kUpgradeFrom1[] =
    "CREATE TABLE IF NOT EXISTS properties ("
    "  key TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL) WITHOUT ROWID;";

const char CCatalogSchema::kFolding[] = "folding";
