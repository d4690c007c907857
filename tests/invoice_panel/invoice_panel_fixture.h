/*
 * Gives the tests fresh storage and a text log of the events on the bus, with small builders for
 * catalogue rows, cart lines and modifier lists. Setting up installs an in-memory key-value store,
 * opens the box database and then starts listening; tearing down stops listening first and closes
 * the storage after that. Events reach the log when the bus is drained, so tests read it through
 * postedEvents(). A derived fixture calls this SetUp() before its own work and this TearDown()
 * after it.
 */
#pragma once

#include "features/order/data/model/order_model.h"
#include "features/order/data/model/product_ui_model.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include "binding/box_table.h"
#include "packages/cache_storage/key_value_store.h"
#include "support/app_adapters.h"
#include "support/async.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

namespace quillomar::test {

// A fresh box database in a temporary folder, and the text of every event posted on the bus.
class InvoicePanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &e) { events << toString(e); });
    }
    void TearDown() override
    {
        // The listener writes into this fixture, so it is stopped before anything else is taken
        // down.
        posted_.cancel();
        // Tear-down also runs when SetUp() stopped at the folder check, and then there is no
        // database to close.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // The events posted so far, after the bus has delivered them.
    QStringList postedEvents()
    {
        drainEvents();
        return events;
    }

    QStringList events;

private:
    QTemporaryDir dir_;
    BusSubscription posted_;
};

inline ProductUIModel catalogueRow(const QString &variationId, const QString &net, const QString &gross)
{
    // The three ids differ by prefix, so 31 gives p31, pv31 and 31, and a mix-up between them
    // shows in a test.
    ProductUIModel row;
    row.productId = QStringLiteral("p") + variationId;
    row.productVariationId = QStringLiteral("pv") + variationId;
    row.variationId = variationId;
    row.name = QStringLiteral("Product ") + variationId;
    row.defaultSellPrice = net;
    row.sellPriceIncTax = gross;
    return row;
}

inline OrderModel cartLine(const QString &uuid, const QString &variationId, std::int64_t quantity, double price)
{
    OrderModel line;
    line.uuid = uuid;
    line.variationId = variationId;
    line.unitPrice = moneyOf(price);
    line.unitPriceIncTax = moneyOf(price);
    // The quantity comes last because the subtotal is worked out from the prices set above: 2 at
    // 10 gives 20.
    return line.withQuantity(quantity);
}

inline ProductUIModelList modifierList(std::vector<ProductUIModel> rows)
{
    return std::make_shared<const std::vector<ProductUIModel>>(std::move(rows));
}

} // namespace quillomar::test
