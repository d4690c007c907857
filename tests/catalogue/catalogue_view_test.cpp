/*
 * Drives the catalogue panel with key clicks, taps and a hand-moved clock, and checks what reaches
 * the cart, the search and the filters. A scan or a tap posts an add-product event on the bus; the
 * listener set up by the main fixture hands the product to the left-hand controller, which adds a
 * line to the cart. The gaps between keys decide whether they are a scan or typing, so tests
 * advance the fake clock before the keys and Enters whose timing matters. Cart checks go through a
 * helper that drains the events first. A second, lighter fixture tests the filter row alone, with
 * facets passed in directly.
 */
#include "catalogue_fixture.h"

#include "widgets/widget_test_support.h"

#include "features/customer/data/repository/customer_repository_impl.h"
#include "features/home/home_left_view/customer/customer_controller.h"
#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/invoice_summary_controller.h"
#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/field_keyboard_adapter.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/invoice_manager.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "runtime/clock.h"
#include "utils/decimal_input_filter.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace quillomar::test {
namespace {

// The code of row 1 in the store, so a complete scan of it finds one product.
const QString kCode = QStringLiteral("4006381333931");

// The catalogue panel in a window over a real store, the scanner listening, a fake clock, and
// a real cart fed by the add-product events as the event-bus manager feeds it.
class CatalogueViewTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The fake clock is installed before the controllers and widgets are built, so the time
        // they go by is the one the tests move.
        Clock::setCurrent(&clock);
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        // Tests rely on these three rows: the first has the scanned code, the second is the one in
        // category 7, and the third has no stock. Unfiltered, the grid shows three tiles in this
        // order.
        std::vector<std::pair<BoxKey, RecordPtr>> rows;
        for (const auto &json : {shopRow(1, QStringLiteral("Green tea bags"), kCode),
                                 shopRow(2, QStringLiteral("Espresso beans"), QStringLiteral("ESP-1"), {{"category_id", "7"}, {"category", "Coffee"}}),
                                 shopRow(3, QStringLiteral("Dish soap"), QStringLiteral("SOAP"),
                                         {{"variation_location_details", {{{"location_id", "1"}, {"qty_available", "0"}}}}})}) {
            auto row = VariationModel::fromJson(json);
            rows.emplace_back(BoxKey(row->modelId()), row);
        }
        PosBoxManager::variationBox().putAll(rows);

        auto list = std::make_shared<VariationListController>(
            std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
            std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
        catalogue = std::make_shared<HomeRightController>(list, [] { return QStringLiteral("1"); });
        catalogue->onInit();
        auto &registry = ServiceRegistry::instance();
        scanner = registry.putPermanent<BarcodeScannerService>(std::make_shared<BarcodeScannerService>(catalogue));
        // Keeps the message keys the scanner reports. An empty list at the end of a test means
        // that no lookup complained.
        scanner->setMessageSink([this](const QString &key) { messages.append(key); });

        cart = std::make_shared<InvoiceOrdersController>();
        panel = std::make_shared<HomeLeftControllerImpl>(
            std::make_shared<InvoiceSummaryController>(),
            std::make_shared<CustomerController>(),
            cart, std::make_shared<InvoiceManager>(), std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("1"); }));
        // Stands in for the event-bus manager. Events of other kinds are ignored.
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            if (const auto *added = std::get_if<pos_event::AddProductToInvoice>(&event))
                panel->addProductToInvoice(added->product);
        });

        window = makeWindow(1000, 700);
        auto *layout = new QVBoxLayout(window.get());
        view = new HomeRightView(catalogue, window.get());
        layout->addWidget(view);
        window->show();
        QTest::qWait(10);
        // The pointer is tested as well as the visibility, because TearDown resets the window
        // while the scanner still exists.
        scanner->setActiveTest([this] { return window && window->isVisible(); });
        search = view->findChild<QLineEdit *>(QStringLiteral("product-search"));
        ASSERT_NE(search, nullptr);
    }
    void TearDown() override
    {
        // The listener uses panel, so it is cancelled before panel is released. The window goes
        // before the catalogue its view works on.
        posted_.cancel();
        window.reset();
        scanner.reset();
        panel.reset();
        catalogue.reset();
        WidgetTest::TearDown();
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
        // The clock is a member of this fixture, so the global pointer to it must be cleared
        // before the fixture is destroyed.
        Clock::setCurrent(nullptr);
    }

    // Each character as a key click, msApart milliseconds after the one before.
    void typeSpaced(QWidget *target, const QString &text, qint64 msApart)
    {
        for (const QChar ch : text) {
            // The clock moves before each key, the first one included, so a burst also keeps its
            // distance from whatever was typed before it. Thirteen digits at 3 ms move the clock
            // by 39 ms.
            clock.advance(msApart);
            QTest::keyClick(target, ch.toLatin1());
        }
    }
    std::size_t cartLines()
    {
        // The product travels over the event bus, so pending events are delivered before the lines
        // are counted.
        drainEvents();
        return cart->orders.value().size();
    }

    // Declared first and therefore destroyed last, after the controllers and the window that may
    // still ask for the time.
    FakeClock clock;
    std::shared_ptr<HomeRightController> catalogue;
    std::shared_ptr<BarcodeScannerService> scanner;
    std::shared_ptr<InvoiceOrdersController> cart;
    std::shared_ptr<HomeLeftControllerImpl> panel;
    std::unique_ptr<QWidget> window;
    HomeRightView *view = nullptr;
    QLineEdit *search = nullptr;
    QStringList messages;

private:
    QTemporaryDir dir_;
    BusSubscription posted_;
};

TEST_F(CatalogueViewTest, AScannerBurstIntoTheSearchAddsOneLineAndLeavesTheSearchEmpty)
{
    search->setFocus();
    QSignalSpy enters(search, &QLineEdit::returnPressed);
    // The digits do go into the field; it is the Enter that turns them into a scan. The scanner
    // then adds the product, takes the text out again and keeps the Enter from the field.
    typeSpaced(search, kCode, 3);
    EXPECT_EQ(search->text(), kCode) << "the characters reach the field as typed";
    clock.advance(3);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(cartLines(), 1u);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(enters.count(), 0) << "the Enter of a scan is not the field's";
    // Well past the 250 ms search delay: had the digits left a filter pending, it would have run
    // by now and the grid would show fewer than three tiles.
    clock.advance(1000);
    EXPECT_EQ(catalogue->searchQuery(), QString());
    EXPECT_EQ(view->listView()->grid()->count(), 3u) << "the grid is unfiltered";
    EXPECT_TRUE(messages.isEmpty());
}

// A scanner that stalls inside its burst still scans one code: the whole of it is looked up.
TEST_F(CatalogueViewTest, AScanSplitByAPauseIsOneScanOfTheWholeCode)
{
    search->setFocus();
    typeSpaced(search, kCode.left(2), 3);
    // Splits the code into "40", then "0" after a pause of 80 ms, then the other ten digits. Were
    // the buffer restarted at the pause, only the last eleven digits would be looked up and a
    // message would be reported.
    typeSpaced(search, kCode.mid(2, 1), 80);
    typeSpaced(search, kCode.mid(3), 3);
    clock.advance(3);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(cartLines(), 1u);
    EXPECT_TRUE(messages.isEmpty()) << "no part of the code was looked up alone";
    EXPECT_EQ(search->text(), QString());
}

// Keys made one after the other (synthetic keys, without a time stamp) may share one address:
// only the Enter that ended a scan, while it is delivered, is taken for it. Taken for it later,
// the first key of the next scan was swallowed by the sales screen and that scan missed its
// product.
TEST_F(CatalogueViewTest, OnlyTheEnterThatEndedAScanIsTakenForIt)
{
    search->setFocus();
    std::optional<QKeyEvent> key;
    // emplace destroys the previous event and builds the next one in the same storage, so all the
    // events here share one address. A scanner that knew its Enter by the pointer alone would mix
    // them up. The reference returned is good only until the next call.
    const auto make = [&](QEvent::Type type, int code, const QString &text) -> QKeyEvent & {
        clock.advance(3);
        key.emplace(type, code, Qt::NoModifier, text);
        return *key;
    };
    const auto scan = [&] {
        // For digits the character's code is also the Qt key code, so it can be passed as the key.
        for (const QChar ch : kCode)
            scanner->handleKeyEvent(make(QEvent::KeyPress, ch.unicode(), QString(ch)));
        // Returns whether the scanner took the Enter. That event stays in key until the next make,
        // which the last two checks of the test depend on.
        return scanner->handleKeyEvent(make(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r")));
    };
    ASSERT_TRUE(scan());
    EXPECT_EQ(cartLines(), 1u);
    // The scanner took the Enter itself; the next scan's first digit comes where it was, to
    // whoever asks first.
    EXPECT_FALSE(scanner->takeHandledScanKey(make(QEvent::KeyPress, '4', QStringLiteral("4"))));
    // Seen by the scanner, any other key ends the Enter's delivery: an Enter made later at the
    // same place is the cashier's own.
    ASSERT_TRUE(scan());
    // The release has the same key code and the same address as the scan's Enter and differs only
    // in its type, yet it is enough to end the delivery.
    scanner->handleKeyEvent(make(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_FALSE(scanner->takeHandledScanKey(make(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"))));
    // While it is delivered, the scan's Enter is taken once.
    ASSERT_TRUE(scan());
    // Here *key is still the very Enter that ended the scan, so the first call claims it and the
    // second finds nothing left to claim.
    EXPECT_TRUE(scanner->takeHandledScanKey(*key));
    EXPECT_FALSE(scanner->takeHandledScanKey(*key));
}

TEST_F(CatalogueViewTest, TypingAt200MsPerKeyIsNotAScan)
{
    // A separate field is used because in the search an Enter after this code would add the
    // product even without a scan.
    auto *other = new QLineEdit(window.get());
    other->show();
    other->setFocus();
    QSignalSpy enters(other, &QLineEdit::returnPressed);
    typeSpaced(other, kCode, 200);
    // Only the last digit is left in the buffer, so the Enter that follows has no code to look up.
    EXPECT_EQ(scanner->buffer.value().size(), 1) << "each slow key starts a new buffer";
    clock.advance(200);
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(enters.count(), 1);
    EXPECT_EQ(other->text(), kCode);
    EXPECT_EQ(cartLines(), 0u);
    // A slow key left alone is cleared after 500 ms.
    QTest::keyClick(other, 'x');
    // Checks both sides of the limit: at 499 ms the key is still in the buffer, and one
    // millisecond later it is gone.
    clock.advance(499);
    EXPECT_EQ(scanner->buffer.value(), QStringLiteral("x"));
    clock.advance(1);
    EXPECT_EQ(scanner->buffer.value(), QString());
}

TEST_F(CatalogueViewTest, ShortOrSlowEndedBurstsAndModifiedKeysAreNotScans)
{
    // A field of its own, whose Enter does nothing with the text.
    auto *field = new QLineEdit(window.get());
    field->show();
    field->setFocus();
    QSignalSpy enters(field, &QLineEdit::returnPressed);
    struct Case {
        const char *what;
        QString text;
        qint64 beforeEnter;
        bool control;
    };
    // Each case spoils one condition of a scan and keeps the others: the length, the gap before
    // Enter, or the absence of Control. The 60 ms here already rules out a scan, though a longer
    // gap between two digits inside a burst is tolerated.
    for (const Case &c : {Case{"two characters", QStringLiteral("40"), 3, false},
                          Case{"a pause of 60 ms before Enter", kCode, 60, false},
                          Case{"Control inside the burst", kCode, 3, true}}) {
        field->clear();
        // Longer than the 500 ms after which a buffer is cleared, so no case inherits keys from
        // the one before.
        clock.advance(1000);
        typeSpaced(field, c.text, 3);
        if (c.control)
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        clock.advance(c.beforeEnter);
        // The spy counts over all the cases, so each one compares with the count just before its
        // own Enter.
        const int before = enters.count();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(cartLines(), 0u) << c.what;
        EXPECT_EQ(enters.count(), before + 1) << c.what << ": the Enter reaches the field";
    }
    // Shift for capitals inside a burst does not break it.
    field->clear();
    clock.advance(1000);
    // Together with the digit below this spells "esp-1", which finds the stored code ESP-1 in
    // spite of the lower case. The Shift press in between adds no character and does not restart
    // the buffer.
    typeSpaced(field, QStringLiteral("esp-"), 3);
    clock.advance(3);
    QTest::keyClick(field, Qt::Key_Shift, Qt::ShiftModifier);
    clock.advance(3);
    QTest::keyClick(field, '1');
    clock.advance(3);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(cartLines(), 1u);
    EXPECT_EQ(field->text(), QString()) << "the field is put back as before the burst";
}

// An amount typed quickly into a dialog over the sales screen (a cash received, an expense) is
// not the start of a scan once the dialog closed: the scan that follows at once on the sales
// screen is the code alone and adds its product.
TEST_F(CatalogueViewTest, KeysTypedInADialogsAmountDoNotRunIntoTheNextScan)
{
    bool dialogOpen = true;
    // The flag stands in for an open dialog: while it is set, the scanner is told that the sales
    // screen is not active.
    scanner->setActiveTest([this, &dialogOpen] { return !dialogOpen && window && window->isVisible(); });
    auto *amount = new QLineEdit(window.get());
    installDecimalInputFilter(amount, NormalizedDecimalFormatter());
    amount->show();
    amount->setFocus();
    typeSpaced(amount, QStringLiteral("12.50"), 3);
    // The keys are collected even while the active test says no, which is what makes a run-on into
    // the next scan possible.
    EXPECT_EQ(scanner->buffer.value(), QStringLiteral("12.50"));
    delete amount;
    dialogOpen = false;
    search->setFocus();
    // The first digit comes only 3 ms after the last key of the amount, so timing cannot tell the
    // two apart. If the buffer were carried over, the lookup would be for "12.504006381333931" and
    // no line would be added.
    typeSpaced(search, kCode, 3);
    clock.advance(3);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(cartLines(), 1u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
}

TEST_F(CatalogueViewTest, EnterWithACodeAddsAndEnterWithANameOnlyFilters)
{
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("soap"));
    // The clock stands still during keyClicks, so the letters come as fast as a scan's. The 300 ms
    // before Enter make it the cashier's own, and they also let the 250 ms search delay run out.
    clock.advance(300);
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(cartLines(), 1u) << "SOAP is a code, whatever its case";
    EXPECT_EQ(search->text(), QString());
    QTest::keyClicks(search, QStringLiteral("espresso"));
    clock.advance(300);
    QTest::keyClick(search, Qt::Key_Return);
    // "espresso" occurs in a product name but is no product's code, so Enter leaves both the cart
    // and the text as they are and the grid keeps its one match.
    EXPECT_EQ(cartLines(), 1u);
    EXPECT_EQ(search->text(), QStringLiteral("espresso"));
    EXPECT_EQ(view->listView()->grid()->count(), 1u);
}

TEST_F(CatalogueViewTest, TheSearchWaits250MsAfterTheLastChangeAndFiltersOnce)
{
    QStringList searches;
    ProductBar bar([&](const QString &text) { searches.append(text); }, QString());
    bar.field()->setFocus();
    // Keys come 100 ms apart and each restarts the wait. If the wait ran from the first key, the
    // callback would come at 250 ms with just "tea".
    for (const char ch : {'t', 'e', 'a', ' ', 'b'}) {
        QTest::keyClick(bar.field(), ch);
        clock.advance(100);
    }
    // The loop has already let 100 ms pass since the last key, so this makes 249 ms and the next
    // step completes the 250.
    clock.advance(149);
    EXPECT_TRUE(searches.isEmpty());
    clock.advance(1);
    EXPECT_EQ(searches, QStringList({"tea b"}));
    clock.advance(1000);
    EXPECT_EQ(searches.size(), 1);
}

TEST_F(CatalogueViewTest, TileHeightsFollowTheTextScale)
{
    ProductGrid *grid = view->listView()->grid();
    // The height grows by 90 for each whole step of scale above 1, and the scale counts as at
    // least 1 and at most 2. So 1.5 gives 260 + 45 = 305, 3.0 stays at the 350 of 2.0, and 0.5
    // stays at 260.
    for (const auto &[scale, height] : {std::pair{1.0, 260}, std::pair{1.5, 305}, std::pair{2.0, 350}, std::pair{3.0, 350},
                                        std::pair{0.5, 260}}) {
        grid->setTextScale(scale);
        EXPECT_EQ(grid->tileSize().height(), height) << scale;
        EXPECT_EQ(grid->tileRect(0).height(), height) << scale;
    }
    EXPECT_LE(grid->tileSize().width(), ProductGrid::kMaxTileWidth);
}

TEST_F(CatalogueViewTest, TilesAddOnTapAlsoOutOfStockAndShowTheirKeys)
{
    ProductGrid *grid = view->listView()->grid();
    ASSERT_EQ(grid->count(), 3u);
    // The index counts tiles from 0 while the key carries the product's id, so tile 2 is
    // product-3.
    EXPECT_EQ(grid->tileKey(2), QStringLiteral("product-3"));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    // The grid presents its tiles to assistive tools as child buttons, one per product. The spoken
    // name joins the action, the product name, the price and, for this row, the lack of stock.
    ASSERT_EQ(list->childCount(), 3);
    EXPECT_EQ(list->child(2)->role(), QAccessible::Button);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), translate(QStringLiteral("add_to_cart")) + QStringLiteral(": Dish soap, 11.50, ")
                                                           + translate(QStringLiteral("out_of_stock")));
    EXPECT_EQ(grid->productAt(2).quantity, 0);
    // tileRect is in the viewport's coordinates, so the click goes to the viewport and not to the
    // grid itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->tileRect(2).center());
    EXPECT_EQ(cartLines(), 1u);
    struct Price {
        QString stored, shown;
    };
    // Numbers are shown with two decimals, whether the stored text has fewer or more. Text that is
    // not a number comes back unchanged.
    for (const auto &[stored, shown] : {Price{"12", "12.00"}, Price{"11.5000", "11.50"}, Price{"free", "free"}})
        EXPECT_EQ(productPriceText(stored), shown);
}

TEST_F(CatalogueViewTest, FilterChipsAndEmptyStates)
{
    auto *all = view->findChild<QToolButton *>(QStringLiteral("catalog-category-all"));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isChecked());
    // With no brands to offer, the row builds no brand menu at all instead of an empty one.
    EXPECT_EQ(view->findChild<QToolButton *>(QStringLiteral("catalog-brand-menu")), nullptr);
    auto *coffee = view->findChild<QToolButton *>(QStringLiteral("catalog-category-7"));
    ASSERT_NE(coffee, nullptr);
    QTest::mouseClick(coffee, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(catalogue->selectedCategoryId(), QStringLiteral("7"));
    EXPECT_EQ(view->listView()->grid()->count(), 1u);
    // A search that leaves the category empty: the filter's empty state with its button.
    catalogue->onProductSearch(QStringLiteral("tea"));
    auto *clear = view->findChild<QPushButton *>(QStringLiteral("catalog-clear-filters"));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    // "tea" matches nothing in Coffee, which holds only the espresso beans. Once the category is
    // cleared, the same search finds the green tea, hence the single tile below.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(catalogue->searchQuery(), QStringLiteral("tea")) << "clearing the filters keeps the search";
    EXPECT_EQ(view->listView()->grid()->count(), 1u);
    catalogue->onProductSearch(QStringLiteral("nothing like it"));
    // Now only the search is in force, so the button has no filter to clear and stays hidden; the
    // title speaks of products not found.
    EXPECT_FALSE(clear->isVisible());
    auto *title = view->findChild<QLabel *>(QStringLiteral("catalog-empty-title"));
    EXPECT_EQ(title->text(), translate(QStringLiteral("no_products_found")));
}

TEST_F(CatalogueViewTest, ATapInTheSearchOpensTheKeyboardWhichTypesAtTheCursor)
{
    const auto keyboard = ServiceRegistry::instance().putPermanent<KeyboardController>(
        std::make_shared<KeyboardController>(std::make_shared<KeyboardRepositoryImpl>()));
    ServiceRegistry::instance().putPermanent<FieldKeyboard>(std::make_shared<KeyboardFieldAdapter>());
    search->setText(QStringLiteral("12"));
    QTest::mouseClick(search, Qt::LeftButton);
    // Set after the click, because the click itself moves the cursor. With the cursor between "1"
    // and "2", the two letters land there and leave it at position 3.
    search->setCursorPosition(1);
    ASSERT_TRUE(keyboard->isVisible());
    EXPECT_FALSE(keyboard->isNumeric());
    // Looks each key up by name in the layout the keyboard currently offers, so the test does not
    // depend on where the letters are.
    for (const QString name : {QStringLiteral("t"), QStringLiteral("e")})
        for (const auto &row : keyboard->keys())
            for (const auto &key : row)
                if (key.name == name)
                    keyboard->onKeyPressed(key);
    EXPECT_EQ(search->text(), QStringLiteral("1te2"));
    EXPECT_EQ(search->cursorPosition(), 3);
    // Text from the on-screen keyboard passes through the same 250 ms delay as typed text before
    // it reaches the catalogue.
    clock.advance(250);
    EXPECT_EQ(catalogue->searchQuery(), QStringLiteral("1te2"));
}

TEST_F(CatalogueViewTest, TheAddProductControlNarrowsBelow560)
{
    ProductSearchSection section({}, QString(), {});
    // 559 is the widest size that still gets the compact button; at 560 the full one takes its
    // place.
    section.resize(559, 50);
    section.show();
    EXPECT_TRUE(section.findChild<QToolButton *>(QStringLiteral("add-product-compact"))->isVisible());
    section.resize(560, 50);
    QTest::qWait(1);
    EXPECT_FALSE(section.findChild<QToolButton *>(QStringLiteral("add-product-compact"))->isVisible());
    EXPECT_TRUE(section.findChild<QPushButton *>(QStringLiteral("add-product"))->isVisible());
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// Needs no store, catalogue or clock: the row gets its facets and the current choice as arguments
// and reports taps through its callbacks.
class FilterRowTest : public WidgetTest {};

TEST_F(FilterRowTest, BrandMenuAndCategoryChips)
{
    CategoryBrandFilter row;
    std::vector<std::optional<QString>> brands, categories;
    // An empty optional means that the choice was cleared, so it is recorded like any id.
    row.onBrand = [&](std::optional<QString> id) { brands.push_back(id); };
    row.onCategory = [&](std::optional<QString> id) { categories.push_back(id); };
    const std::vector<CatalogFacet> brandFacets = {{"5", "Leaf"}, {"6", "Clean"}};
    const std::vector<CatalogFacet> categoryFacets = {{"7", "Drinks"}};

    row.show({}, {}, std::nullopt, std::nullopt);
    EXPECT_FALSE(row.isVisibleTo(nullptr)) << "no facets, no row";

    row.show(categoryFacets, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(row.findChild<QToolButton *>(QStringLiteral("catalog-brand-menu")), nullptr);
    // The divider separates brands from categories, so it exists only when both are there.
    EXPECT_EQ(row.findChild<QFrame *>(QStringLiteral("catalog-filter-divider")), nullptr);
    auto *drinks = row.findChild<QToolButton *>(QStringLiteral("catalog-category-7"));
    ASSERT_NE(drinks, nullptr);
    drinks->click();
    // The row does not keep the choice from a tap. Its owner has to pass it back with show, here
    // as the third argument; only then does the next tap on the same chip count as clearing it.
    row.show(categoryFacets, {}, QStringLiteral("7"), std::nullopt);
    drainEvents();
    row.findChild<QToolButton *>(QStringLiteral("catalog-category-7"))->click(); // a second tap clears it
    EXPECT_EQ(categories, (std::vector<std::optional<QString>>{QStringLiteral("7"), std::nullopt}));

    // The chosen brand is no longer among the facets: the chip reads all brands, unselected,
    // and no entry carries a check mark.
    row.show(categoryFacets, brandFacets, std::nullopt, QStringLiteral("9"));
    drainEvents();
    auto *menu = row.findChild<QToolButton *>(QStringLiteral("catalog-brand-menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->text().startsWith(translate(QStringLiteral("filter_all_brands"))));
    EXPECT_FALSE(menu->property("selected").toBool());
    EXPECT_NE(row.findChild<QFrame *>(QStringLiteral("catalog-filter-divider")), nullptr);
    // Collects names rather than a count, so that the entry for all brands is caught too if it
    // wrongly carries a mark.
    QStringList checked;
    for (QAction *action : row.brandMenu()->actions())
        if (action->isChecked())
            checked.append(action->objectName());
    EXPECT_TRUE(checked.isEmpty());

    row.show(categoryFacets, brandFacets, std::nullopt, QStringLiteral("6"));
    drainEvents();
    // Looked up again after each show instead of using the earlier pointer, as the row may have
    // replaced its buttons.
    menu = row.findChild<QToolButton *>(QStringLiteral("catalog-brand-menu"));
    EXPECT_TRUE(menu->text().startsWith(QStringLiteral("Clean")));
    EXPECT_TRUE(menu->property("selected").toBool());
    // Each entry's mark is checked before the entry is triggered. The expected list below also
    // fixes the menu's order: the entry for all brands reports an empty optional first, and brand
    // 5 follows.
    for (QAction *action : row.brandMenu()->actions()) {
        EXPECT_EQ(action->isChecked(), action->objectName() == u"catalog-brand-6") << action->objectName().toStdString();
        if (action->objectName() == u"catalog-brand-5" || action->objectName() == u"catalog-brand-all")
            action->trigger();
    }
    EXPECT_EQ(brands, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("5")}));
}

} // namespace
} // namespace quillomar::test
