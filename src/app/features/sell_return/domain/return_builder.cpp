/*
 * Turns a sale and an optional choice of quantities into a return record. The returned function
 * loads the sale's stored returns, has the sale evaluated against them, settles the quantities and
 * builds the record at the current clock time. The stored returns are used twice: for what is
 * left, and for the ids the new record must avoid.
 */
#include "features/sell_return/domain/return_builder.h"

#include "features/sell/sell.h"
#include "runtime/clock.h"

#include <set>
#include <stdexcept>

namespace quillomar {

ReturnBuilder makeReturnBuilder(std::shared_ptr<BaseSellRepository> repository)
{
    return [repository = std::move(repository)](const std::shared_ptr<const SellsRequest> &sale,
                                                 const std::optional<ReturnSelection> &quantities,
                                                 const std::optional<ReturnSelection> &serverReturned,
                                                 const std::optional<QString> &customerName)
               -> std::shared_ptr<const SellReturnRequest> {
        if (!sale)
            throw std::runtime_error("no sale to return");
        std::vector<std::shared_ptr<const SellReturnRequest>> earlier;
        // Without a repository the list stays empty, and only serverReturned can report earlier
        // returns.
        if (repository)
            earlier = repository->getReturnsForSale(*sale);
        const ReturnableSale returnable = PartialReturnService::evaluate(sale, earlier, serverReturned);
        const ReturnSelection selection = quantities ? *quantities : returnable.allRemaining();

        std::set<QString> taken;
        for (const auto &r : earlier) {
            if (r)
                taken.insert(r->modelId());
        }
        using Micros = std::chrono::microseconds;
        auto time = std::chrono::sys_time<Micros>(std::chrono::milliseconds(Clock::current().now().toMSecsSinceEpoch()));
        auto record = PartialReturnService::build(returnable, selection, customerName, time);
        // The clock gives whole milliseconds; if the ids for 5 000 and 5 001 microseconds are
        // taken, the record gets 5 002.
        while (taken.count(record->modelId()) > 0) {
            time += Micros(1);
            record = PartialReturnService::build(returnable, selection, customerName, time);
        }
        return record;
    };
}

} // namespace quillomar
