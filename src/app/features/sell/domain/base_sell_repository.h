#pragma once

#include "features/failure/failure.h"

#include <QString>

#include <memory>

namespace quillomar {

class SellsRequest; // a stored sale record
using SellsRequestPtr = std::shared_ptr<const SellsRequest>;

// The local sale store, as the event-bus manager uses it to print a stored sale.
class BaseSellRepository {
public:
    virtual ~BaseSellRepository() = default;

    // The stored sale (never a return) with this invoice number; a failure when there is none
    // or the sales box cannot be read. Never raises.
    virtual Outcome<SellsRequestPtr> getSellById(const QString &invoiceNo) const = 0;
};

} // namespace quillomar
