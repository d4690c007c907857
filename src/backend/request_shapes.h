#pragma once

// What the local back-end takes from a device before it stores anything: the most body a path
// accepts, and the shape of each body that changes the file (the kinds of value the client
// sends, finite numbers in a range the stock and money arithmetic can hold, nesting no deeper
// than kMaxNesting). A body that does not pass is refused whole: nothing of it is stored. A
// batch upload is refused whole only when it is not a batch at all (its lists not lists); each
// of its records is checked on its own, and one that does not pass is refused in its row.

#include "backend/json_values.h"
#include "backend/upload_store.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace quillomar::backend {

// The largest size of an amount or a quantity (either sign): the most a sale may carry
// (pricing::kLargestSaleAmount, 10^12), the one bound of the till and the back-end. Stock is
// counted in ten-thousandths of a unit in 64-bit whole numbers, which this keeps far from
// overflowing; a sale's quantities together, its quantities times its prices, its lines
// together and its payments together are held to it too, so that its money multiplies exactly.
constexpr double kLargestAmount = double(pricing::kLargestSaleAmount / pricing::kUnit);

// The most variations and invoices an inventory snapshot may name: a till asks about the
// variations it holds stock for at one branch (at most 250) and the invoices it can prove (at
// most 100) at a time.
constexpr std::size_t kMaxSnapshotVariations = 250;
constexpr std::size_t kMaxSnapshotInvoices = 100;

// The nesting of JSON text, read without parsing it (so that any depth is safe to look at);
// stops counting past `limit` and then gives limit + 1.
int nestingDepth(const QByteArray &text, int limit = kMaxNesting);

// The most body bytes a request to the path may carry.
qint64 bodyLimit(const QByteArray &method, const QString &path);

// Why the body of a request is refused, or nothing when it may be handled. Bodies of requests
// that read only (GET, HEAD) are not looked at.
std::optional<std::string> refusedBody(const QByteArray &method, const QString &path, const QByteArray &body);

// Why one sale, expense, customer or product of a batch upload cannot be taken (its shape, its
// quantities or its money past what a sale may carry, a sale or an expense whose money is not a
// till's in a currency of `places` decimals: refusedSaleFigures, refusedExpenseFigures), or
// nothing.
std::optional<std::string> refusedBatchRecord(UploadStore::Kind kind, const nlohmann::ordered_json &element,
                                              int places);

} // namespace quillomar::backend
