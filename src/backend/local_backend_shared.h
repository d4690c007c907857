#pragma once

// What the local back-end's endpoint families share (local_backend.cpp holds the routing table
// and defines these; accounts.cpp, demos.cpp, downloads.cpp,
// reports.cpp, registers.cpp and uploads.cpp answer the rest): the
// paths of the lists a business's file holds, and the few helpers more than one family needs.
// Private to the back-end.

#include "backend_store.h"

#include "backend/loopback_server.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace quillomar::backend {

using Json = nlohmann::ordered_json;

inline constexpr const char *kBusinessDetails = "connector/api/business-details";
inline constexpr const char *kUsers = "connector/api/user";
inline constexpr const char *kProducts = "connector/api/new_product";
inline constexpr const char *kVariations = "connector/api/variation";
inline constexpr const char *kContacts = "connector/api/new_contactapi";
inline constexpr const char *kCustomerGroupPrefix = "connector/api/customer-group/business/";

inline constexpr const char *kLocations = "connector/api/business-location";
// The business setting of a business its owner deleted: the moment (as momentText writes it)
// from which it is erased.
inline constexpr const char *kEraseAt = "erase_at";

// A business's customer groups are listed under a path that names the business.
std::string customerGroupList(std::int64_t business);
Json registeredAccounts(const BackendStore &store);
// The owner of a business as its details name it.
std::int64_t ownerOf(const BackendStore &store, std::int64_t business);
// {"message": text} with that status.
Response message(const char *text, int status);
void logSetAside(const char *source, const std::string &reason);

} // namespace quillomar::backend
