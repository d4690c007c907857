/*
 * Gives invoice widget tests a fresh environment: an in-memory key-value store, a box database in
 * a temporary folder and a registered cart controller. Set-up opens the storage before it creates
 * the cart, and tear-down closes the database before the folder is removed with the fixture. The
 * free functions build cart lines and modifiers with just the fields these tests need.
 */
#pragma once

#include "widgets/widget_test_support.h"

#include "binding/box_table.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/order/data/model/order_model.h"
#include "features/core/data/model/user_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"
#include "support/app_adapters.h"
#include "support/money_literal.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace quillomar::test {

// Widgets of the invoice panel over the real controllers: the translation tables, the theme,
// a fresh box database and the cart registered as the application has it.
class InvoiceWidgetTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The database is opened inside this folder, so without it the set-up stops here.
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        cart = ServiceRegistry::instance().putPermanent<InvoiceOrdersController>(
            std::make_shared<InvoiceOrdersController>());
    }

    void TearDown() override
    {
        WidgetTest::TearDown();
        // Set-up can stop before the database is open, and tear-down still runs then, so closing
        // is conditional.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The one stored user, with the line-edit rights given.
    static void storeUser(bool canEditPrice, bool canEditDiscount)
    {
        auto user = std::make_shared<UserModel>();
        user->id = 1;
        user->isAdmin = false;
        QStringList rights;
        if (canEditPrice)
            rights << QStringLiteral("edit_product_price_from_pos_screen");
        if (canEditDiscount)
            rights << QStringLiteral("edit_product_discount_from_pos_screen");
        user->allPermissions = rights;
        // The key is fixed, so a test that calls this again with other rights stores to the same
        // entry.
        PosBoxManager::userBox().put(BoxKey(1), user);
    }

    // Replaces the field's text by typing, as the cashier would after selecting it all.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        // Clears the field first, so an empty text leaves it empty and a text its filter refuses
        // does not leave the old value behind.
        QTest::keyClick(field, Qt::Key_Backspace);
        typeText(field, text);
    }

    std::shared_ptr<InvoiceOrdersController> cart;

private:
    QTemporaryDir dir_;
};

// The net and gross prices carry the tax ratio: 10 and 11.5 mean 15 percent. The tax rate id is
// only stored beside them and is not used to work out either price.
inline OrderModel sampleLine(const QString &uuid, const QString &name, std::int64_t quantity, double net, double gross,
                             std::optional<std::int64_t> taxRateId = std::nullopt)
{
    OrderModel line;
    line.uuid = uuid;
    line.productId = QStringLiteral("p") + uuid;
    line.variationId = QStringLiteral("v") + uuid;
    line.productName = name;
    line.unitPrice = moneyOf(net);
    line.unitPriceIncTax = moneyOf(gross);
    line.taxRateId = taxRateId;
    return line.withQuantity(quantity);
}

inline ProductUIModelList modifierList(std::vector<ProductUIModel> rows)
{
    return std::make_shared<const std::vector<ProductUIModel>>(std::move(rows));
}

inline ProductUIModel modifierRow(const QString &variationId, const QString &name, const QString &price)
{
    ProductUIModel row;
    row.variationId = variationId;
    row.name = name;
    row.sellPriceIncTax = price;
    return row;
}

} // namespace quillomar::test
