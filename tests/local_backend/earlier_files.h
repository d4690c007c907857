#pragma once

// The back-end's file as earlier versions left it, made by SQL from a file of this version: what
// the tests of taking such a file over start from.

namespace quillomar::test::earlier_files {

// The list rows and uploads of a file made before businesses were told apart: no business
// column, the sample business's rows only.
inline constexpr const char *kRowsAndUploadsWithoutBusinesses =
    "CREATE TABLE old_rows (list TEXT NOT NULL, position INTEGER NOT NULL, json TEXT NOT NULL, "
    "PRIMARY KEY (list, position)) WITHOUT ROWID;"
    "INSERT INTO old_rows SELECT list, position, json FROM list_rows WHERE business = 1;"
    "DROP TABLE list_rows; ALTER TABLE old_rows RENAME TO list_rows;"
    "CREATE TABLE old_uploads (kind INTEGER NOT NULL, local_id TEXT NOT NULL, id INTEGER NOT NULL, "
    "deliveries INTEGER NOT NULL, json TEXT NOT NULL, PRIMARY KEY (kind, local_id));"
    "INSERT INTO old_uploads SELECT kind, local_id, id, deliveries, json FROM uploads;"
    "DROP TABLE uploads; ALTER TABLE old_uploads RENAME TO uploads;";

} // namespace quillomar::test::earlier_files
