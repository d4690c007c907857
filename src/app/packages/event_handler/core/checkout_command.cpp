/*
 * Throws when a resume command carries a null sale; the other commands hold no record and pass.
 */
#include "packages/event_handler/core/checkout_command.h"

#include <stdexcept>

namespace quillomar {

void requireRecords(const CheckoutCommand &command)
{
    if (const auto *resume = std::get_if<ResumeSuspendedSaleCommand>(&command); resume && !resume->sale)
        throw std::invalid_argument("ResumeSuspendedSaleCommand needs a sale");
}

} // namespace quillomar
