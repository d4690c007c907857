// The binding's rows for the catalogue, account and customer repositories: lazy factories that
// build again after removal (the tax and variation ones always handing out their one object),
// and permanent entries the route clean-up never removes.
#include "binding/box_table.h"
#include "support/app_adapters.h"
#include "binding/app/app_binding.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/core/data/model/business_details_model.h"
#include "features/customer/data/model/customer_model.h"
#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "features/products/data/repository/product_repository.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/units/data/repository/units_repository.h"
#include "features/variations/data/repository/variation_repository.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/dropdown_search/src/dropdown_search_items_controller.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/fake_connectivity_monitor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Runs the real AppBinding against the process-wide ServiceRegistry and checks how its rows build,
// hand out and release their objects. Each test starts from a reset registry with an in-memory
// key-value store and a fake connectivity monitor, so nothing built by one test reaches the next.
// rebuilt() takes a type through find, remove and find, and the tests compare the two objects it
// returns. The other tests remove permanent rows and dialog controllers directly, and the last one
// opens a box database to see what the customer repository writes.
class RegistryRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceRegistry::instance().reset();
        // The store goes in before the binding runs because some rows are built during
        // dependencies(), and those objects should already meet the in-memory store.
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); })
            .dependencies();
    }
    void TearDown() override
    {
        // Queued events run while the registry's objects still exist. The second drain takes
        // whatever their destruction queued, and only then is the store taken away.
        drainEvents();
        ServiceRegistry::instance().reset();
        drainEvents();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Looks the type up, removes it and looks it up again: the factory must build once more.
    template <typename T>
    static std::pair<std::shared_ptr<T>, std::shared_ptr<T>> rebuilt()
    {
        auto &registry = ServiceRegistry::instance();
        auto first = registry.find<T>();
        EXPECT_EQ(registry.find<T>(), first) << "the same object while it lives";
        // A plain remove answers true for a factory row. Permanent rows answer false to the same
        // call.
        EXPECT_TRUE(registry.remove<T>());
        EXPECT_TRUE(registry.isRegistered<T>()) << "the factory stays";
        EXPECT_FALSE(registry.isBuilt<T>());
        // The first object is still held here, so the second cannot be allocated at its address.
        // That is what lets callers tell a new object from the old one by comparing pointers.
        return {first, registry.find<T>()};
    }
};

TEST_F(RegistryRowsTest, FactoryRowsBuildOnDemandAndAgainAfterRemoval)
{
    auto &registry = ServiceRegistry::instance();
    // These must be asked before the first find, since the lookup itself builds the object.
    EXPECT_FALSE(registry.isBuilt<UnitsRepository>());
    EXPECT_FALSE(registry.isBuilt<CategoryRepository>());

    auto units = rebuilt<UnitsRepository>();
    EXPECT_NE(dynamic_cast<UnitsRepositoryImpl *>(units.first.get()), nullptr);
    EXPECT_NE(units.first, units.second);
    auto locations = rebuilt<BusinessLocationRepository>();
    EXPECT_NE(dynamic_cast<BusinessLocationRepoImpl *>(locations.first.get()), nullptr);
    EXPECT_NE(locations.first, locations.second);
    auto categories = rebuilt<CategoryRepository>();
    EXPECT_NE(dynamic_cast<CategoryRepositoryImpl *>(categories.first.get()), nullptr);
    EXPECT_NE(categories.first, categories.second);
    auto brands = rebuilt<BrandRepository>();
    EXPECT_NE(dynamic_cast<BrandRepositoryImpl *>(brands.first.get()), nullptr);
    EXPECT_NE(brands.first, brands.second);
}

TEST_F(RegistryRowsTest, TaxAndVariationRowsHandOutTheirOneObjectEveryTime)
{
    auto taxes = rebuilt<TaxRepository>();
    // rebuilt() has also checked that the registry no longer counts the object as built after
    // removal, so the same pointer here comes from the factory and not from an entry that
    // survived.
    EXPECT_EQ(taxes.first, taxes.second);
    EXPECT_NE(dynamic_cast<TaxRepositoryImpl *>(taxes.first.get()), nullptr);
    auto variations = rebuilt<BaseVariationRepository>();
    EXPECT_EQ(variations.first, variations.second);
    EXPECT_NE(dynamic_cast<VariationRepositoryImpl *>(variations.first.get()), nullptr);

    // Also across a route's clean-up; a whole new binding brings its own.
    auto &registry = ServiceRegistry::instance();
    registry.setCurrentRoute(QStringLiteral("/home"));
    // The object found above was built with no route set. Removing it makes the next find build
    // the entry while /home is current, so the clean-up of /home applies to it.
    registry.remove<TaxRepository>();
    auto underRoute = registry.find<TaxRepository>();
    registry.routeRemoved(QStringLiteral("/home"));
    // The route is cleared so that the lookups below are not made under a route that has already
    // been removed.
    registry.setCurrentRoute(QString());
    EXPECT_FALSE(registry.isBuilt<TaxRepository>());
    EXPECT_EQ(registry.find<TaxRepository>(), underRoute);
    registry.reset();
    AppBinding([] { return std::make_unique<FakeConnectivityMonitor>(); }).dependencies();
    EXPECT_NE(registry.find<TaxRepository>(), nullptr);
    EXPECT_EQ(registry.find<TaxRepository>(), registry.find<TaxRepository>());
    EXPECT_NE(registry.find<BaseVariationRepository>(), nullptr);
}

TEST_F(RegistryRowsTest, AccountCustomerAndProductRowsArePermanent)
{
    auto &registry = ServiceRegistry::instance();
    // Asked before any find, so being built already can only come from the binding itself.
    ASSERT_TRUE(registry.isBuilt<BasePaymentAccountRepo>());
    ASSERT_TRUE(registry.isBuilt<BaseCustomerRepository>());
    ASSERT_TRUE(registry.isBuilt<BaseProductRepository>());
    EXPECT_NE(dynamic_cast<PaymentAccountRepoImpl *>(registry.find<BasePaymentAccountRepo>().get()), nullptr);
    EXPECT_NE(dynamic_cast<CustomerRepositoryImpl *>(registry.find<BaseCustomerRepository>().get()), nullptr);
    EXPECT_NE(dynamic_cast<ProductRepositoryImpl *>(registry.find<BaseProductRepository>().get()), nullptr);

    const auto accounts = registry.find<BasePaymentAccountRepo>();
    // No route was set in this test, so the clean-up runs for the empty name. Neither it nor the
    // refused removals below may replace the object held in accounts.
    registry.routeRemoved(QString());
    EXPECT_FALSE(registry.remove<BasePaymentAccountRepo>());
    EXPECT_FALSE(registry.remove<BaseCustomerRepository>());
    EXPECT_FALSE(registry.remove<BaseProductRepository>());
    EXPECT_EQ(registry.find<BasePaymentAccountRepo>(), accounts);
}

TEST_F(RegistryRowsTest, TheDropdownSearchRowIsAFactoryThatNothingBuildsAtStart)
{
    auto &registry = ServiceRegistry::instance();
    ASSERT_TRUE(registry.isRegistered<DropdownSearchItemController>());
    EXPECT_FALSE(registry.isBuilt<DropdownSearchItemController>());
    auto [first, second] = rebuilt<DropdownSearchItemController>();
    EXPECT_NE(first, second);
    // Removal closes the controller even though the test still holds a pointer to it, while the
    // lookup hands out the new one already initialized.
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(second->isInitialized());
    EXPECT_FALSE(second->flag());
    EXPECT_EQ(second->focusNode(), nullptr);
}

// The customer and split-payment dialogs' controllers get the on-screen keyboard from the
// registry and put it away when their dialog closes (the controller is removed).
TEST_F(RegistryRowsTest, CustomerAndSplitPaymentRowsPutTheKeyboardAwayWhenTheirDialogCloses)
{
    auto &registry = ServiceRegistry::instance();
    // One keyboard object is watched through both rows, so the controllers have to act on the
    // registry's keyboard and not on one of their own.
    const auto keyboard = registry.find<KeyboardController>();
    const std::pair<const char *, std::function<void()>> rows[] = {
        {"customer", [&] {
             registry.find<AddCustomerController>();
             // Only this row passes true to remove. The split payment controller goes with a plain
             // remove.
             EXPECT_TRUE(registry.remove<AddCustomerController>(true));
         }},
        {"split payment", [&] {
             registry.find<MultiplePayController>();
             EXPECT_TRUE(registry.remove<MultiplePayController>());
         }},
    };
    for (const auto &[name, openAndClose] : rows) {
        SCOPED_TRACE(name);
        // The keyboard is shown again for each row, otherwise the second row would pass on the
        // state the first one left behind.
        keyboard->initNormal();
        ASSERT_TRUE(keyboard->isVisible());
        openAndClose();
        // Events run before the check, so hiding that is queued instead of done at once is seen as
        // well.
        drainEvents();
        EXPECT_FALSE(keyboard->isVisible());
    }
}

// Contacts created on this device carry the signed-in business: the one stored in the
// business-details box, and none once the account's boxes are cleared.
TEST_F(RegistryRowsTest, CustomerRowStampsTheStoredBusinessOnLocalContacts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The permanent customer repository was built in SetUp, before this database was opened, so it
    // has to reach the boxes when it is called and not when it is constructed.
    runTask(openBoxDatabase(dir.filePath(QStringLiteral("db")), test::newProtectedStore()));
    auto details = std::make_shared<BusinessDetailsModel>();
    details->id = 42;
    PosBoxManager::businessDetailsBox().put(details->modelId(), details);

    const auto customers = ServiceRegistry::instance().find<BaseCustomerRepository>();
    const auto create = [&](const QString &uuid) {
        CustomerModel contact;
        contact.firstName = QStringLiteral("Mona ") + uuid;
        contact.modelUuid = uuid;
        EXPECT_TRUE(runTask(customers->createCustomer(contact)).isValue());
        const auto stored = PosBoxManager::customerBox().get<CustomerModel>(uuid);
        // The marker text keeps a contact that was never written apart from one written without a
        // business.
        return stored ? stored->businessId : std::optional<QString>(QStringLiteral("(not stored)"));
    };
    EXPECT_EQ(create(QStringLiteral("c-1")), QStringLiteral("42"));

    // The same repository object is used again, so this also shows that the business is read for
    // each contact and not kept from the first one.
    PosBoxManager::businessDetailsBox().clear();
    // The expected value is an empty text. An absent optional would not compare equal to it.
    EXPECT_EQ(create(QStringLiteral("c-2")), QString());
    // Closed here because dir deletes its folder at the end of this body, before TearDown runs.
    PosBoxManager::closeDatabase();
}

} // namespace
} // namespace quillomar::test
