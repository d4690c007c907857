// The application's box table: every typed box holds records of its own class and gives them
// back after the database is closed and opened again.
#include "box_test_support.h"

#include "binding/box_table.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/category/data/category_model.h"
#include "features/core/data/model/business_details_model.h"
#include "features/core/data/model/cash_register_model.h"
#include "features/core/data/model/clock_model.h"
#include "features/core/data/model/config_model.h"
#include "features/core/data/model/currency.h"
#include "features/core/data/model/user_model.h"
#include "features/customer/data/model/customer_group.h"
#include "features/customer/data/model/customer_model.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/products/data/media.h"
#include "features/products/data/product_model.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/sample_records.h"
#include "sale_records/sale_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <typeinfo>

namespace quillomar::test {
namespace {

using Sample = std::function<RecordPtr()>;

// Returns a factory and not a record, so each call of the Sample makes a new default-constructed R
// that no other box shares. Fits only classes that can be stored and read back with nothing filled
// in.
template <typename R>
Sample plain()
{
    return [] { return std::make_shared<R>(); };
}

// A named function, so that its address can stand in samples() next to the lambdas there.
RecordPtr sampleReturn()
{
    return linelessReturn(QStringLiteral("1001"), false, QStringLiteral("RN-1"));
}

// Records of each typed box's class, by box name; the sales box holds sales and returns.
const std::multimap<std::string, Sample> &samples()
{
    // Built at the first call and shared afterwards; it holds factories, so no record exists until
    // the test calls one. It is a multimap because SellsRequest stands in it twice. Equal keys
    // keep their order of insertion, so the sale comes before the return.
    static const std::multimap<std::string, Sample> all = {
        {"client", plain<ConfigModel>()},
        {"business_details", [] {
             // This record gets an id and a nested currency, so more than default values has to
             // survive the restart.
             auto details = std::make_shared<BusinessDetailsModel>();
             details->id = 7;
             details->currency = std::make_shared<Currency>();
             return RecordPtr(details);
         }},
        {"customer_group", plain<CustomerGroupModel>()},
        {"variations", plain<VariationModel>()},
        {"cash_register", plain<CashRegisterModel>()},
        {"unit", plain<UnitModel>()},
        {"user", plain<UserModel>()},
        {"business_users", plain<UserModel>()},
        {"clock_record", plain<ClockModel>()},
        {"contacts", plain<CustomerModel>()},
        {"products", plain<ProductModel>()},
        {"business_locations", plain<BusinessLocation>()},
        {"media", plain<Media>()},
        {"SellsRequest", [] { return RecordPtr(sampleSale()); }},
        {"SellsRequest", &sampleReturn},
        {"expense_category", plain<ExpenseCategory>()},
        {"add_expenses_request", plain<ExpenseRequest>()},
        {"payment_accounts", plain<PaymentAccount>()},
        {"category", plain<CategoryModel>()},
        {"brand_list", [] { return RecordPtr(brand(QStringLiteral("7"), QStringLiteral("Tea"))); }},
        {"tax", plain<TaxModel>()},
    };
    return all;
}

// Encodes a record with the adapter that the open database has registered for its type id. It
// therefore needs an open database and a registered type. Comparing such bytes compares the stored
// fields of records of different classes without knowing the classes.
QByteArray storedBytes(const StoredObject &record)
{
    const AdapterRegistry &registry = PosBoxManager::database().registry();
    BinaryWriter writer(&registry);
    registry.find(record.recordTypeId())->write(writer, record);
    return writer.bytes();
}

// Puts the samples into each typed box, notes their bytes, closes and reopens the database, then
// compares class and bytes of what comes back.
TEST(AppBoxTable, EveryBoxKeepsRecordsOfItsOwnClassAcrossARestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    // Both openings use this one store, so whatever the first opening keeps in it is there for the
    // second, as after a real restart.
    const auto protectedStore = std::make_shared<InMemoryProtectedStore>();
    const QString dbDir = dir.filePath(QStringLiteral("db"));
    runTaskOrThrow(openBoxDatabase(dbDir, protectedStore));

    // What is expected after the restart. The bytes are taken while the database is open, since
    // storedBytes() borrows its registry.
    struct Put {
        QString box;
        QString key;
        RecordPtr record;
        QByteArray bytes;
    };
    std::vector<Put> puts;
    for (const auto &spec : appBoxTable(protectedStore).boxes) {
        // A box without an adapter is untyped and has no record class to check.
        if (!spec.adapter)
            continue;
        SCOPED_TRACE(spec.name);
        const auto [first, last] = samples().equal_range(spec.name);
        // An empty range means samples() lacks the box, so a typed box added to the table fails
        // here until it gets a sample.
        ASSERT_NE(first, last) << "no sample record for this box";
        int n = 0;
        for (auto it = first; it != last; ++it) {
            const RecordPtr record = it->second();
            // The sale and the return share one box and so must both report the type id of its
            // single adapter.
            EXPECT_EQ(record->recordTypeId(), spec.adapter->typeId());
            const QString box = QString::fromLatin1(spec.name);
            // Numbering starts again in each box: in SellsRequest the sale gets k0 and the return
            // k1.
            const QString key = QStringLiteral("k%1").arg(n++);
            PosBoxManager::box(box).put(key, record);
            puts.push_back({box, key, record, storedBytes(*record)});
        }
    }

    // The database must be closed first, because opening it while it is open throws.
    PosBoxManager::closeDatabase();
    runTaskOrThrow(openBoxDatabase(dbDir, protectedStore));
    // A record that cannot be decoded does not stop the opening but is quarantined, so failures
    // have to be looked for here.
    EXPECT_TRUE(PosBoxManager::database().quarantinedRecords().empty());
    for (const auto &put : puts) {
        // The class name tells the sale from the return, which have the same box name.
        SCOPED_TRACE(put.box.toStdString() + " " + typeid(*put.record).name());
        const RecordPtr back = PosBoxManager::box(put.box).record(put.key);
        ASSERT_TRUE(back);
        // typeid of the dereferenced pointers gives the dynamic class. A return that came back as
        // a sale fails here even though both have the same type id.
        EXPECT_EQ(typeid(*back), typeid(*put.record));
        EXPECT_EQ(storedBytes(*back), put.bytes);
    }

    // The manager and the cache storage are shared by the whole process, so they are cleared for
    // the next test.
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
