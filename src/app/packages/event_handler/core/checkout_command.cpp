#include "packages/event_handler/core/checkout_command.h"

#include "packages/event_handler/service/event_bus_dispatcher.h"

#include <stdexcept>

namespace quillomar {

CheckoutCommand::~CheckoutCommand() = default;

void CheckoutCommand::fire() const
{
    EventBusDispatcher::fire(shared_from_this());
}

CheckoutCommandStream &CheckoutCommand::stream()
{
    static CheckoutCommandStream view(EventBusDispatcher::eventBus());
    return view;
}

std::shared_ptr<const CreditSaleCommand> CreditSaleCommand::create(QString note)
{
    return std::make_shared<CreditSaleCommand>(PassKey{}, std::move(note));
}

std::shared_ptr<const SuspendSaleCommand> SuspendSaleCommand::create(QString note)
{
    return std::make_shared<SuspendSaleCommand>(PassKey{}, std::move(note));
}

const std::shared_ptr<const QuotationCommand> &QuotationCommand::instance()
{
    static const std::shared_ptr<const QuotationCommand> command = std::make_shared<QuotationCommand>(PassKey{});
    return command;
}

std::shared_ptr<const ResumeSuspendedSaleCommand> ResumeSuspendedSaleCommand::create(SellsRequestPtr sale)
{
    if (!sale)
        throw std::invalid_argument("ResumeSuspendedSaleCommand needs a sale");
    return std::make_shared<ResumeSuspendedSaleCommand>(PassKey{}, std::move(sale));
}

} // namespace quillomar
