#pragma once

#include "features/sell_return/domain/partial_return_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillomar {

class BaseSellRepository;
class SellsRequest;

// The sale manager's return step: builds the return of a stored final sale from its returns
// stored on this device (oldest first), the given quantities by line position or, without
// them, all that remains, the customer's name and the current time of the application clock.
// Raises std::invalid_argument carrying a message key when the sale cannot be returned or the
// quantities are not accepted.
using ReturnBuilder = std::function<std::shared_ptr<const SellReturnRequest>(
    const std::shared_ptr<const SellsRequest> &sale, const std::optional<ReturnSelection> &quantities,
    const std::optional<ReturnSelection> &serverReturned, const std::optional<QString> &customerName)>;

// A return key never repeats one of the sale's stored returns: a return built in the same
// microsecond as an earlier one (a clock set back, or one that does not move) takes the next
// free microsecond, so it cannot replace the earlier record in the sales box.
ReturnBuilder makeReturnBuilder(std::shared_ptr<BaseSellRepository> repository);

} // namespace quillomar
