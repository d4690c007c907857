/*
 * Drives the add-product controller, alone and through its dialog, over a real box database in a
 * temporary folder, while units, locations, categories and taxes come from fixed in-memory
 * answers. A test fills in the controller, runs addProduct, then reads the result from two places:
 * the rows in the product and variation boxes, and the list of events the fixture collected from
 * the event bus. The controller is built by the service registry on first use, so a test and the
 * dialog it opens work on one shared instance. The dialog tests also follow when that instance and
 * the dialog itself go away.
 */
#include "catalogue_fixture.h"

#include "widgets/widget_test_support.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/category_model.h"
#include "features/form_fields/text_form.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/products/data/product_model.h"
#include "features/products/domain/add_product_controller.h"
#include "features/products/presentation/add_product_dialog.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/repository/units_repository.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/product_location.h"
#include "runtime/detached_task.h"

#include <QLineEdit>
#include <QToolButton>

namespace quillomar::test {
namespace {

// The amount is text, not a number, so that a tax with an unreadable rate can be set up as well.
std::shared_ptr<const TaxModel> taxOf(std::int64_t id, const char *name, const char *amount)
{
    auto tax = std::make_shared<TaxModel>();
    tax->id = id;
    tax->name = QString::fromUtf8(name);
    tax->amount = QString::fromUtf8(amount);
    return tax;
}

// A unit without a base is a base unit itself; a sub unit carries the id of its base as text.
std::shared_ptr<const UnitModel> unitOf(std::int64_t id, const char *name, std::optional<QString> base = std::nullopt)
{
    auto unit = std::make_shared<UnitModel>();
    unit->id = id;
    unit->actualName = QString::fromUtf8(name);
    unit->baseUnitId = std::move(base);
    return unit;
}

std::shared_ptr<const BusinessLocation> locationOf(const char *id, const char *name)
{
    auto location = std::make_shared<BusinessLocation>();
    location->id = QString::fromUtf8(id);
    location->name = QString::fromUtf8(name);
    return location;
}

// One base unit, 1, with one sub unit, 4. Any other base id gives an empty list, which is a
// success and not an error.
struct StoredUnits final : UnitsRepository {
    Outcome<Units> getBaseUnits() const override { return Units{unitOf(1, "Piece")}; }
    Outcome<Units> getSubUnitsByBaseUnitId(const QString &id) const override
    {
        if (id != u"1")
            return Units{};
        return Units{unitOf(4, "Dozen", QStringLiteral("1"))};
    }
};
struct StoredLocations final : BusinessLocationRepository {
    Outcome<Locations> getBusinessLocations() const override
    {
        return Locations{locationOf("1", "Main"), locationOf("2", "Kiosk")};
    }
};
struct StoredCategories final : CategoryRepository {
    Outcome<Categories> getCategories() const override
    {
        // The innermost extra braces make sub_categories a list holding one object. The name "Tea"
        // given here is what the save test expects to find stored beside sub category id 9.
        return Categories{CategoryModel::fromJson({{"id", 7}, {"name", "Drinks"}, {"sub_categories", {{{"id", 9}, {"name", "Tea"}}}}})};
    }
};
// Tax 3 has a plain rate of 15. Tax 5 has an amount that is no number, for the case where the rate
// must count as zero.
struct StoredTaxes final : TaxRepository {
    Outcome<Taxes> getTaxes() const override
    {
        return Taxes{taxOf(3, "VAT 15%", "15"), taxOf(5, "Odd", "n/a")};
    }
};

// Owns the temporary database, the keyboard controller and the bus subscription of one test. The
// folder is a member, so it outlives TearDown and is removed only after the database was closed.
class AddProductTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(dir_.filePath(QStringLiteral("db")), newProtectedStore()));
        keyboard = std::make_shared<KeyboardController>(std::make_shared<KeyboardRepositoryImpl>());
        // Nothing is built here: the lambda runs at the first find, and by then the keyboard and
        // the database are in place. The product repository is the real one, so saved products
        // reach the boxes. The last argument supplies the business id, "42", that the save test
        // finds in the stored product.
        ServiceRegistry::instance().lazyPut<AddProductController>([this] {
            return std::make_shared<AddProductController>(keyboard, std::make_shared<StoredUnits>(), std::make_shared<StoredLocations>(),
                                                          std::make_shared<StoredCategories>(), std::make_shared<StoredTaxes>(),
                                                          std::make_shared<ProductRepositoryImpl>(), [] { return QStringLiteral("42"); });
        });
        // Successes and errors go into one list in order of arrival, a success as "created" and an
        // error as its message text. Other events are ignored, but an error that is not a plain
        // message makes std::get throw.
        posted_ = EventBusDispatcher::stream().listen([this](const PosEventState &event) {
            if (std::holds_alternative<pos_event::OnProductCreated>(event))
                events.append(QStringLiteral("created"));
            else if (const auto *error = std::get_if<pos_event::OnError>(&event))
                events.append(std::get<pos_error::Message>(error->error).message);
        });
    }
    void TearDown() override
    {
        // The listener captures this fixture, so it is cut off before anything else is taken down.
        posted_.cancel();
        WidgetTest::TearDown();
        // SetUp can stop at its first assertion, before the database was opened, and TearDown
        // still runs then.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }
    std::shared_ptr<AddProductController> controller() { return ServiceRegistry::instance().find<AddProductController>(); }
    // Gives everything posted since SetUp, after letting pending events arrive. The list is never
    // emptied between calls, so a test compares the whole history or looks at the last entry.
    QStringList posted()
    {
        drainEvents();
        return events;
    }

    std::shared_ptr<KeyboardController> keyboard;
    QStringList events;

private:
    QTemporaryDir dir_;
    BusSubscription posted_;
};

// One controller goes through all the cases in turn, so each case sets purchase price, margin and
// tax anew.
TEST_F(AddProductTest, PricesFollowPurchaseMarginAndTax)
{
    const auto c = controller();
    struct Case {
        const char *purchase;
        const char *margin;
        const char *tax; // id, or empty for none
        QString incPurchase, exclusive, inclusive;
    };
    // Row one: 100 plus 15% tax is 115; 100 plus 25% margin is 125; 125 plus 15% is 143.75. Row
    // two: with an empty margin the selling price still carries 25%, and without a tax both
    // selling prices are equal. Row three: the "n/a" tax adds nothing, so 10 gives 12.5 twice. Row
    // four: an empty purchase price counts as zero, which makes every price zero.
    for (const Case &k : {Case{"100", "25", "3", "115.0", "125.0", "143.75"}, Case{"100", "", "", "100.0", "125.0", "125.0"},
                          Case{"10", "25", "5", "10.0", "12.5", "12.5"}, Case{"", "abc", "3", "0.0", "0.0", "0.0"}}) {
        c->setPurchasePriceText(QString::fromLatin1(k.purchase));
        c->setMarginText(QString::fromLatin1(k.margin));
        c->setTax(QString::fromLatin1(k.tax));
        EXPECT_EQ(productNumberText(c->inclusivePurchasePrice()), k.incPurchase) << k.purchase << "/" << k.margin << "/" << k.tax;
        EXPECT_EQ(productNumberText(c->sellingPriceExcTax()), k.exclusive);
        EXPECT_EQ(productNumberText(c->sellingPriceIncTax()), k.inclusive);
    }
    // The operations in the table's order: 12.5 times 1.1400000000000001.
    c->purchasePrice.set(10);
    // Full digits are compared on purpose. The factor 1 + 14/100 is 1.1400000000000001 in a
    // double, which gives 14.250000000000002; adding 12.5 * 14 / 100 to 12.5 would give exactly
    // 14.25 and fail here.
    c->marginPercent.set(25);
    c->selectedTax.set(taxOf(8, "x", "14"));
    EXPECT_EQ(productNumberText(c->sellingPriceIncTax()), QStringLiteral("14.250000000000002"));
}

TEST_F(AddProductTest, SaveStoresThePricesAndKeepsSubUnitsSubCategoryAndWeight)
{
    const auto c = controller();
    c->productName = QStringLiteral("Jasmine tea");
    c->sku = QStringLiteral("JT-1");
    // The base unit comes before the sub unit and the category before the sub category, because
    // the second choice of each pair belongs to the first.
    c->setBaseUnit(QStringLiteral("1"));
    c->toggleUnitFromSelection(QStringLiteral("4"));
    c->setCategory(QStringLiteral("7"));
    c->setSubCategory(QStringLiteral("9"));
    c->weight = QStringLiteral("0.25");
    c->toggleLocationFromSelection(QStringLiteral("2"));
    c->setTax(QStringLiteral("3"));
    c->setPurchasePriceText(QStringLiteral("100"));
    c->setMarginText(QStringLiteral("25"));
    runTask(c->addProduct());
    EXPECT_EQ(posted(), QStringList({"created"}));
    // A product made on the device is stored under its name followed by "_Local", and its
    // variation row uses the same key in a box of its own.
    const auto product = PosBoxManager::productBox().get<ProductModel>(QStringLiteral("Jasmine tea_Local"));
    ASSERT_TRUE(product);
    EXPECT_EQ(product->singleDspIncTax, QStringLiteral("143.75"));
    EXPECT_EQ(product->singleDsp, QStringLiteral("125.0"));
    EXPECT_EQ(product->singleDpp, QStringLiteral("100.0"));
    EXPECT_EQ(product->singleDppIncTax, QStringLiteral("115.0"));
    EXPECT_EQ(product->profitPercent, QStringLiteral("25.0"));
    EXPECT_EQ(product->taxType, QStringLiteral("exclusive"));
    EXPECT_EQ(product->tax, QStringLiteral("3"));
    EXPECT_EQ(product->businessId, QStringLiteral("42"));
    EXPECT_EQ(product->enableStock, QStringLiteral("1"));
    EXPECT_EQ(product->notForSelling, QStringLiteral("0"));
    // Sub units are stored as the text of a JSON list with the ids as strings, whereas the
    // location chosen as "2" is stored with the number 2.
    EXPECT_EQ(product->subUnitIds, QStringLiteral("[\"4\"]"));
    EXPECT_EQ(product->subCategoryId, QStringLiteral("9"));
    EXPECT_EQ(product->subCategory, QStringLiteral("Tea"));
    EXPECT_EQ(product->weight, QStringLiteral("0.25"));
    ASSERT_TRUE(product->productLocations);
    ASSERT_EQ(product->productLocations->size(), 1u);
    EXPECT_EQ(product->productLocations->front()->id, 2);
    const auto row = PosBoxManager::variationBox().get<VariationModel>(QStringLiteral("Jasmine tea_Local"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sellPriceIncTax, QStringLiteral("143.75"));
    // The variation points back to the product through the product's id, while its own variation
    // id stays unset.
    EXPECT_EQ(row->productId, product->id);
    EXPECT_FALSE(row->variationId);

    // The same name again is refused and the input stays.
    runTask(c->addProduct());
    EXPECT_EQ(posted().last(), QStringLiteral("product_already_exists"));
    EXPECT_EQ(c->productName, QStringLiteral("Jasmine tea"));
}

// Each addProduct call posts only the first rule that fails: the first call lacks both name and
// unit but reports the name. Filling in one field at a time brings up the next error, in the order
// name, unit, price.
TEST_F(AddProductTest, RowErrorsAndWhatCountsAsUnsavedInput)
{
    const auto c = controller();
    EXPECT_FALSE(c->hasUnsavedInput());
    c->notForSelling.set(true);
    c->setMarginText(QStringLiteral("40"));
    EXPECT_FALSE(c->hasUnsavedInput()) << "switches and the margin do not count";
    c->toggleLocationFromSelection(QStringLiteral("1"));
    EXPECT_TRUE(c->hasUnsavedInput());
    runTask(c->addProduct());
    c->productName = QStringLiteral("Soap");
    runTask(c->addProduct());
    c->setBaseUnit(QStringLiteral("1"));
    // A negative purchase price is set on the field directly, not through the text setter, to
    // reach the price check.
    c->purchasePrice.set(-1);
    runTask(c->addProduct());
    EXPECT_EQ(posted(), QStringList({"product_name_required", "product_unit_required", "product_price_invalid"}));
}

TEST_F(AddProductTest, TheDialogShowsFieldErrorsAndClosesWithoutAskingWhenNothingWasEntered)
{
    auto window = makeWindow(1024, 768);
    auto *dialog = new AddProductDialog(window.get());
    // The dialog is destroyed once it closes, which leaves the raw pointer dangling. The QPointer
    // turns null at that moment, so it is what the test looks at after closing.
    QPointer<AddProductDialog> watched(dialog);
    // Started detached, so that the test goes on and can click while the dialog is open.
    startDetached(execDialog(dialog));
    ASSERT_NE(waitForDialog(QStringLiteral("add-product-dialog")), nullptr);
    clickButton(dialog, QStringLiteral("product_save"));
    drainEvents();
    auto *name = dialog->findChild<TextForm *>(QStringLiteral("product_name-field"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->errorText(), translate(QStringLiteral("product_name_required")));
    EXPECT_TRUE(posted().isEmpty()) << "a field error posts nothing";
    clickButton(dialog, QStringLiteral("product_cancel"));
    spinUntil([&] { return !watched; }, 2000);
    EXPECT_FALSE(watched) << "closed without asking, and gone";
    EXPECT_FALSE(ServiceRegistry::instance().isBuilt<AddProductController>()) << "the next opening starts afresh";
}

// Both ways out, the cancel button and the close button, must ask once there is input that counts.
// Answering "keep" leaves the dialog open, and answering "confirm" destroys it.
TEST_F(AddProductTest, AfterChoosingALocationClosingAsksFirst)
{
    auto window = makeWindow(1024, 768);
    auto *dialog = new AddProductDialog(window.get());
    QPointer<AddProductDialog> watched(dialog);
    startDetached(execDialog(dialog));
    ASSERT_NE(waitForDialog(QStringLiteral("add-product-dialog")), nullptr);
    dialog->controller().notForSelling.set(true); // a switch alone does not count
    dialog->controller().toggleLocationFromSelection(QStringLiteral("1"));
    clickButton(dialog, QStringLiteral("product_cancel"));
    QDialog *ask = waitForDialog(QStringLiteral("discard_changes_dialog"));
    ASSERT_NE(ask, nullptr);
    clickButton(ask, QStringLiteral("discard_changes_keep"));
    drainEvents();
    ASSERT_TRUE(watched);
    EXPECT_TRUE(watched->isVisible()) << "keep editing keeps the dialog";
    auto *close = dialog->findChild<QToolButton *>(QStringLiteral("product_close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // The first question was already answered, so the one raised by the close button is looked up
    // anew.
    ask = waitForDialog(QStringLiteral("discard_changes_dialog"));
    ASSERT_NE(ask, nullptr);
    clickButton(ask, QStringLiteral("discard_changes_confirm"));
    spinUntil([&] { return !watched; }, 2000);
    EXPECT_FALSE(watched);
}

} // namespace
} // namespace quillomar::test
