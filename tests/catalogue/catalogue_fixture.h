/*
 * Builds sample catalogue rows and gives each test its own box database with the catalogue
 * controllers running over it. Rows start as JSON, are parsed into variation models, go into the
 * variation box, and are read back through the repositories when the catalogue is loaded.
 * Meanwhile a listener on the event bus records added products and error messages for the test to
 * inspect. A second, independent catalogue can be read from the same box as a reference for the
 * first. SetUp loads nothing, so a test stores its rows and then calls load().
 */
#pragma once

#include "binding/box_table.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/brand/data/repository/brand_repository.h"
#include "features/category/data/repository/category_repository.h"
#include "features/products/data/repository/product_repository.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/app_adapters.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace quillomar::test {

// A stored product row as the back-end sends it: product 1<id>, sellable everywhere, 5 in stock
// at branch 1; `extra` replaces or adds fields.
inline nlohmann::json shopRow(int variationId, const QString &name, const QString &code,
                              const nlohmann::json &extra = nlohmann::json::object())
{
    // The ids are sums, not joined digits: variationId 12 gives product_id "1012" and
    // product_variation_id "2012".
    nlohmann::json row = {
        {"variation_id", variationId},
        {"variation_name", "DUMMY"},
        {"product_id", std::to_string(1000 + variationId)},
        {"product_name", name.toStdString()},
        {"sub_sku", code.toStdString()},
        {"sku", code.toStdString()},
        {"type", "single"},
        {"product_variation_id", std::to_string(2000 + variationId)},
        {"default_purchase_price", "8.0000"},
        {"dpp_inc_tax", "9.2000"},
        {"default_sell_price", "10.0000"},
        {"sell_price_inc_tax", "11.5000"},
        {"tax_id", nullptr},
        {"variation_location_details", nlohmann::json::array({{{"location_id", "1"}, {"qty_available", "5.0000"}}})},
    };
    // Set before `extra` is applied, so a variation_name passed by the caller still wins over this
    // null.
    row["variation_name"] = nullptr;
    // Replacement is by whole top-level key, with no deep merge: an `extra` holding
    // variation_location_details must give the full array, and a null value is stored as null
    // rather than removing the key.
    for (const auto &[key, value] : extra.items())
        row[key] = value;
    return row;
}

inline std::shared_ptr<const VariationModel> variationOf(const nlohmann::json &json)
{
    return VariationModel::fromJson(json);
}

// The box's catalogue read whole, on this thread, every time: none of the store's shortcuts
// (no reading on the pool, no log of changes).
class FullReadVariations final : public BaseVariationRepository {
public:
    Outcome<Variations> getVariations() const override { return box_.getVariations(); }
    Outcome<Variations> getProductModifiers(const QStringList &productIds) const override
    {
        return box_.getProductModifiers(productIds);
    }
    Outcome<std::vector<CatalogueRow>> getCatalogueRows() const override { return box_.getCatalogueRows(); }

private:
    // Held as a member, not inherited from, so only the three reads forwarded above reach it;
    // whatever else the base class offers keeps the base's own behaviour.
    VariationRepositoryImpl box_;
};

// A fresh box database, the catalogue controllers over it at branch 1, and every add-product
// event posted.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(databaseFolder(), newProtectedStore()));
        // Subscribed before the controllers exist, so events posted while they are being built are
        // recorded too. Event kinds other than these two are ignored.
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            if (const auto *added = std::get_if<pos_event::AddProductToInvoice>(&event))
                added_.push_back(added->product);
            else if (const auto *error = std::get_if<pos_event::OnError>(&event))
                errors_.append(std::get<pos_error::Message>(error->error).message);
        });
        list = std::make_shared<VariationListController>(
            std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
            std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
        // The branch is passed as a callback over the fixture's field, so a test that changes
        // `branch` is seen the next time the controller asks for it.
        catalogue = std::make_shared<HomeRightController>(list, [this] { return branch; });
    }
    void TearDown() override
    {
        // The order matters: recording stops first, then the fixture lets go of its controllers
        // while the box is still open, and the database closes last.
        posted_.cancel();
        catalogue.reset();
        list.reset();
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, and a test may have closed
        // the database itself, so it may not be open here.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Each row is keyed by its model's own id, and the whole batch goes to the box in one putAll
    // call.
    void store(const std::vector<nlohmann::json> &rows)
    {
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (const auto &json : rows) {
            auto row = VariationModel::fromJson(json);
            entries.emplace_back(BoxKey(row->modelId()), row);
        }
        PosBoxManager::variationBox().putAll(entries);
    }
    void load() { catalogue->onInit(); }
    // A catalogue of its own that reads the box afresh, whole, on this thread, at the branch.
    std::unique_ptr<HomeRightController> readAfresh()
    {
        // The callback captures the fixture, so the returned controller must not outlive the test.
        auto controller = std::make_unique<HomeRightController>(
            std::make_shared<VariationListController>(
                std::make_shared<FullReadVariations>(), std::make_shared<ProductRepositoryImpl>(),
                std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>()),
            [this] { return branch; });
        controller->onInit();
        return controller;
    }
    // The rows a list holds are those of the catalogue read afresh, in the same order.
    static void expectRowsAsRead(const VariationListController &list, HomeRightController &fresh)
    {
        const auto &held = *list.variationRows.value();
        const auto &read = *fresh.variationListController().variationRows.value();
        // Equal sizes are needed before the loop indexes both lists by `i`. A failed ASSERT leaves
        // only this helper, so the calling test carries on unless it checks for fatal failures.
        ASSERT_EQ(held.size(), read.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            ASSERT_EQ(held[i].packed(), read[i].packed()) << i;
            ASSERT_EQ(held[i].key(), read[i].key()) << i;
        }
    }
    // Closes the box database and opens it again, as a restart does.
    void reopenDatabase()
    {
        // The folder stays the same, so the new session opens the files of the old one. `list` and
        // `catalogue` are neither rebuilt nor reloaded here.
        PosBoxManager::closeDatabase();
        runTask(openBoxDatabase(databaseFolder(), newProtectedStore()));
    }
    QString databaseFolder() const { return dir_.filePath(QStringLiteral("db")); }

    QStringList shownNames() const
    {
        QStringList names;
        for (const auto &product : catalogue->products())
            names.append(product.name);
        return names;
    }
    std::vector<ProductUIModelPtr> added()
    {
        // Pending events are drained before the copy is taken, so the result includes those posted
        // just before the call. The record is never cleared and covers everything since SetUp.
        drainEvents();
        return added_;
    }
    QStringList errors()
    {
        drainEvents();
        return errors_;
    }

    // Matches the location_id "1" that shopRow gives its stock.
    QString branch = QStringLiteral("1");
    std::shared_ptr<VariationListController> list;
    std::shared_ptr<HomeRightController> catalogue;

private:
    // Removed with the fixture object, which happens after TearDown has closed the database inside
    // it.
    QTemporaryDir dir_;
    BusSubscription posted_;
    std::vector<ProductUIModelPtr> added_;
    QStringList errors_;
};

} // namespace quillomar::test
