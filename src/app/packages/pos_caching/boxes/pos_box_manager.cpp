#include "packages/pos_caching/boxes/pos_box_manager.h"

#include "features/category/data/category_model.h"
#include "features/products/data/group_prices.h"
#include "features/products/data/media.h"
#include "features/products/data/product_model.h"
#include "features/products/data/product_variations.h"
#include "features/products/data/variations.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/pivot.h"
#include "features/variations/data/product_location.h"
#include "features/variations/data/selling_price_group.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_error.h"
#include "packages/pos_caching/models/brand_list.h"
#include "packages/pos_caching/models/not_sync.h"

// Records of the business, party and payment features.
#include "features/business_locations/data/model/business_location.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/model/payment_line.h"

// Sales.
#include "features/sell/data/model/sell_lines.h"
#include "packages/pos_online/core/sell_request_model_adapter.h"
// Records of returns and expenses.
#include "features/expenses/data/model/expense_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/box.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "runtime/process_singletons.h"

#include <exception>

namespace quillomar {

namespace {

std::shared_ptr<BoxDatabase> &installedDatabase()
{
    return processSingletons().boxDatabase;
}

template <typename A>
std::shared_ptr<const TypeAdapter> makeAdapter()
{
    return std::make_shared<const A>();
}

// The sales box holds sales and returns side by side; its adapter hands returns to this codec.
class StoredReturnCodec final : public SellReturnRecordCodec {
public:
    void writeReturn(BinaryWriter &writer, const SellRequestModel &record) const override
    {
        const auto *sellReturn = dynamic_cast<const SellReturnRequest *>(&record);
        if (!sellReturn)
            throw BoxError("The sales box was given a record that is neither a sale nor a return");
        SellReturnRequest::writeStored(writer, *sellReturn);
    }
    std::shared_ptr<SellRequestModel> readReturn(const FieldSet &fields) const override
    {
        return SellReturnRequest::readStored(fields);
    }
};

std::shared_ptr<const TypeAdapter> makeSalesBoxAdapter()
{
    if (!SellsRequestModelAdapter::returnCodec())
        SellsRequestModelAdapter::setReturnCodec(std::make_shared<const StoredReturnCodec>());
    return std::make_shared<const SellsRequestModelAdapter>();
}

} // namespace

const std::vector<PosBoxManager::RecordType> &PosBoxManager::recordTypes()
{
    // The stored format's type ids. A record type gets its adapter here when it is built;
    // the ids themselves never change.
    static const std::vector<RecordType> types = {
        {53, "VariationLocationDetail", &makeAdapter<VariationLocationDetailAdapter>},
        {51, "Pivot", &makeAdapter<PivotAdapter>},
        {50, "ProductLocation", &makeAdapter<ProductLocationAdapter>},
        {52, "SellingPriceGroup", &makeAdapter<SellingPriceGroupAdapter>},
        {49, "VariationModel", &makeAdapter<VariationModelAdapter>},
        {48, "TaxModel", &makeAdapter<TaxModelAdapter>},
        {47, "CategoryModel", &makeAdapter<CategoryModelAdapter>},
        {46, "UnitModel", &makeAdapter<UnitModelAdapter>},
        {43, "PaymentLine", &makeAdapter<PaymentLineAdapter>},
        {41, "ExpenseCategory", &makeAdapter<ExpenseCategoryAdapter>},
        {40, "ExpenseRequest", &makeAdapter<ExpenseRequestAdapter>},
        {38, "ConfigModel", &makeAdapter<ConfigModelAdapter>},
        {36, "Currency", &makeAdapter<CurrencyAdapter>},
        {35, "BusinessDetailsModel", &makeAdapter<BusinessDetailsModelAdapter>},
        {37, "CustomerGroupModel", &makeAdapter<CustomerGroupModelAdapter>},
        {0, "CustomerModel", &makeAdapter<CustomerModelAdapter>},
        {1, "ProductModel", &makeAdapter<ProductModelAdapter>},
        {4, "ProductVariations", &makeAdapter<ProductVariationsAdapter>},
        {20, "BusinessLocation", &makeAdapter<BusinessLocationAdapter>},
        {6, "BrandList", &makeAdapter<BrandListAdapter>},
        {16, "GroupPrices", &makeAdapter<GroupPricesAdapter>},
        {17, "Media", &makeAdapter<MediaAdapter>},
        {21, "NotSync", &makeAdapter<NotSyncAdapter>},
        {13, "Variations", &makeAdapter<VariationsAdapter>},
        {27, "PaymentSellLine", &makeAdapter<PaymentSellLineAdapter>},
        {26, "ProductSellLine", &makeAdapter<ProductSellLineAdapter>},
        {29, "SellReturnProductRequest", &makeAdapter<SellReturnProductRequestAdapter>},
        {31, "CashRegisterModel", &makeAdapter<CashRegisterModelAdapter>},
        {34, "UserModel", &makeAdapter<UserModelAdapter>},
        {33, "ClockModel", &makeAdapter<ClockModelAdapter>},
        {39, "SellRequestModel", &makeSalesBoxAdapter},
        {42, "PaymentAccount", &makeAdapter<PaymentAccountAdapter>},
    };
    return types;
}

const std::vector<PosBoxManager::BoxDefinition> &PosBoxManager::boxTable()
{
    static const std::vector<BoxDefinition> boxes = {
        {"client", 38},
        {"business_details", 35},
        {"customer_group", 37},
        {"variations", 49},
        {"cash_register", 31},
        {"unit", 46},
        {"user", 34},
        {"business_users", 34},
        {"clock_record", 33},
        {"contacts", 0},
        {"products", 1},
        {"business_locations", 20},
        {kMediaBox, 17},
        {"SellsRequest", 39},
        {"expense_category", 41},
        {"add_expenses_request", 40},
        {"payment_accounts", 42},
        {"category", 47},
        {"brand_list", 6},
        {"tax", 48},
        {kStockReservationsBox, std::nullopt},
        {kShiftDrawerOutboxBox, std::nullopt},
        {kReturnSyncJournalBox, std::nullopt},
    };
    return boxes;
}

QString PosBoxManager::defaultDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw BoxError("There is no documents directory");
    return documents + QStringLiteral("/quillomar/db");
}

void PosBoxManager::registerAdapters(AdapterRegistry &registry)
{
    // A type that already has an adapter keeps it: tests give stand-ins first.
    for (const auto &type : recordTypes()) {
        if (type.makeAdapter && !registry.isRegistered(type.typeId))
            registry.registerAdapter(type.makeAdapter());
    }
}

QCoro::Task<> PosBoxManager::initDatabase() const
{
    co_await initDatabase(defaultDirectory());
}

QCoro::Task<> PosBoxManager::initDatabase(QString directory) const
{
    co_await initDatabase(std::move(directory), nullptr);
}

QCoro::Task<> PosBoxManager::initDatabase(QString directory,
                                          std::function<void(AdapterRegistry &)> addAdapters) const
{
    if (isInitialized())
        throw BoxError("The box database is already open");

    if (!QDir().mkpath(directory))
        throw BoxOpenError(BoxOpenError::Reason::NotWritable, directory.toStdString(),
                           "Cannot create the directory " + directory.toStdString());
    // The database is not encrypted: only this user account may look into its directory.
    QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ExeOwner);

    auto registry = std::make_shared<AdapterRegistry>();
    if (addAdapters)
        addAdapters(*registry);
    registerAdapters(*registry);
    auto database = BoxDatabase::open(directory + QLatin1Char('/') + kDatabaseFileName, registry);
    for (const auto &box : boxTable()) {
        const QString name = QString::fromLatin1(box.name);
        if (box.recordTypeId)
            database->openBox(name, *box.recordTypeId);
        else
            database->openUntypedBox(name);
    }
    installedDatabase() = std::move(database);

    std::exception_ptr failure;
    try {
        // Without the sales-box adapter the sales box opens empty, and marking the journal now
        // would hide the returns already waiting once the adapter is there.
        if (registry->isRegistered(SellRequestModel::kTypeId))
            initializeReturnSyncJournal();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        closeDatabase();
        std::rethrow_exception(failure);
    }

    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QUILLOMAR_VERSION);
    try {
        co_await recordAppVersion(version);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        closeDatabase();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PosBoxManager::recordAppVersion(QString version) const
{
    co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::version,
                                                       version.toStdString());
}

bool PosBoxManager::isInitialized()
{
    return installedDatabase() != nullptr;
}

BoxDatabase &PosBoxManager::database()
{
    if (!installedDatabase())
        throw BoxError("The box database is not open");
    return *installedDatabase();
}

void PosBoxManager::closeDatabase()
{
    installedDatabase().reset();
}

Box &PosBoxManager::shiftDrawerBox() const
{
    return box(QString::fromLatin1(kShiftDrawerOutboxBox));
}

Box &PosBoxManager::box(const QString &name) const
{
    return database().box(name);
}

void PosBoxManager::transaction(const std::function<void()> &work) const
{
    database().transaction(work);
}

// ---- pending work

namespace {

std::function<bool(const nlohmann::json &)> &shiftDrawerStateCheck()
{
    static std::function<bool(const nlohmann::json &)> check;
    return check;
}

template <typename F>
bool anyRecord(const Box &box, F &&test)
{
    bool found = false;
    box.forEachRecord([&](const BoxKey &, const RecordPtr &record) {
        if (!found && record && test(*record))
            found = true;
    });
    return found;
}

bool unsynced(const StoredObject &record)
{
    const auto *syncable = dynamic_cast<const OnlineSyncableModel *>(&record);
    return syncable && !syncable->isSynced();
}

} // namespace

void PosBoxManager::setShiftDrawerStateCheck(
    std::function<bool(const nlohmann::json &)> blocksLogout)
{
    shiftDrawerStateCheck() = std::move(blocksLogout);
}

bool PosBoxManager::hasInventoryReservations() const
{
    // Every entry of the ledger's box is one reservation.
    const Box *ledger = database().findBox(QString::fromLatin1(kStockReservationsBox));
    return ledger && !ledger->isEmpty();
}

bool PosBoxManager::hasShiftDrawerSessionRisk() const
{
    const Box *outbox = database().findBox(QString::fromLatin1(kShiftDrawerOutboxBox));
    if (!outbox)
        return false;
    const auto &check = shiftDrawerStateCheck();
    for (const auto &value : outbox->jsonValues()) {
        if (!value.is_object())
            return true;
        try {
            if (!check || check(value))
                return true;
        } catch (...) {
            return true;
        }
    }
    return false;
}

bool PosBoxManager::isLocalDraft(const SellRequestModel &record)
{
    return record.type() == SellRequestModelType::sell && record.isDraft() && !record.isSynced();
}

bool PosBoxManager::pendingWork(bool countDrafts) const
{
    if (hasInventoryReservations() || hasShiftDrawerSessionRisk())
        return true;
    const bool sells = anyRecord(sellsBox(), [countDrafts](const StoredObject &record) {
        if (!unsynced(record))
            return false;
        const auto *sale = dynamic_cast<const SellRequestModel *>(&record);
        return countDrafts || !sale || !isLocalDraft(*sale);
    });
    if (sells || anyRecord(expensesBox(), unsynced))
        return true;
    const bool customers = anyRecord(customerBox(), [](const StoredObject &record) {
        const auto *customer = dynamic_cast<const CustomerModel *>(&record);
        return customer && !customer->isSynced()
            && customer->name != QString::fromLatin1(kWalkInCustomerName);
    });
    return customers || anyRecord(productBox(), unsynced);
}

bool PosBoxManager::hasPendingSync() const
{
    return pendingWork(true);
}

bool PosBoxManager::hasUnsentUploads() const
{
    return pendingWork(false);
}

int PosBoxManager::localDraftCount() const
{
    int count = 0;
    sellsBox().forEachRecord([&count](const BoxKey &, const RecordPtr &record) {
        const auto *sale = dynamic_cast<const SellRequestModel *>(record.get());
        if (sale && isLocalDraft(*sale))
            ++count;
    });
    return count;
}

// ---- clearing

const std::vector<const char *> &PosBoxManager::accountBoxes()
{
    static const std::vector<const char *> boxes = {
        kReturnSyncJournalBox, "products", "contacts", "customer_group", "cash_register", "user",
        "clock_record", kShiftDrawerOutboxBox, "business_locations", kSellsBox,
        "add_expenses_request", "business_users", "expense_category", "payment_accounts", "unit",
        "category", "brand_list", "tax", "variations", "business_details",
    };
    return boxes;
}

void PosBoxManager::clearAccountBoxes() const
{
    // Runs inside the caller's transaction: a failure on any box leaves every box as it was,
    // rather than an account half emptied.
    openReturnSyncJournal().clear();
    for (const char *name : accountBoxes()) {
        if (Box *box = database().findBox(QString::fromLatin1(name)))
            box->clear();
    }
    initializeReturnSyncJournal();
}

QCoro::Task<> PosBoxManager::clearBoxes() const
{
    if (hasPendingSync())
        throw StateError(kPendingWorkMessage);
    transaction([this] { clearAccountBoxes(); });
    co_return;
}

QCoro::Task<> PosBoxManager::deleteConfig() const
{
    if (hasPendingSync())
        throw StateError(kPendingWorkMessage);
    transaction([this] {
        clearAccountBoxes();
        configBox().clear();
    });
    co_return;
}

bool PosBoxManager::demoOwnsCache(std::int64_t businessId) const
{
    std::optional<std::int64_t> owner;
    bool several = false;
    businessDetailsBox().forEachRecord([&](const BoxKey &, const RecordPtr &record) {
        const auto *details = dynamic_cast<const BusinessDetailsModel *>(record.get());
        if (!details)
            return;
        if (owner && *owner != details->id)
            several = true;
        owner = details->id;
    });
    if (!owner)
        return !hasPendingSync();
    return !several && *owner == businessId;
}

QCoro::Task<> PosBoxManager::clearDemoBoxes(std::int64_t businessId) const
{
    if (businessId < 1)
        throw StateError(kNoDemoSessionMessage);
    if (!demoOwnsCache(businessId))
        throw StateError(kNotDemoDataMessage);
    transaction([this] {
        for (const char *name : {kStockReservationsBox, kMediaBox}) {
            if (Box *box = database().findBox(QString::fromLatin1(name)))
                box->clear();
        }
        clearAccountBoxes();
        configBox().clear();
    });
    co_return;
}

// ---- return journal

Box &PosBoxManager::openReturnSyncJournal() const
{
    return database().openUntypedBox(QString::fromLatin1(kReturnSyncJournalBox));
}

void PosBoxManager::initializeReturnSyncJournal() const
{
    Box &journal = openReturnSyncJournal();
    const BoxKey marker(QString::fromLatin1(kReturnJournalMarker));
    if (journal.containsKey(marker))
        return;
    std::vector<std::pair<BoxKey, nlohmann::json>> entries;
    sellsBox().forEachRecord([&entries](const BoxKey &, const RecordPtr &record) {
        const auto *sale = dynamic_cast<const SellRequestModel *>(record.get());
        if (sale && sale->type() == SellRequestModelType::sellReturn && !sale->isSynced())
            entries.emplace_back(BoxKey(sale->modelId()), kReturnLegacyUncertain);
    });
    entries.emplace_back(marker, "1");
    // One write: the marker never lands without the entries it vouches for.
    journal.putValues(entries);
    journal.flush();
}

} // namespace quillomar
