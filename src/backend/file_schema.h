#pragma once

// The versions of the back-end file's schema. The file says its version (SQLite's
// `PRAGMA user_version`; 0 in a file made before it said one, whatever its tables), and one
// ladder of steps brings a file of any earlier version to the current one as it is opened,
// whoever opens it (the back-end, a tool or a test with the store alone): the step at index n
// takes a file at version n to version n + 1, in one transaction that writes the new version
// too. A file stopped half way (killed, a full disk) is left at the last step it finished, and
// the next open goes on from there; a file at the current version opens with no step run.
//
// To change the schema, add a step at the end of the table (kSteps) in file_schema.cpp: one line
// that names what it brings and the function that does it (there, or with the part whose tables
// it makes, declared in that part's header). The function makes its tables and fills them from
// what the file holds, in the step's transaction. A step is never changed once a file may have
// taken it (a change to a table is a new step), nor moved.

#include <cstdint>
#include <span>

namespace quillomar::backend {

class BackendStore;

struct SchemaStep {
    // What the step brings, for the log of a file it fails on.
    const char *what;
    // Runs inside the step's transaction; throws (StoreError) to leave the file as it was.
    // `sampleBusiness`: the business that the rows of a file made before businesses were told
    // apart belong to.
    void (*run)(BackendStore &file, std::int64_t sampleBusiness);
};

// Every step, in order; the current version is their count.
std::span<const SchemaStep> schemaSteps();
int currentSchemaVersion();

// Brings the file to the current version, each step in a transaction of its own; throws
// StoreError when a step fails (the file stays at the step before it) or when the file is of a
// later version than this program knows.
void upgradeSchema(BackendStore &file, std::int64_t sampleBusiness);

} // namespace quillomar::backend
