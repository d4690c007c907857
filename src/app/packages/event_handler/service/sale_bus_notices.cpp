/*
 * Plugs the sale engine and the sale controller into the event bus by filling their notice
 * callbacks with functions that fire events. Firing only queues the event, so the code that raised
 * a notice carries on before any listener has reacted.
 */
#include "packages/event_handler/service/sale_bus_notices.h"

#include "features/sell/sell.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"

namespace quillomar {
namespace {

void postRefusal(const QString &message, const QString &invoiceNo)
{
    EventBusDispatcher::fire(PosEventState{pos_event::OnError{PosError{pos_error::Message{message, invoiceNo}}}});
}

} // namespace

void postSaleNoticesOnBus(SellManagerOperations &services)
{
    // Only these two callbacks are set; whatever else the struct holds stays as the caller left
    // it.
    services.refuse = &postRefusal;
    services.printSale = [](const QString &invoiceNo) {
        EventBusDispatcher::fire(PosEventState{pos_event::OnPrintSell{invoiceNo}});
    };
}

void postSaleNoticesOnBus(SellControllerNotices &notices)
{
    notices.refuse = &postRefusal;
    notices.saleStored = [](const QString &invoiceNo) {
        EventBusDispatcher::fire(PosEventState{pos_event::OnSellCreated{invoiceNo, false}});
    };
}

} // namespace quillomar
