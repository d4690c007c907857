/*
 * Prints one stored return in two stages, each with its own message to the user. The return is
 * looked up first; only when it is found are the customers, variations and context read, mapped to
 * a receipt model and handed to the registered print use case.
 */
#include "packages/printing/application/return_receipt_printer.h"

#include "features/customer/customer.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/variations/variations.h"
#include "localization/localization_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/data/models/receipt_model.h"
#include "packages/printing/print_receipt_use_case.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"

#include <exception>

namespace quillomar {

namespace {

// The box getter is called inside the try, so a failure to open the box is caught as well as one
// to read it. The receipt is then printed without the details that box would have given.
template <typename T>
std::vector<std::shared_ptr<const T>> allOf(Box &(*box)())
{
    try {
        return box().values<T>();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

QCoro::Task<> ReturnReceiptPrinter::printReturn(QString id) const
{
    // Both members are copied into the coroutine's frame before the await, so the alert after it
    // does not depend on this object still being there.
    const AlertSink alert = alertSink_;
    const ReceiptContextResolver resolver = resolver_;
    const auto show = [&alert](const char *key) {
        if (alert)
            alert(translate(QString::fromLatin1(key)));
    };
    std::shared_ptr<const SellReturnRequest> found;
    try {
        const auto repository = ServiceRegistry::instance().find<BaseSellRepository>();
        const auto lookUp = repository->getSellReturnById(id);
        // An unsuccessful look-up leaves the pointer null, and so ends in the same message as an
        // exception.
        if (lookUp.isValue())
            found = lookUp.value();
    } catch (const std::exception &) {
        // Told as not found below.
        warnCurrentError(u"Printing: the return could not be looked up");
    }
    if (!found) {
        show("invoice_not_found");
        co_return;
    }
    // Mapping, finding the printer and printing share one try and so one message; the flag lets
    // the alert run after the handler is left.
    bool failed = false;
    try {
        const ReceiptCustomers customers = allOf<CustomerModel>(&PosBoxManager::customerBox);
        const ReceiptVariations variations = allOf<VariationModel>(&PosBoxManager::variationBox);
        const ReceiptContext context = resolver.resolve(found->locationId);
        auto model = std::make_shared<const ReceiptModel>(
            ReceiptMapper::fromReturn(*found, context, customers, variations));
        const auto printer = ServiceRegistry::instance().find<PrintReceiptUseCase>();
        co_await printer->printReceipt(model);
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed)
        show("print_failed");
}

} // namespace quillomar
