/*
 * Lays out the box database and opens it. appBoxTable makes the adapters, shares those of the
 * typed boxes between the adapter list and the box list, and names the indexes of each box.
 * openBoxDatabase then works in a fixed order: it opens the database with that table, initialises
 * the return journal and records the application version. An error in one of the last two steps
 * closes the database before it is passed on, so the caller finds it either fully set up or
 * closed.
 */
#include "binding/box_table.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/category/data/category_model.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/sealed_field.h"
#include "features/core/data/model/user_model.h"
#include "features/core/data/repository/return_sync_journal.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"
#include "features/products/data/group_prices.h"
#include "features/products/data/media.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/repository/product_repository.h"
#include "features/products/data/variations.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/customer_account.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/splash/data/cacheable_request.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/atomic_file.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/brand_list.h"
#include "packages/pos_caching/models/not_sync.h"
#include "packages/pos_online/core/sell_request_model_adapter.h"

#include <QCoreApplication>

#include <cstring>

#include <exception>
#include <map>
#include <string_view>

namespace quillomar {

namespace {

// Arguments are passed on as const references and not forwarded, so one sealer can be given to
// several adapters in turn.
template <typename A, typename... Args>
std::shared_ptr<const TypeAdapter> adapter(const Args &...args)
{
    return std::make_shared<const A>(args...);
}

} // namespace

BoxTable appBoxTable(std::shared_ptr<const ProtectedStore> protectedStore)
{
    // The one sealer is shared by the three adapters built with it: the config, payment line and
    // payment sell line adapters. The store is moved into it, so protectedStore is empty from here
    // on.
    const Sealer sealer(std::move(protectedStore));
    // The adapters named here are needed twice, in the adapter list and in the map from box to
    // record type, and both places must hold the same object. The adapters built inside the list
    // belong to records that have no typed box of their own.
    const auto config = adapter<ConfigModelAdapter>(sealer);
    const auto businessDetails = adapter<BusinessDetailsModelAdapter>();
    const auto customerGroup = adapter<CustomerGroupModelAdapter>();
    const auto variation = adapter<VariationModelAdapter>();
    const auto cashRegister = adapter<CashRegisterModelAdapter>();
    const auto unit = adapter<UnitModelAdapter>();
    const auto user = adapter<UserModelAdapter>();
    const auto clock = adapter<ClockModelAdapter>();
    const auto customer = adapter<CustomerModelAdapter>();
    const auto product = adapter<ProductModelAdapter>();
    const auto businessLocation = adapter<BusinessLocationAdapter>();
    const auto media = adapter<MediaAdapter>();
    const auto sales = adapter<SellsRequestModelAdapter>();
    const auto expenseCategory = adapter<ExpenseCategoryAdapter>();
    const auto expense = adapter<ExpenseRequestAdapter>();
    const auto paymentAccount = adapter<PaymentAccountAdapter>();
    const auto category = adapter<CategoryModelAdapter>();
    const auto brand = adapter<BrandListAdapter>();
    const auto tax = adapter<TaxModelAdapter>();

    BoxTable table;
    // Every record type, in the order the stored format was first written with.
    table.adapters = {
        adapter<VariationLocationDetailAdapter>(),
        adapter<PivotAdapter>(),
        adapter<ProductLocationAdapter>(),
        adapter<SellingPriceGroupAdapter>(),
        variation,
        tax,
        category,
        unit,
        adapter<PaymentLineAdapter>(sealer),
        expenseCategory,
        expense,
        config,
        adapter<CurrencyAdapter>(),
        businessDetails,
        customerGroup,
        customer,
        product,
        adapter<ProductVariationsAdapter>(),
        businessLocation,
        brand,
        adapter<GroupPricesAdapter>(),
        media,
        adapter<NotSyncAdapter>(),
        adapter<VariationsAdapter>(),
        adapter<PaymentSellLineAdapter>(sealer),
        adapter<ProductSellLineAdapter>(),
        adapter<SellReturnProductRequestAdapter>(),
        cashRegister,
        user,
        clock,
        sales,
        paymentAccount,
    };
    // The adapter of each typed box's records; the other boxes hold JSON values.
    namespace names = box_names;
    // The key is a string_view so that names are compared by their characters; a plain const char
    // pointer would be compared by address. The user and businessUsers boxes share one adapter.
    const std::map<std::string_view, std::shared_ptr<const TypeAdapter>> recordsOf = {
        {names::config.name, config},
        {names::businessDetails.name, businessDetails},
        {names::customerGroups.name, customerGroup},
        {names::variations.name, variation},
        {names::cashRegister.name, cashRegister},
        {names::units.name, unit},
        {names::user.name, user},
        {names::businessUsers.name, user},
        {names::clock.name, clock},
        {names::customers.name, customer},
        {names::products.name, product},
        {names::businessLocations.name, businessLocation},
        {names::media.name, media},
        {names::sells.name, sales},
        {names::expenseCategories.name, expenseCategory},
        {names::expenses.name, expense},
        {names::paymentAccounts.name, paymentAccount},
        {names::categories.name, category},
        {names::brands.name, brand},
        {names::taxes.name, tax},
    };
    // The boxes in opening order.
    for (const BoxName &box : names::all) {
        // A name missing from the map gives a null adapter, which marks the box as holding JSON
        // values. For the sells box the look-up finds the sales adapter; a new typed box therefore
        // needs an entry in the map as well as its name in the list, or its records would be
        // treated as JSON.
        const auto typed = recordsOf.find(box.name);
        // The sales screen lists the catalogue's variations as soon as it is shown.
        const bool readFirst = std::strcmp(box.name, names::variations.name) == 0;
        table.boxes.push_back({box.name, typed == recordsOf.end() ? nullptr : typed->second, readFirst});
    }
    // What the boxes keep indexed, so that the checks over a whole box do not decode it.
    for (const BoxName &box : {names::sells, names::expenses, names::customers, names::products})
        table.indexes.push_back({box.name, LocalAccountBoxes::pendingWorkIndex()});
    // A box may appear in several index entries. By the end of this function sells has five
    // (pending work, unsent returns, unsynced, kind, invoice number), customers has three and
    // expenses has one.
    table.indexes.push_back({names::sells.name, LocalAccountBoxes::unsentReturnsIndex()});
    // The start-up download keeps unsent local records without decoding the boxes it replaces.
    for (const BoxName &box : {names::sells, names::customers, names::products})
        table.indexes.push_back({box.name, PosBoxImpl::unsyncedIndex()});
    table.indexes.push_back({names::sells.name, SellRepositoryImpl::kindIndex()});
    table.indexes.push_back({names::sells.name, SellRepositoryImpl::invoiceNumberIndex()});
    // An acknowledged sale's customer is looked up by the id the sale names it by.
    table.indexes.push_back({names::customers.name, CustomerAccount::contactIdIndex()});
    // The product repository decides how many indexes its box gets; they come on top of the
    // pending-work and unsynced entries added above.
    for (auto &index : ProductRepositoryImpl::productIndexes())
        table.indexes.push_back({names::products.name, std::move(index)});
    // The catalogue lists every product row without decoding the box.
    table.indexes.push_back({names::variations.name, VariationRepositoryImpl::catalogueIndex()});
    return table;
}

// The restriction is applied before the box files are opened, so that none is written while it is
// still missing. The overload that takes a directory does not do this and leaves it to its caller.
QCoro::Task<> openBoxDatabase(std::shared_ptr<const ProtectedStore> protectedStore)
{
    const QString directory = PosBoxManager::defaultDirectory();
    AtomicFile::restrictParentDirectory(directory);
    co_await openBoxDatabase(directory, std::move(protectedStore));
}

// The directory and the store are taken by value because this is a coroutine: it can resume after
// the caller's own arguments are gone.
QCoro::Task<> openBoxDatabase(QString directory, std::shared_ptr<const ProtectedStore> protectedStore,
                              std::function<void(AdapterRegistry &)> addAdapters)
{
    // This call stands outside the try blocks on purpose. It raises when the database is already
    // open, and closing in that case would take the database away from whoever opened it.
    PosBoxManager::openDatabase(directory, appBoxTable(std::move(protectedStore)), addAdapters);

    // The error is carried out of the handler and rethrown after the close, so the caller receives
    // the original exception with its own type.
    std::exception_ptr failure;
    try {
        // Without the sales-box adapter the sales box opens empty, and marking the journal now
        // would hide the returns already waiting once the adapter is there.
        if (PosBoxManager::database().registry().isRegistered(SellRequestModel::kTypeId))
            ReturnSyncJournal().initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    // Closing first also lets a later attempt start over, since opening is refused while the
    // database is open.
    if (failure) {
        PosBoxManager::closeDatabase();
        std::rethrow_exception(failure);
    }

    // When Qt has no version to give, the compiled-in one is recorded, so the entry is not left
    // blank.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QUILLOMAR_VERSION);
    // A failure of the journal step has already left the function, so failure is still null here
    // and can be used again.
    try {
        co_await PosBoxManager::recordAppVersion(version);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        PosBoxManager::closeDatabase();
        std::rethrow_exception(failure);
    }
}

} // namespace quillomar
