#include "packages/event_handler/service/sale_bus_notices.h"

#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sell_manager/sell_manager_impl.h"

namespace quillomar {

void postSaleNoticesOnBus(SellManagerServices &services)
{
    services.refuse = [](const QString &message, const QString &invoiceNo) {
        EventBusDispatcher::fire(PosEventState{pos_event::OnError{PosError{pos_error::Message{message, invoiceNo}}}});
    };
    services.printSale = [](const QString &invoiceNo) {
        EventBusDispatcher::fire(PosEventState{pos_event::OnPrintSell{invoiceNo}});
    };
}

} // namespace quillomar
