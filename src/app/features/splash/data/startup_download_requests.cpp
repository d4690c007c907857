/*
 * Builds the ordered list of requests that fills the till's boxes at start-up, each joining an
 * endpoint path, a mapper from JSON to a typed record, and the box that stages and saves it. The
 * sync controller asks for the first pages one after another in list order, then fetches the
 * remaining pages and saves by group. The business id passes between requests through a shared
 * string, so business-details has to come before customer-group. Sales and returns share one box
 * and one save group, and the returns add a step that runs around that save.
 */
#include "features/splash/data/startup_download_requests.h"

#include "features/business_locations/business_locations.h"
#include "features/category/category.h"
#include "features/core/core.h"
#include "features/customer/customer.h"
#include "features/expenses/expenses.h"
#include "features/payment_account/payment_account.h"
#include "features/products/products.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "features/tax/tax.h"
#include "features/units/units.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/brand_list.h"
#include "runtime/detached_task.h"
#include "utils/error_text.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

namespace quillomar {

namespace {

// Most builders take only a JSON object (with text keys, which every JSON object has).
template <typename Build>
RecordMapper objectMapper(Build build)
{
    // The builder is captured by value, so the mapper can still run on a pool thread after the
    // list has been built. The stated return type turns each builder's own model into a
    // CacheableRecord.
    return [build](const nlohmann::json &json) -> CacheableRecord {
        // For a list, the controller catches this per row: a null between two good rows costs only
        // that row. For a single-object request the same throw fails the whole request.
        if (!json.is_object())
            throw std::invalid_argument("A downloaded record is not an object.");
        return build(json);
    };
}

// Skips the object check, so the builder itself receives whatever the row holds, such as a null or
// an array, and decides what to do with it.
template <typename Build>
RecordMapper anyMapper(Build build)
{
    return [build](const nlohmann::json &json) -> CacheableRecord { return build(json); };
}

// The controller finds a request's state and records by this text, so it must be the same at each
// call and differ between requests.
CacheableRequest::Endpoint path(const char *text)
{
    const QString fixed = QString::fromLatin1(text);
    return [fixed] { return fixed; };
}

// The downloaded returns that came with only their sale lines and quantities get their items
// from the till's own copy of the return (read before the save replaces it) or from the sale
// they return, after the save, in one write.
CacheableRequest::AfterSave completeDownloadedReturns(const QStringList &keys)
{
    // Filled now and read by the returned step, by which time the save has written over the box.
    // Shared ownership keeps the map alive as long as any copy of that step.
    auto held = std::make_shared<std::map<QString, std::shared_ptr<const SellReturnRequest>>>();
    const Box &sales = PosBoxManager::sellsBox();
    for (const QString &key : keys) {
        if (!sales.containsKey(BoxKey(key)))
            continue;
        // A stored copy without products has no items to give, so it is not held.
        if (auto stored = sales.get<SellReturnRequest>(BoxKey(key)); stored && stored->products)
            held->emplace(key, std::move(stored));
    }
    // The controller runs this once all groups are saved, so the sales and the returns can both be
    // read from the box. An exception here is logged and leaves the saved data in place.
    return [keys, held] {
        Box &salesBox = PosBoxManager::sellsBox();
        std::vector<std::pair<QString, std::shared_ptr<SellReturnRequest>>> completed;
        for (const QString &key : keys) {
            const BoxKey boxKey(key);
            const auto downloaded = salesBox.containsKey(boxKey) ? salesBox.get<SellReturnRequest>(boxKey) : nullptr;
            // Returns that arrived with their line details stay exactly as they were saved.
            if (!downloaded || !downloaded->awaitsLineDetails())
                continue;
            const auto own = held->find(key);
            // The sale is stored under its invoice number in the same box. Without a number, or
            // with a sale the box does not hold, the return can only be completed from the till's
            // own copy.
            const QString invoice = downloaded->invoiceNo.value_or(QString());
            const auto sale = !invoice.isEmpty() && salesBox.containsKey(BoxKey(invoice))
                                  ? salesBox.get<SellsRequest>(BoxKey(invoice))
                                  : nullptr;
            // Stays unset when the sale, its contact id or the customer's row is missing.
            std::optional<QString> customerName;
            if (sale && !sale->contactId.isEmpty()) {
                const Box &contacts = PosBoxManager::customerBox();
                if (contacts.containsKey(BoxKey(sale->contactId)))
                    if (const auto customer = contacts.get<CustomerModel>(BoxKey(sale->contactId)))
                        customerName = customer->name;
            }
            // Either source may be null. A null result means there is nothing to write for this
            // return.
            if (auto done = completeDownloadedReturn(*downloaded, own == held->end() ? nullptr : own->second.get(),
                                                     sale.get(), customerName))
                completed.emplace_back(key, std::move(done));
        }
        if (completed.empty())
            return;
        // Reading and completing are finished before this point, so the transaction covers only
        // the writes.
        PosBoxManager::transaction([&] {
            for (const auto &[key, record] : completed)
                salesBox.put(BoxKey(key), record);
        });
    };
}

} // namespace

// Uses the unsynced index when the box has one and otherwise decodes every product.
QSet<QString> unsyncedLocalProductKeys()
{
    QSet<QString> keys;
    Box &products = PosBoxManager::productBox();
    const auto add = [&keys](const ProductModel &product) {
        // Checked on the index route too, so a product listed there but already synced adds no
        // key.
        if (!product.isSynced())
            keys.insert(product.unSyncedModelId());
    };
    if (products.hasIndex(QString::fromLatin1(PosBoxImpl::kUnsyncedIndex))) {
        // Only the few unsent products are decoded.
        for (const auto &key : products.indexKeys(QString::fromLatin1(PosBoxImpl::kUnsyncedIndex), QStringLiteral("1")))
            if (const auto product = products.get<ProductModel>(key))
                add(*product);
        return keys;
    }
    products.forEachOf<ProductModel>([&add](const BoxKey &, const ProductModel &product) { add(product); });
    return keys;
}

std::vector<CacheableRequest> defineCacheableRequests(const StartupDownloadContext &context)
{
    // Each call makes a new wrapper around a box that it only refers to; by default it is not
    // syncable and keeps no extra keys.
    const auto box = [](Box &target, bool syncable = false, PosBoxImpl::KeptKeys kept = {}) {
        return std::make_shared<PosBoxImpl>(target, syncable, std::move(kept));
    };
    // Copies the pointer, not the text: the business-details mapper and the customer-group path
    // work on one string, even after the context is gone.
    const auto businessId = context.currentBusinessId;
    const auto applyDemoFlag = context.applyDemoFlagFromBusinessDetails;
    const auto sales = box(PosBoxManager::sellsBox(), true);
    const auto returns = box(PosBoxManager::sellsBox(), true);
    // The shared group name makes the controller merge both downloads into one transaction: 300
    // sales and 20 returns are saved as 320 records, so neither list is saved over the other.
    const QString transactions = QStringLiteral("transactions");

    std::vector<CacheableRequest> requests;
    requests.reserve(17);
    requests.emplace_back(path("connector/api/business-details"), box(PosBoxManager::businessDetailsBox()),
                          objectMapper([businessId, applyDemoFlag](const nlohmann::json &json) {
                              // Parsed before the id is set, so a reply that cannot be read leaves
                              // the shared id unchanged.
                              auto details = BusinessDetailsModel::fromMap(json);
                              *businessId = QString::number(details->id);
                              if (applyDemoFlag) {
                                  // Its errors are its own; the download never waits for it.
                                  try {
                                      applyDemoFlag(json);
                                  } catch (...) {
                                      warnCurrentError(u"Start-up download: the demo flag was not applied");
                                  }
                              }
                              return details;
                          }),
                          true, true);
    requests.emplace_back(path("connector/api/new_product"), box(PosBoxManager::productBox(), true),
                          anyMapper([](const nlohmann::json &json) { return ProductModel::fromApi(json); }), false, true);
    requests.emplace_back(path("connector/api/new_contactapi"), box(PosBoxManager::customerBox(), true),
                          anyMapper([](const nlohmann::json &json) { return CustomerModel::fromApi(json); }), false,
                          true);
    // The path is put together at each call, because the id is still empty when the list is built.
    // With id 42 it ends in "business/42". The id must not change between fetch and save, since
    // downloaded records are matched to their request by this text.
    requests.emplace_back([businessId] { return QStringLiteral("connector/api/customer-group/business/") + *businessId; },
                          box(PosBoxManager::customerGroupBox()),
                          objectMapper([](const nlohmann::json &json) { return CustomerGroupModel::fromMap(json); }),
                          false, true);
    requests.emplace_back(path("connector/api/cash-register"), box(PosBoxManager::cashRegisterBox()),
                          objectMapper([](const nlohmann::json &json) { return CashRegisterModel::fromMap(json); }),
                          false, true);
    requests.emplace_back(path("connector/api/user/loggedin"), box(PosBoxManager::userBox()),
                          objectMapper([](const nlohmann::json &json) { return UserModel::fromMap(json); }), true, true);
    // The two flags are single object and paginated. With both false, one call without paging
    // parameters brings the whole list.
    requests.emplace_back(path("connector/api/user"), box(PosBoxManager::businessUsersBox()),
                          objectMapper([](const nlohmann::json &json) { return UserModel::fromMap(json); }), false,
                          false);
    requests.emplace_back(path("connector/api/business-location"), box(PosBoxManager::businessLocationBox()),
                          objectMapper([](const nlohmann::json &json) { return BusinessLocation::fromJson(json); }),
                          false, false);
    requests.emplace_back(path("connector/api/new_sell"), sales,
                          anyMapper([](const nlohmann::json &json) { return SellsRequest::fromApi(json); }), false, true,
                          transactions);
    // The hook gets the downloaded keys before the records are saved, the last moment at which the
    // till's own copies can be read.
    requests.push_back(CacheableRequest(path("connector/api/list-sell-return"), returns,
                                        anyMapper([](const nlohmann::json &json) { return SellReturnRequest::fromApi(json); }),
                                        false, true, transactions)
                           .withAroundSave(completeDownloadedReturns));
    requests.emplace_back(path("connector/api/expense-categories"), box(PosBoxManager::expensesCategoryBox()),
                          objectMapper([](const nlohmann::json &json) { return ExpenseCategory::fromMap(json); }), false,
                          false);
    requests.emplace_back(path("connector/api/payment-accounts"), box(PosBoxManager::paymentAccountBox()),
                          objectMapper([](const nlohmann::json &json) { return PaymentAccount::fromMap(json); }), false,
                          false);
    requests.emplace_back(path("connector/api/unit"), box(PosBoxManager::unitsBox()),
                          objectMapper([](const nlohmann::json &json) { return UnitModel::fromJson(json); }), false,
                          false);
    // The query is part of the endpoint text, and so of the key the controller uses for this
    // request.
    requests.emplace_back(path("connector/api/taxonomy?type=product"), box(PosBoxManager::categoryBox()),
                          objectMapper([](const nlohmann::json &json) { return CategoryModel::fromJson(json); }), false,
                          false);
    requests.emplace_back(path("connector/api/brand"), box(PosBoxManager::brandBox()),
                          objectMapper([](const nlohmann::json &json) { return BrandList::fromJson(json); }), false,
                          false);
    requests.emplace_back(path("connector/api/tax"), box(PosBoxManager::taxBox()),
                          objectMapper([](const nlohmann::json &json) { return TaxModel::fromJson(json); }), false,
                          false);
    // A product made on this device keeps its variation row ("<name>_Local") until it is
    // uploaded: the push reads the row's local identity from it.
    requests.emplace_back(path("connector/api/variation"), box(PosBoxManager::variationBox(), false, &unsyncedLocalProductKeys),
                          objectMapper([](const nlohmann::json &json) { return VariationModel::fromJson(json); }), false,
                          true);
    return requests;
}

} // namespace quillomar
