#pragma once

// Rows an earlier version of the back-end stored as they were sent, and that the schema's steps
// read as they bring such a file up: why one can no longer be served (it is then set aside: kept
// in the file's "set_aside" table and logged, and the rest is served).

#include "backend/backend_store.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quillomar::backend {

// The nesting of a parsed value, found without recursion (a stored value may be nested far
// deeper than a call stack holds); stops counting past `limit`.
int depthOf(const nlohmann::ordered_json &value, int limit);

// Why a stored upload cannot be served (devices read every row of their download, so one they
// cannot read stops them), or nothing when it reads; `row` is then the parsed row.
std::optional<std::string> unreadableUpload(const BackendStore::Upload &upload, nlohmann::ordered_json &row);

// Why a register kept in an earlier version's list cannot be used, or nothing.
std::optional<std::string> unreadableRegister(const nlohmann::ordered_json &row);

// Logs that a stored row of `source` was set aside, and why.
void logSetAside(const char *source, const std::string &reason);

} // namespace quillomar::backend
