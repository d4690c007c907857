#include "catalogue_fixture.h"

#include "features/home/home_right_view/product_ui_mapping.h"
#include "features/products/data/product_model.h"
#include "packages/pos_caching/box_index_cache.h"
#include "runtime/clock.h"

#include <QDir>
#include <QStringList>
#include <QFile>

#include <functional>

namespace quillomar::test {
namespace {

using CatalogueControllersTest = CatalogueFixture;

TEST_F(CatalogueControllersTest, MapsNamesStockAndTaxIdentity)
{
    store({
        shopRow(1, QStringLiteral("Tea"), QStringLiteral("T1")),
        shopRow(2, QStringLiteral("Shirt"), QStringLiteral("S1"), {{"variation_name", "Red"}}),
        shopRow(3, QStringLiteral("Oil"), QStringLiteral("O1"),
                {{"variation_location_details", {{{"location_id", "1"}, {"qty_available", "2.9"}}}}, {"tax_id", 3}}),
        shopRow(4, QStringLiteral("Salt"), QStringLiteral("N1"),
                {{"variation_location_details", {{{"location_id", "2"}, {"qty_available", "4"}}}}, {"tax_id", "0.0"}}),
        shopRow(5, QStringLiteral("Debt"), QStringLiteral("D1"),
                {{"variation_location_details", {{{"location_id", "1"}, {"qty_available", "-3"}}}}, {"tax_id", " "}}),
        // "DUMMY" names the one variation of a product without variations: not shown.
        shopRow(6, QStringLiteral("Soap"), QStringLiteral("P1"), {{"variation_name", "DUMMY"}}),
    });
    load();
    const auto products = catalogue->products();
    ASSERT_EQ(products.size(), 6u);
    struct Expected {
        QString name;
        std::int64_t quantity;
        std::optional<std::int64_t> tax;
    };
    const std::vector<Expected> expected = {
        {"Tea", 5, std::nullopt}, {"Shirt - Red", 5, std::nullopt}, {"Oil", 2, 3}, {"Salt", 0, std::nullopt},
        {"Debt", -3, std::nullopt}, {"Soap", 5, std::nullopt}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(products[i].name, expected[i].name);
        EXPECT_EQ(products[i].quantity, expected[i].quantity) << expected[i].name.toStdString();
        EXPECT_EQ(products[i].taxRateId, expected[i].tax) << expected[i].name.toStdString();
    }
    EXPECT_EQ(products[0].sellPriceIncTax, QStringLiteral("11.5000"));
    EXPECT_EQ(products[0].variationId, QStringLiteral("1"));
    EXPECT_EQ(products[0].productSku, QStringLiteral("T1"));
}

// The start before the first download finds no catalogue; the download's reload finds a large
// one, read away from the screen (with the branch's sellable rows and facets): until it is read
// the screen keeps what it showed, then every row is shown and scanned, with the lists a load on
// this thread gives, and a load that comes meanwhile is the one that counts.
TEST_F(CatalogueControllersTest, AFirstLargeCatalogueIsShownOnceItIsRead)
{
    load();
    EXPECT_TRUE(catalogue->products().empty());
    const int count = int(VariationListController::kReadOnPoolFrom) + 5;
    std::vector<nlohmann::json> rows;
    for (int i = 1; i <= count; ++i) {
        nlohmann::json fields = {{"category_id", std::to_string(i % 3 + 1)},
                                 {"category", "Shelf " + std::to_string(i % 3 + 1)},
                                 {"brand_id", std::to_string(i % 2 + 1)},
                                 {"brand_name", i % 2 ? "Odd" : "Even"}};
        if (i % 7 == 0) // sold at branch 2 only
            fields["product_locations"] = {{{"id", 2}}};
        if (i == 11) // left out, the others shown
            fields["tax_id"] = "abc";
        rows.push_back(shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i), fields));
    }
    store(rows);
    int announced = 0;
    const auto watch = list->variationRows.subscribe([&announced](const auto &) { ++announced; });

    load();
    ASSERT_TRUE(spinUntil([this] { return !list->isReading(); }));
    drainEvents();
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(catalogue->products().size(), std::size_t(count - count / 7 - 1));
    const auto scanned = catalogue->productsWithCode(QStringLiteral("c%1").arg(count));
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned.front().name, QStringLiteral("Item %1").arg(count));
    EXPECT_TRUE(catalogue->productsWithCode(QStringLiteral("C11")).empty());
    // The same lists as the catalogue read afresh on this thread, at either branch.
    const auto fresh = readAfresh();
    for (const QString &at : {QStringLiteral("1"), QStringLiteral("2")}) {
        catalogue->onLocationChanged(at);
        fresh->onLocationChanged(at);
        EXPECT_EQ(catalogue->productPositions(), fresh->productPositions()) << at.toStdString();
        EXPECT_EQ(catalogue->categories(), fresh->categories()) << at.toStdString();
        EXPECT_EQ(catalogue->brands(), fresh->brands()) << at.toStdString();
        EXPECT_EQ(catalogue->categories().size(), 3u) << at.toStdString();
        EXPECT_EQ(catalogue->brands().size(), 2u) << at.toStdString();
    }
    catalogue->onLocationChanged(branch);

    // A second download's reload begun and another load right after: the rows are those of the
    // last load, announced by it.
    PosBoxManager::variationBox().clear();
    load();
    EXPECT_TRUE(catalogue->products().empty());
    rows.pop_back();
    store(rows);
    load();
    store({shopRow(count + 1, QStringLiteral("Late"), QStringLiteral("L1"))});
    load();
    ASSERT_TRUE(spinUntil([this] { return !list->isReading(); }));
    drainEvents();
    // The last row taken out, "Late" come: as many as before.
    EXPECT_EQ(catalogue->products().size(), std::size_t(count - count / 7 - 1));
    EXPECT_EQ(catalogue->productsWithCode(QStringLiteral("L1")).size(), 1u);
}

QStringList answersOf(const HomeRightController &catalogue, int codes);

// A catalogue of several slices' walk is made into rows on the pool while it is walked: the rows
// held and every answer are those of a full read, also when a row is written between two
// slices (the walk begins again over the store as it is now) or a load comes mid-walk.
TEST_F(CatalogueControllersTest, ACatalogueWalkedInSeveralSlicesIsMadeWholeAndInOrder)
{
    const int count = int(VariationListController::kRecordsPerSlice) * 2 + 5;
    std::vector<nlohmann::json> rows;
    for (int i = 1; i <= count; ++i) {
        nlohmann::json fields = {{"category_id", std::to_string(i % 5 + 1)}, {"category", "Shelf " + std::to_string(i % 5 + 1)}};
        if (i % 9 == 0) // sold at branch 2 only
            fields["product_locations"] = {{{"id", 2}}};
        rows.push_back(shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i), fields));
    }
    store(rows);
    struct Case {
        const char *what;
        std::function<void(HomeRightController &)> midWalk; // after the walk's first slice
    };
    const Case cases[] = {
        {"walked undisturbed", [](HomeRightController &) {}},
        {"a row renamed and one added between two slices",
         [&](HomeRightController &) {
             store({shopRow(3, QStringLiteral("Renamed"), QStringLiteral("C3")),
                    shopRow(count + 1, QStringLiteral("Late"), QStringLiteral("C%1").arg(count + 1))});
         }},
        {"another load mid-walk", [](HomeRightController &walked) { walked.onInit(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A catalogue of its own each time, empty as at a start.
        auto list = std::make_shared<VariationListController>(
            std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
            std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
        HomeRightController walked(list, [this] { return branch; });
        walked.onInit();
        ASSERT_TRUE(list->isReading());
        // The queued start of the walk and its first slice.
        QCoreApplication::processEvents();
        c.midWalk(walked);
        ASSERT_TRUE(spinUntil([&] { return !list->isReading(); }));
        drainEvents();
        const auto fresh = readAfresh();
        expectRowsAsRead(*list, *fresh);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(answersOf(walked, 0), answersOf(*fresh, 0));
        EXPECT_EQ(walked.productsWithCode(QStringLiteral("C3")).front().name,
                  fresh->productsWithCode(QStringLiteral("C3")).front().name);
    }
}

// The store's catalogue texts read a slice at a time give the texts of the whole walk, in its
// order; a store changed between two slices is read again from its start, and a change after
// the last slice is told.
TEST_F(CatalogueControllersTest, TheCatalogueTextsReadInSlicesAreTheStoresTexts)
{
    const auto allTexts = [] {
        std::vector<QString> texts;
        PosBoxManager::variationBox().forEachIndexValue(QString::fromLatin1(VariationRepositoryImpl::kCatalogueIndex),
                                                        [&](const BoxKey &, const QString &text) { texts.push_back(text); });
        return texts;
    };
    std::vector<nlohmann::json> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back(shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i)));
    store(rows);
    drainEvents();
    struct Case {
        const char *name;
        std::size_t slice;
        bool changeBetween;
    };
    for (const Case &c : {Case{"one slice", 10, false}, Case{"slices of three", 3, false}, Case{"one record a slice", 1, false},
                          Case{"changed between slices", 3, true}}) {
        SCOPED_TRACE(c.name);
        const auto reader = VariationRepositoryImpl().catalogueTextsReader();
        ASSERT_NE(reader, nullptr);
        std::optional<bool> done = reader->readMore(c.slice);
        if (c.changeBetween) {
            store({shopRow(2, QStringLiteral("Renamed"), QStringLiteral("C2"))});
            drainEvents();
        }
        int slices = 1;
        while (done && !*done && slices < 100) {
            done = reader->readMore(c.slice);
            ++slices;
        }
        ASSERT_EQ(done, std::optional<bool>(true));
        EXPECT_FALSE(reader->changed());
        EXPECT_EQ(reader->take(), allTexts());
    }
    // A change after the last slice: the texts read are no longer the store's.
    const auto reader = VariationRepositoryImpl().catalogueTextsReader();
    ASSERT_EQ(reader->readMore(100), std::optional<bool>(true));
    store({shopRow(3, QStringLiteral("Renamed again"), QStringLiteral("C3"))});
    drainEvents();
    EXPECT_TRUE(reader->changed());
}

// A turn's walk over the store's texts ends at the slice's count of records, or sooner once
// its time went by on the clock, also when that time passed while the thread was kept from
// running; the walk's end and a store that does not read end it at once.
TEST(CatalogueTextsSliceTest, ASliceEndsAtItsCountOrOnceItsTimeWentBy)
{
    // Each step moves the clock on by stepMs, as a thread kept from its core finds it.
    class Steps final : public CatalogueTextsReader {
    public:
        Steps(FakeClock &clock, qint64 stepMs, int doneAt, int failAt)
            : clock_(clock), stepMs_(stepMs), doneAt_(doneAt), failAt_(failAt) {}
        std::optional<bool> readMore(std::size_t records) override
        {
            EXPECT_EQ(records, VariationListController::kRecordsPerStep);
            clock_.advance(stepMs_);
            ++steps;
            if (steps == failAt_)
                return std::nullopt;
            return steps == doneAt_;
        }
        bool changed() const override { return false; }
        std::vector<QString> take() override { return {}; }
        std::vector<BoxKey> takeKeys() override { return {}; }
        IndexMark mark() const override { return {}; }
        int steps = 0;

    private:
        FakeClock &clock_;
        qint64 stepMs_;
        int doneAt_;
        int failAt_;
    };
    constexpr int kFullSlice =
        int(VariationListController::kRecordsPerSlice / VariationListController::kRecordsPerStep);
    constexpr qint64 kSliceMs = VariationListController::kReadSliceMs;
    struct Case {
        const char *what;
        qint64 stepMs;
        int doneAt;
        int failAt;
        int steps;
        std::optional<bool> done;
    };
    const Case cases[] = {
        {"a quick store: the whole count", 0, 0, 0, kFullSlice, false},
        {"a thread kept from its core: one step", kSliceMs + 30, 0, 0, 1, false},
        {"slow steps: until the time went by", 1, 0, 0, int(kSliceMs), false},
        {"the walk ends first", 0, 3, 0, 3, true},
        {"the store fails", 0, 0, 2, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        Steps reader(clock, c.stepMs, c.doneAt, c.failAt);
        EXPECT_EQ(VariationListController::readTextsSlice(reader, clock), c.done);
        EXPECT_EQ(reader.steps, c.steps);
    }
}

TEST(ProductMappingTest, TaxIdentityAndRequiredFieldsFailTheWholeList)
{
    struct Case {
        nlohmann::json extra;
        const char *error;
    };
    const std::vector<Case> cases = {
        {{{"tax_id", 3.5}}, "Invalid product tax identity."},
        {{{"tax_id", -1}}, "Invalid product tax identity."},
        {{{"tax_id", "word"}}, "Invalid product tax identity."},
        {{{"default_sell_price", nullptr}}, "The product row has no default_sell_price."},
        {{{"product_variation_id", nullptr}}, "The product row has no product_variation_id."},
        {{{"variation_location_details", {{{"location_id", "1"}, {"qty_available", "many"}}}}},
         "The product row's stock is not a number."},
    };
    for (const auto &c : cases) {
        const std::vector<std::shared_ptr<const VariationModel>> rows = {
            variationOf(shopRow(1, QStringLiteral("Good"), QStringLiteral("G"))),
            variationOf(shopRow(2, QStringLiteral("Bad"), QStringLiteral("B"), c.extra))};
        try {
            ProductVariationUIExtension::mapToProductUIModels(rows, QStringLiteral("1"));
            ADD_FAILURE() << "no failure for " << c.error;
        } catch (const CatalogueFormatError &error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    EXPECT_EQ(ProductVariationUIExtension::getVariationQuantity(
                  *variationOf(shopRow(1, QStringLiteral("Add-on"), QStringLiteral("M"), {{"type", "modifier"}})),
                  QStringLiteral("1")),
              1);
}

TEST_F(CatalogueControllersTest, AMalformedRowIsLeftOutAndTheScannerDoesNotFindIt)
{
    store({
        shopRow(1, QStringLiteral("Tea"), QStringLiteral("T1")),
        shopRow(2, QStringLiteral("Broken tax"), QStringLiteral("BT"), {{"tax_id", "abc"}}),
        shopRow(3, QStringLiteral("No price"), QStringLiteral("NP"), {{"sell_price_inc_tax", nullptr}}),
        shopRow(4, QStringLiteral("Coffee"), QStringLiteral("C1")),
    });
    load();
    EXPECT_EQ(shownNames(), QStringList({"Tea", "Coffee"}));
    EXPECT_TRUE(catalogue->productsWithCode(QStringLiteral("BT")).empty());
    EXPECT_TRUE(catalogue->productsWithCode(QStringLiteral("NP")).empty());
    EXPECT_EQ(catalogue->productsWithCode(QStringLiteral(" c1 ")).size(), 1u);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CatalogueControllersTest, SellabilityFilterAndReloadKeepTheFilter)
{
    store({
        shopRow(1, QStringLiteral("Tea"), QStringLiteral("T1"), {{"category_id", "7"}}),
        shopRow(2, QStringLiteral("Hidden"), QStringLiteral("H1"), {{"not_for_selling", " TRUE "}}),
        shopRow(3, QStringLiteral("Elsewhere"), QStringLiteral("E1"), {{"product_locations", {{{"id", 2}}}}}),
        shopRow(4, QStringLiteral("Here by code"), QStringLiteral("E2"), {{"product_locations", {{{"id", 2}, {"location_id", "1"}}}}}),
        shopRow(5, QStringLiteral("Tea cake"), QStringLiteral("T2"), {{"category_id", "8"}}),
        shopRow(6, QStringLiteral("Add-on"), QStringLiteral("M1"), {{"type", "modifier"}}),
        shopRow(7, QStringLiteral("No product"), QStringLiteral("X1"), {{"product_id", "0"}}),
    });
    load();
    EXPECT_EQ(shownNames(), QStringList({"Tea", "Here by code", "Tea cake"}));
    catalogue->onProductSearch(QStringLiteral(" tea "));
    catalogue->onCategorySelected(QStringLiteral("8"));
    EXPECT_EQ(shownNames(), QStringList({"Tea cake"}));
    EXPECT_TRUE(catalogue->hasCategoryOrBrandFilter());
    load();
    EXPECT_EQ(shownNames(), QStringList({"Tea cake"}));
    catalogue->clearCategoryAndBrand();
    EXPECT_EQ(shownNames(), QStringList({"Tea", "Tea cake"}));
    EXPECT_EQ(catalogue->searchQuery(), QStringLiteral(" tea "));
    catalogue->onLocationChanged(QStringLiteral("2"));
    catalogue->onProductSearch(QString());
    EXPECT_EQ(shownNames(), QStringList({"Tea", "Elsewhere", "Here by code", "Tea cake"}));
    // The invoice panel finds a row that the branch does not sell.
    const auto hidden = list->byVariationId(QStringLiteral("2"));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->productName, QStringLiteral("Hidden"));
}

TEST_F(CatalogueControllersTest, ScanCodesMatchVariationCodeFirstThenProductCode)
{
    store({
        shopRow(1, QStringLiteral("First"), QStringLiteral("AB12")),
        shopRow(2, QStringLiteral("Second"), QStringLiteral("AB12")),
        shopRow(3, QStringLiteral("Red"), QString(), {{"sku", "SHIRT"}, {"sub_sku", nullptr}}),
        shopRow(4, QStringLiteral("Blue"), QString(), {{"sku", "SHIRT"}, {"sub_sku", nullptr}}),
        shopRow(5, QStringLiteral("Single"), QString(), {{"sku", "ONE9"}, {"sub_sku", ""}}),
    });
    load();
    catalogue->onProductSearch(QStringLiteral("zzz")); // the search does not matter
    const auto first = catalogue->productsWithCode(QStringLiteral(" ab\u0661\u0662 "));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, QStringLiteral("First"));
    EXPECT_EQ(catalogue->productsWithCode(QStringLiteral("shirt")).size(), 2u);
    EXPECT_EQ(catalogue->productsWithCode(QStringLiteral("one9")).size(), 1u);
    EXPECT_TRUE(catalogue->productsWithCode(QStringLiteral("nothing")).empty());
}

TEST_F(CatalogueControllersTest, AddingPostsTheProductWithItsSellableModifiers)
{
    store({
        shopRow(1, QStringLiteral("Latte"), QStringLiteral("L1")),
        shopRow(2, QStringLiteral("Tea"), QStringLiteral("T1")),
        shopRow(3, QStringLiteral("Oat milk"), QStringLiteral("M1"), {{"type", "modifier"}, {"product_id", "900"}}),
        shopRow(4, QStringLiteral("Syrup"), QStringLiteral("M2"),
                {{"type", "modifier"}, {"product_id", "900"}, {"product_locations", {{{"id", 2}}}}}),
    });
    auto latte = ProductModel::fromApi({{"id", 1001}, {"name", "Latte"}, {"modifier_sets", {{{"id", 900}}}}});
    PosBoxManager::productBox().put(BoxKey(QStringLiteral("1001")), latte);
    load();
    const auto products = catalogue->products();
    catalogue->onAddProduct(products[0]);
    catalogue->onAddProduct(products[1]);
    const auto posted = added();
    ASSERT_EQ(posted.size(), 2u);
    ASSERT_TRUE(posted[0]->modifiers);
    ASSERT_EQ(posted[0]->modifiers->size(), 1u);
    EXPECT_EQ(posted[0]->modifiers->front().name, QStringLiteral("Oat milk"));
    EXPECT_EQ(posted[0]->modifiers->front().quantity, 1);
    ASSERT_TRUE(posted[1]->modifiers); // an empty list, not an absent one
    EXPECT_TRUE(posted[1]->modifiers->empty());
}

TEST_F(CatalogueControllersTest, FacetsOfTheBranchFollowTheSelection)
{
    store({
        shopRow(1, QStringLiteral("Tea"), QStringLiteral("T1"), {{"brand_id", "5"}, {"brand_name", "Leaf"}, {"category_id", "7"}, {"category", "Drinks"},
                                                                  {"product_locations", {{{"id", 1}}}}}),
        shopRow(2, QStringLiteral("Soap"), QStringLiteral("S1"), {{"brand_id", "6"}, {"brand_name", "Clean"}, {"category_id", "8"}, {"category", "Home"},
                                                                  {"product_locations", {{{"id", 2}}}}}),
    });
    load();
    catalogue->onBrandSelected(QStringLiteral("5"));
    ASSERT_EQ(catalogue->brands().size(), 1u);
    EXPECT_EQ(catalogue->brands()[0], (CatalogFacet{"5", "Leaf"}));
    EXPECT_EQ(catalogue->categories().size(), 1u);
    catalogue->onLocationChanged(QStringLiteral("2"));
    // Brand 5 is not sold at branch 2, and no stored brand names it: it leaves the facets
    // while the filter keeps it.
    ASSERT_EQ(catalogue->brands().size(), 1u);
    EXPECT_EQ(catalogue->brands()[0], (CatalogFacet{"6", "Clean"}));
    EXPECT_TRUE(catalogue->products().empty());
    EXPECT_EQ(catalogue->selectedBrandId(), QStringLiteral("5"));
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

TEST_F(CatalogueFixture, EveryReloadAndEveryAnnouncedChangeIsSeenByTheNextRead)
{
    store({shopRow(1, QStringLiteral("Tea"), QStringLiteral("T1"))});
    load();
    EXPECT_EQ(shownNames(), QStringList({"Tea"}));
    for (int round = 2; round <= 6; ++round) {
        store({shopRow(round, QStringLiteral("Item %1").arg(round), QStringLiteral("C%1").arg(round))});
        load(); // read or not, the next answer follows the newest rows
        if (round % 2 == 0)
            continue;
        EXPECT_EQ(shownNames().size(), round) << round;
        EXPECT_EQ(catalogue->productsWithCode(QStringLiteral("C%1").arg(round)).size(), 1u) << round;
    }
    // Rows set from outside the controller count too.
    list->variationRows.set(std::make_shared<const std::vector<CatalogueRow>>(), true);
    EXPECT_TRUE(shownNames().isEmpty());
    list->filter.set(ProductFilter().withQuery(QStringLiteral("zzz")), true);
    EXPECT_TRUE(catalogue->products().empty());
}

// What the catalogue answers at branch 1 with its current filter: the shown tiles, the sellable
// ones, the facets and every code's look-up.
QStringList answersOf(const HomeRightController &catalogue, int codes)
{
    QStringList out;
    for (const auto &product : catalogue.products())
        out << QStringLiteral("shown ") + product.toString();
    out << QStringLiteral("sellable %1").arg(catalogue.scannableProducts().size());
    for (const auto &facet : catalogue.categories())
        out << QStringLiteral("category ") + facet.toString();
    for (const auto &facet : catalogue.brands())
        out << QStringLiteral("brand ") + facet.toString();
    for (int i = 1; i <= codes; ++i) {
        for (const auto &product : catalogue.productsWithCode(QStringLiteral("C%1").arg(i)))
            out << QStringLiteral("code C%1 ").arg(i) + product.name;
    }
    return out;
}

// A push ends with the catalogue's reload, which takes in only what the push wrote to the box
// (often nothing; stock figures after a reconciliation; server records after an
// acknowledgement). Whatever was written, the reloaded catalogue answers exactly as a catalogue
// reading the box afresh does, with lists worked out before the writes (a search, the facets,
// the code index) in use.
TEST_F(CatalogueControllersTest, AReloadAnswersAsAFreshReadAfterEveryKindOfWrite)
{
    const auto base = [](int i, const nlohmann::json &extra = nlohmann::json::object()) {
        nlohmann::json fields = {{"category_id", std::to_string(i % 3)}, {"brand_id", i % 2}};
        for (const auto &[key, value] : extra.items())
            fields[key] = value;
        return shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i), fields);
    };
    const auto stock = [](const char *figure) {
        return nlohmann::json{{"variation_location_details",
                               nlohmann::json::array({{{"location_id", "1"}, {"qty_available", figure}}})}};
    };
    struct Case {
        const char *what;
        std::function<void()> write;
        // Nothing the catalogue reads changed: the screen is not redrawn.
        bool unchanged = false;
    };
    const Case cases[] = {
        {"nothing written", [] {}, true},
        {"the same rows written again", [&] { store({base(2), base(3)}); }, true},
        {"stock figures", [&] { store({base(2, stock("7.0000")), base(3, stock("0.0000"))}); }},
        {"the stock figure of every row",
         [&] {
             std::vector<nlohmann::json> rows;
             for (int i = 1; i <= 10; ++i)
                 rows.push_back(base(i, stock("2.0000")));
             store(rows);
         }},
        {"stock figures while the code index is built from the rows held",
         [&] {
             list->prepareCodeIndex(branch);
             store({base(1, stock("4.0000")), base(10, stock("6.0000"))});
         }},
        {"a stock figure and a row's place taken by another",
         [&] {
             store({base(2, stock("8.0000"))});
             PosBoxManager::variationBox().deleteKey(BoxKey(QStringLiteral("3")));
             store({base(33, {{"sub_sku", "C3"}})});
         }},
        {"a stock figure at another branch only",
         [&] {
             store({base(4, {{"variation_location_details",
                              nlohmann::json::array({{{"location_id", "1"}, {"qty_available", "5.0000"}},
                                                     {{"location_id", "2"}, {"qty_available", "9.0000"}}})}})});
         }},
        {"a stock figure that is no number", [&] { store({base(5, stock("many"))}); }},
        {"a stock figure that makes an unreadable row readable again", [&] { store({base(9, stock("3.0000"))}); }},
        {"a name", [&] { store({base(6, {{"product_name", "Renamed 6"}})}); }},
        {"a row under its server key",
         [&] {
             PosBoxManager::variationBox().deleteKey(BoxKey(QStringLiteral("7")));
             store({base(77, {{"sub_sku", "C7"}, {"sku", "C7"}})});
         }},
        {"a row deleted", [&] { PosBoxManager::variationBox().deleteKey(BoxKey(QStringLiteral("8"))); }},
        {"a row no longer sold", [&] { store({base(2, {{"not_for_selling", "1"}})}); }},
    };
    constexpr int kRows = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PosBoxManager::variationBox().clear();
        std::vector<nlohmann::json> rows;
        for (int i = 1; i <= kRows; ++i)
            rows.push_back(i == 9 ? base(i, stock("unknown")) : base(i));
        store(rows);
        list = std::make_shared<VariationListController>(
            std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
            std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
        catalogue = std::make_shared<HomeRightController>(list, [this] { return branch; });
        load();
        // Lists worked out before the writes: a search's, the facets, the code index.
        catalogue->onProductSearch(QStringLiteral("item"));
        const QStringList before = answersOf(*catalogue, kRows);
        ASSERT_FALSE(before.isEmpty());
        int redraws = 0;
        const auto watch = list->variationRows.subscribe([&redraws](const auto &) { ++redraws; });

        c.write();
        load();

        const auto fresh = readAfresh();
        fresh->onProductSearch(QStringLiteral("item"));
        const QStringList after = answersOf(*catalogue, kRows + 1);
        EXPECT_EQ(after, answersOf(*fresh, kRows + 1));
        EXPECT_EQ(redraws, c.unchanged ? 0 : 1);
        if (c.unchanged)
            EXPECT_EQ(after, answersOf(*catalogue, kRows + 1));
    }
    // The figures written show: the tile of product 2 holds 7 after the stock case.
    PosBoxManager::variationBox().clear();
    store({base(1), base(2)});
    load();
    const auto quantities = [](const HomeRightController &shown) {
        std::vector<std::optional<std::int64_t>> out;
        for (const auto &product : shown.products())
            out.push_back(product.quantity);
        return out;
    };
    store({base(2, stock("7.0000"))});
    load();
    EXPECT_EQ(quantities(*catalogue), (std::vector<std::optional<std::int64_t>>{5, 7}));
    // Push after push: each one's figures show, as a fresh read gives them.
    for (const char *figure : {"3.0000", "11.0000", "3.0000"}) {
        SCOPED_TRACE(figure);
        store({base(1, stock(figure))});
        load();
        EXPECT_EQ(quantities(*catalogue), quantities(*readAfresh()));
        EXPECT_EQ(quantities(*catalogue).front(), std::stoll(figure));
    }
}

// A later start downloads every row again over the catalogue the screen holds, and the screen
// reloads it; a push then writes a few stock figures. The reload after the download shows its
// figure and keeps the rows it did not change as they are, and the push's reload finds only the
// row the push wrote: the download left every unchanged row as the box holds it.
TEST_F(CatalogueControllersTest, AfterTheStartsDownloadAPushReloadFindsOnlyTheRowItWrote)
{
    const auto row = [](int i, const char *figure) {
        return shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i),
                       {{"variation_location_details",
                         nlohmann::json::array({{{"location_id", "1"}, {"qty_available", figure}}})}});
    };
    constexpr int kRows = 10;
    const auto rows = [&](int changed, const char *figure) {
        std::vector<nlohmann::json> out;
        for (int i = 1; i <= kRows; ++i)
            out.push_back(row(i, i == changed ? figure : "5.0000"));
        return out;
    };
    const auto quantities = [](const HomeRightController &shown) {
        std::vector<std::optional<std::int64_t>> out;
        for (const auto &product : shown.products())
            out.push_back(product.quantity);
        return out;
    };
    const auto positionOf = [this](std::int64_t variationId) {
        const auto &held = *list->variationRows.value();
        for (std::uint32_t at = 0; at < held.size(); ++at)
            if (held[at].variationId() == variationId)
                return at;
        return std::uint32_t(held.size());
    };
    store(rows(0, ""));
    reopenDatabase();
    load();

    // The start's download: every row written again, row 3 with a new figure.
    store(rows(3, "9.0000"));
    VariationRepositoryImpl variations;
    const auto afterDownload = variations.changedCatalogueRows(*list->variationRows.value());
    ASSERT_TRUE(afterDownload.has_value());
    ASSERT_EQ(afterDownload->size(), 1u);
    EXPECT_EQ(afterDownload->front().first, positionOf(3));
    load();
    std::vector<std::optional<std::int64_t>> expected(kRows, 5);
    expected[positionOf(3)] = 9;
    EXPECT_EQ(quantities(*catalogue), expected);

    // The push: the stock of row 2 and nothing else.
    store({row(2, "7.0000")});
    const auto afterPush = variations.changedCatalogueRows(*list->variationRows.value());
    ASSERT_TRUE(afterPush.has_value());
    ASSERT_EQ(afterPush->size(), 1u);
    EXPECT_EQ(afterPush->front().first, positionOf(2));
    load();
    expected[positionOf(2)] = 7;
    EXPECT_EQ(quantities(*catalogue), expected);
    // Nothing left that the box holds otherwise than the catalogue does.
    const auto settled = variations.changedCatalogueRows(*list->variationRows.value());
    ASSERT_TRUE(settled.has_value());
    EXPECT_TRUE(settled->empty());
}

// A large catalogue's reload reads only the rows the store's log names as written since the
// rows were read, whatever the catalogue's size: a few changed, deleted or added, a row turned
// into a modifier, many written again unchanged. After each, the rows held (texts and
// keys, in order) and every answer (the shown and sellable rows, the facets worked out on the
// pool, the codes) are those of a full read; and across a restart of the store, whose log starts
// anew, the reload still gives what a full read gives.
TEST_F(CatalogueControllersTest, AReloadReadsWhatTheStoresLogNamesAndAnswersAsAFullRead)
{
    const int kRows = int(VariationListController::kReadOnPoolFrom) + 10;
    const auto row = [](int i, const nlohmann::json &extra = nlohmann::json::object()) {
        nlohmann::json fields = {{"category_id", std::to_string(i % 4 + 1)},
                                 {"category", "Shelf " + std::to_string(i % 4 + 1)},
                                 {"brand_id", std::to_string(i % 3 + 1)},
                                 {"brand_name", "Brand " + std::to_string(i % 3 + 1)}};
        for (const auto &[key, value] : extra.items())
            fields[key] = value;
        return shopRow(i, QStringLiteral("Item %1").arg(i), QStringLiteral("C%1").arg(i), fields);
    };
    const auto stock = [](const char *figure) {
        return nlohmann::json{{"variation_location_details",
                               nlohmann::json::array({{{"location_id", "1"}, {"qty_available", figure}}})}};
    };
    const auto remove = [](std::initializer_list<const char *> keys) {
        std::vector<BoxKey> out;
        for (const char *key : keys)
            out.emplace_back(QString::fromLatin1(key));
        PosBoxManager::variationBox().deleteKeys(out);
    };
    std::vector<nlohmann::json> all;
    for (int i = 1; i <= kRows; ++i)
        all.push_back(row(i));
    store(all);
    // The start's load reads the large catalogue on the pool.
    load();
    EXPECT_TRUE(list->isReading());
    ASSERT_TRUE(spinUntil([this] { return !list->isReading(); }));
    drainEvents();
    ASSERT_EQ(list->variationRows.value()->size(), std::size_t(kRows));

    struct Case {
        const char *what;
        std::function<void()> write;
        std::size_t changed, removed, added; // what the log makes the reload read
    };
    const Case cases[] = {
        {"two stock figures", [&] { store({row(5, stock("2.0000")), row(1500, stock("0.0000"))}); }, 2, 0, 0},
        {"a name and a category", [&] { store({row(7, {{"product_name", "Renamed"}, {"category_id", "9"}})}); }, 1, 0, 0},
        {"two rows deleted", [&] { remove({"12", "1999"}); }, 0, 2, 0},
        {"rows added first, among and after the others, one not yet synced",
         [&] {
             auto unsynced = row(1, {{"product_name", "Fresh"}, {"sub_sku", "F1"}});
             unsynced["variation_id"] = nullptr; // kept under "Fresh_Local"
             store({row(0), row(100000), row(99999), unsynced});
         },
         0, 0, 4},
        {"a row turned into a modifier", [&] { store({row(20, {{"type", "modifier"}})}); }, 0, 1, 0},
        {"a thousand rows written again as they were",
         [&] { store(std::vector<nlohmann::json>(all.begin() + 100, all.begin() + 1100)); }, 0, 0, 0},
        {"one of each", [&] {
             store({row(30, stock("1.0000")), row(100001)});
             remove({"31"});
         }, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VariationRepositoryImpl variations;
        const auto mark = variations.catalogueMark();
        ASSERT_TRUE(mark.has_value());
        c.write();
        const auto changes = variations.catalogueChangesSince(*list->variationRows.value(), *mark);
        ASSERT_TRUE(changes.has_value());
        EXPECT_EQ(changes->changed.size(), c.changed);
        EXPECT_EQ(changes->removed.size(), c.removed);
        EXPECT_EQ(changes->added.size(), c.added);

        load();
        drainEvents();
        const auto fresh = readAfresh();
        expectRowsAsRead(*list, *fresh);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(answersOf(*catalogue, 40), answersOf(*fresh, 40));
        // Taken: nothing is left to read.
        const auto settled = variations.catalogueChangesSince(*list->variationRows.value(), *variations.catalogueMark());
        ASSERT_TRUE(settled.has_value());
        EXPECT_TRUE(settled->empty());
    }

    // The store closed and opened again (a restart): a mark of the store as it was gets no
    // answer, and the reload of the rows held still gives what a full read gives.
    VariationRepositoryImpl variations;
    const auto before = variations.catalogueMark();
    reopenDatabase();
    store({row(40, stock("3.0000")), row(100002)});
    remove({"41"});
    EXPECT_FALSE(variations.catalogueChangesSince(*list->variationRows.value(), *before).has_value());
    load();
    drainEvents();
    EXPECT_EQ(answersOf(*catalogue, 45), answersOf(*readAfresh(), 45));
    // And the log of the store opened again serves the next reload.
    const auto reopened = variations.catalogueMark();
    store({row(42, stock("4.0000"))});
    const auto changes = variations.catalogueChangesSince(*list->variationRows.value(), *reopened);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->changed.size(), 1u);
    load();
    EXPECT_EQ(answersOf(*catalogue, 45), answersOf(*readAfresh(), 45));
}

// A large catalogue reopened takes its rows' catalogue texts from the box database's index
// cache, decoding no variation: every search, filter and code look-up finds what it found over
// the rows as written, and what it finds once the cache is gone and every row is decoded.
TEST_F(CatalogueControllersTest, ASearchOverACatalogueOpenedFromTheCacheFindsWhatADecodedOneFinds)
{
    const QStringList words = {QStringLiteral("green"), QStringLiteral("tea"), QStringLiteral("coffee"),
                               QStringLiteral("\u0634\u0627\u064a"), QStringLiteral("olive"), QStringLiteral("oil")};
    std::vector<nlohmann::json> rows;
    for (int i = 1; i <= 1200; ++i) {
        const QString name = words[i % words.size()] + QLatin1Char(' ') + words[(i / 7) % words.size()]
                             + QStringLiteral(" %1").arg(i);
        nlohmann::json extra = {{"category_id", std::to_string(i % 5)}, {"brand_id", i % 3}};
        if (i % 50 == 0)
            extra["not_for_selling"] = "1";
        rows.push_back(shopRow(i, name, QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0')), extra));
    }
    store(rows);

    const auto findings = [this] {
        load();
        QStringList out;
        for (const QString &query : {QString(), QStringLiteral("tea"), QStringLiteral("green tea 11"),
                                     QStringLiteral("\u0634\u0627\u064a 1"), QStringLiteral("\u0661\u0662"),
                                     QStringLiteral("c0004"), QStringLiteral("nothing like it")}) {
            catalogue->onProductSearch(query);
            out << query + QStringLiteral(": ") + shownNames().join(QLatin1Char('|'));
        }
        catalogue->onCategorySelected(QStringLiteral("3"));
        out << QStringLiteral("category 3: ") + shownNames().join(QLatin1Char('|'));
        catalogue->clearCategoryAndBrand();
        catalogue->onProductSearch(QString());
        for (const QString &code : {QStringLiteral("C00777"), QStringLiteral("c00050"), QStringLiteral("C99999")}) {
            QStringList found;
            for (const auto &product : catalogue->productsWithCode(code))
                found << product.name;
            out << code + QStringLiteral(" scanned: ") + found.join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList written = findings();
    ASSERT_EQ(written.size(), 11);
    EXPECT_TRUE(written[1].contains(QStringLiteral("tea"))) << written[1].toStdString();

    const QString databaseFile = QDir(databaseFolder()).filePath(QLatin1String(PosBoxManager::kDatabaseFileName));
    reopenDatabase();
    EXPECT_TRUE(QFile::exists(BoxIndexCache::pathFor(databaseFile)));
    EXPECT_EQ(findings(), written);

    PosBoxManager::closeDatabase();
    BoxIndexCache::remove(databaseFile);
    runTask(openBoxDatabase(databaseFolder(), newProtectedStore()));
    EXPECT_EQ(findings(), written);
    EXPECT_TRUE(errors().isEmpty());
}

} // namespace
} // namespace quillomar::test
