/*
 * Holds the SQL text that creates and upgrades the catalogue's tables, and the key the folding
 * version is stored under.
 */
#include "CCatalogSchema.h"

// Each table is created only if it is missing, so the same text runs on a new file and on an older
// one that lacks tables.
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
    "CREATE TABLE IF NOT EXISTS trigrams ("
    "  volume INTEGER NOT NULL,"
    "  trigram INTEGER NOT NULL,"
    "  segment INTEGER NOT NULL,"
    "  count INTEGER NOT NULL,"
    "  ids BLOB NOT NULL,"
    "  PRIMARY KEY (volume, trigram, segment)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS trigram_counts ("
    "  trigram INTEGER NOT NULL,"
    "  volume INTEGER NOT NULL,"
    "  count INTEGER NOT NULL,"
    "  PRIMARY KEY (trigram, volume)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS properties ("
    "  key TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL) WITHOUT ROWID;";

const char CCatalogSchema::kUpgradeFrom1[] = "DROP TABLE IF EXISTS names;";

// The lists are stored per segment, so summing count over each volume and trigram gives one total
// per pair.
const char CCatalogSchema::kUpgradeFrom2[] =
    "INSERT INTO trigram_counts (trigram, volume, count) "
    "SELECT trigram, volume, sum(count) FROM trigrams GROUP BY volume, trigram;";

const char CCatalogSchema::kFolding[] = "folding";
