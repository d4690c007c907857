#pragma once

#include "features/sell_return/data/model/sell_return_request.h"

#include <QString>

#include <memory>
#include <optional>

namespace quillomar {

class SellsRequest;

// A return downloaded from the back-end whose lines name only the sale lines and quantities
// (SellReturnRequest::awaitsLineDetails), completed from what the till holds, so that the
// return keeps its items, customer and discount on every printing:
// - the till's own copy under the same key, when it has its lines and is of the same sale:
//   that copy, now synced and tied to the sale's back-end id;
// - else the returned sale (`parent`, of the same back-end id): each line takes product,
//   variation and unit price with tax after the line discount from the sale line of its id,
//   and the customer is `customerName`;
// - else no lines, as a back-end return without them reads.
// Null when `downloaded` awaits nothing.
std::shared_ptr<SellReturnRequest> completeDownloadedReturn(const SellReturnRequest &downloaded,
                                                            const SellReturnRequest *held, const SellsRequest *parent,
                                                            const std::optional<QString> &customerName);

} // namespace quillomar
