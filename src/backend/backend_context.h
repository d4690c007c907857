#pragma once

// What the local back-end's parts share (accounts, demos, downloads, uploads, registers and
// reports, each a class of its own that the local back-end composes with its routing table):
// the file, the request being answered, the sessions, the paths of the lists a business's file
// holds, and the few helpers more than one part needs. Private to the back-end.

#include "backend_store.h"

#include "backend/loopback_server.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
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

// The file, the request being answered and the steps on a business that reach every part. The
// local back-end owns it; each part holds a reference.
struct BackendContext {
    BackendContext(BackendStore &store, const LoopbackServer &server)
        : store(store), server(server)
    {
    }
    BackendStore &store;
    // The server the back-end listens on (its port names this server in Host and Origin).
    const LoopbackServer &server;
    // The business, user and session digest of the request being answered (set by the gate).
    std::int64_t business = 0;
    std::int64_t user = 0;
    std::string digest;
    // How long a session lasts, in days.
    int sessionDays = 30;
    // The time now, in UTC (the options' clock).
    std::function<QDateTime()> now;
    // Removes a business with everything in it (the sample one stays).
    std::function<void(std::int64_t)> removeBusiness;
    // A business its owner deleted was deactivated: what memory holds of it goes, and its
    // erasure is due.
    std::function<void(std::int64_t)> deactivated;
};

// A live session: one whose business is still there and that has not ended (nor has its demo).
struct Session {
    std::int64_t business = 0;
    std::int64_t user = 0;
    std::string digest;
};
// The live session the request's bearer token names, if any.
std::optional<Session> sessionOf(const BackendStore &store, const Request &request);
// A new session for the user on the business, ending at `expiresAt`; gives its token.
std::string startSession(BackendStore &store, std::int64_t business, std::int64_t user, const QDateTime &expiresAt);
// Whether a request names this server as its Host (127.0.0.1 or localhost with its port)
// and, when it names a page's Origin, this server's own: a page of another site, even one
// whose name was pointed at 127.0.0.1, is refused on every path.
std::optional<Response> refusedHost(const Request &head, quint16 port);
// Why a request that starts something (a sign-in, a sign-up, a demo) is refused when a web
// page could have sent it: a body that is not JSON, or an Origin other than this server's.
std::optional<Response> refusedFromPage(const Request &request, quint16 port);

// A business's customer groups are listed under a path that names the business.
std::string customerGroupList(std::int64_t business);
Json registeredAccounts(const BackendStore &store);
// The owner of a business as its details name it.
std::int64_t ownerOf(const BackendStore &store, std::int64_t business);
// The places of the business's currency (2 when its details do not say).
int currencyPlaces(const BackendStore &store, std::int64_t business);
// The size of the business's catalogue.
std::int64_t productCount(const BackendStore &store, std::int64_t business);
// When a business whose owner deleted it is erased; nothing for a business in use.
std::optional<QDateTime> erasureOf(const BackendStore &store, std::int64_t business);
// A count the file keeps as a setting (an id to give next), never below `fallback`; the
// fallback when the setting is missing or not a whole number.
std::int64_t storedNumber(const BackendStore &store, const char *key, std::int64_t fallback);
// {"message": text} with that status.
Response message(const char *text, int status);

} // namespace quillomar::backend
