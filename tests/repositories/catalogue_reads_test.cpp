// The read-only repositories over the open boxes: what each answers, its filters, key order,
// fresh reads on every call, and a BusinessFailure instead of an exception when the box
// database is not open.
#include "repository_fixture.h"

#include "features/brand/data/repository/brand_repository.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "features/category/data/category_model.h"
#include "features/category/data/repository/category_repository.h"
#include "features/payment_account/data/model/payment_account.h"
#include "features/payment_account/data/repository/payment_account_repo.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/tax/data/tax_model.h"
#include "features/units/data/repository/units_repository.h"
#include "features/units/data/unit_model.h"
#include "features/variations/data/repository/variation_repository.h"
#include "features/variations/data/variation_model.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/models/brand_list.h"

#include <functional>
#include <optional>

namespace quillomar::test {
namespace {

using CatalogueReadsTest = RepositoryTest;

// Stores a unit under the key modelId() gives, which the tests read back as the id in text: unit 5
// comes back as "5". nullopt leaves the unit without a base unit id, whereas an empty QString is
// still an id that is present.
void putUnit(std::int64_t id, std::optional<QString> baseUnitId)
{
    auto unit = std::make_shared<UnitModel>();
    unit->id = id;
    unit->businessId = QStringLiteral("7");
    unit->actualName = QStringLiteral("Unit %1").arg(id);
    unit->shortName = QStringLiteral("u%1").arg(id);
    unit->allowDecimal = QStringLiteral("0");
    unit->baseUnitId = std::move(baseUnitId);
    PosBoxManager::unitsBox().put(unit->modelId(), unit);
}

// The variation id gives the row its key and the product id ties it to a product, so several rows
// can share one product: rows 2, 5 and 6 below all belong to product 20.
void putRow(std::int64_t id, const QString &productId, std::optional<QString> type)
{
    auto row = std::make_shared<VariationModel>();
    row->variationId = id;
    row->productId = productId;
    row->productName = QStringLiteral("P%1").arg(productId);
    row->type = std::move(type);
    PosBoxManager::variationBox().put(row->modelId(), row);
}

// Each account gets its own key from its id, so the order of the calls has no bearing on the order
// in which the accounts are read back.
void putAccount(std::int64_t id, bool closed)
{
    auto account = std::make_shared<PaymentAccount>();
    account->id = id;
    account->name = QStringLiteral("Account %1").arg(id);
    account->isClosed = closed;
    PosBoxManager::paymentAccountBox().put(account->modelId(), account);
}

// Units 3 and 4 must turn up in neither list: their base unit ids, "" and " 1", are present, which
// rules them out as base units, and neither equals the "1" asked for.
TEST_F(CatalogueReadsTest, UnitsSplitIntoBaseUnitsAndSubUnitsByExactText)
{
    putUnit(1, std::nullopt);
    putUnit(2, QStringLiteral("1"));
    putUnit(3, QString());              // an empty base unit id is not a base unit
    putUnit(4, QStringLiteral(" 1"));   // texts compare exactly
    putUnit(5, std::nullopt);
    putUnit(6, QStringLiteral("1"));
    UnitsRepositoryImpl units;

    auto base = units.getBaseUnits();
    ASSERT_TRUE(base.isValue());
    EXPECT_EQ(keysOf(base.value()), (QStringList{"1", "5"}));

    auto subs = units.getSubUnitsByBaseUnitId(QStringLiteral("1"));
    ASSERT_TRUE(subs.isValue());
    EXPECT_EQ(keysOf(subs.value()), (QStringList{"2", "6"}));
    // A base unit that nothing refers to is an ordinary success with an empty list, not a failure.
    EXPECT_TRUE(units.getSubUnitsByBaseUnitId(QStringLiteral("9")).value().empty());
}

// The type decides which of the two reads returns a row. Row 5 has "Modifier" with a capital, so
// it is listed among the products and must be missing from the modifiers of product 20.
TEST_F(CatalogueReadsTest, VariationRowsSplitIntoProductsAndModifiersOfTheAskedProducts)
{
    putRow(1, QStringLiteral("10"), QStringLiteral("single"));
    putRow(2, QStringLiteral("20"), QStringLiteral("modifier"));
    putRow(3, QStringLiteral("10"), std::nullopt); // no type: a product row
    putRow(4, QStringLiteral("30"), QStringLiteral("modifier"));
    putRow(5, QStringLiteral("20"), QStringLiteral("Modifier")); // case counts: a product row
    putRow(6, QStringLiteral("20"), QStringLiteral("modifier"));
    VariationRepositoryImpl variations;

    auto products = variations.getVariations();
    ASSERT_TRUE(products.isValue());
    EXPECT_EQ(keysOf(products.value()), (QStringList{"1", "3", "5"}));

    struct Case {
        QStringList ids;
        // Listed in row key order, not in the order of the ids asked for: {"30", "20"} gives 2, 4,
        // 6, although row 4 is the one that belongs to product 30.
        QStringList expected;
    };
    const Case cases[] = {
        {{"20"}, {"2", "6"}},
        {{"30", "20"}, {"2", "4", "6"}},
        {{"10"}, {}},          // product 10 has no modifier rows
        {{"2"}, {}},           // row ids are not product ids
        {{}, {}},
    };
    // The case with id "2" guards against matching on the wrong field: row 2 is a modifier, but
    // its product is 20, so nothing may come back. Asking for no ids at all is a success with an
    // empty list too.
    for (const auto &c : cases) {
        auto modifiers = variations.getProductModifiers(c.ids);
        ASSERT_TRUE(modifiers.isValue());
        EXPECT_EQ(keysOf(modifiers.value()), c.expected) << c.ids.join(',').toStdString();
    }
}

TEST_F(CatalogueReadsTest, PaymentAccountsLeaveOutClosedOnesInKeyOrder)
{
    // Stored out of order on purpose, so that a read in order of insertion would give 3, 2, 12 and
    // fail.
    putAccount(3, false);
    putAccount(1, true);
    putAccount(2, false);
    putAccount(12, false);
    // The repository is a temporary that is gone before the list is examined, so the result has to
    // stand on its own.
    auto accounts = PaymentAccountRepoImpl().getPaymentAccounts();
    ASSERT_TRUE(accounts.isValue());
    // Keys are texts: "12" sorts before "2".
    EXPECT_EQ(keysOf(accounts.value()), (QStringList{"12", "2", "3"}));
}

// One record per box is enough here, because these reads have no filter. Category and tax have
// numeric ids, brand and location have text ids, and the keys are compared as text for all four.
TEST_F(CatalogueReadsTest, WholeBoxReadsAnswerEveryRecordAndReadAfreshOnEveryCall)
{
    auto category = std::make_shared<CategoryModel>();
    category->id = 4;
    category->name = QStringLiteral("Drinks");
    PosBoxManager::categoryBox().put(category->modelId(), category);
    auto tax = std::make_shared<TaxModel>();
    tax->id = 2;
    tax->name = QStringLiteral("VAT");
    tax->amount = QStringLiteral("15");
    PosBoxManager::taxBox().put(tax->modelId(), tax);
    auto brand = std::make_shared<BrandList>();
    brand->id = QStringLiteral("7");
    brand->name = QStringLiteral("Tea");
    PosBoxManager::brandBox().put(brand->modelId(), brand);
    auto location = std::make_shared<BusinessLocation>();
    location->id = QStringLiteral("BL1");
    location->name = QStringLiteral("Main");
    PosBoxManager::businessLocationBox().put(location->modelId(), location);

    EXPECT_EQ(keysOf(CategoryRepositoryImpl().getCategories().value()), QStringList{"4"});
    EXPECT_EQ(keysOf(TaxRepositoryImpl().getTaxes().value()), QStringList{"2"});
    EXPECT_EQ(keysOf(BrandRepositoryImpl().getBrands().value()), QStringList{"7"});
    const BusinessLocationRepoImpl locations;
    auto first = locations.getBusinessLocations();
    ASSERT_TRUE(first.isValue());
    // ASSERT rather than EXPECT, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(first.value().size(), 1u);
    // Compares the pointers, not the fields, so an equal copy would not pass.
    EXPECT_EQ(first.value().front(), location); // the stored record itself

    // Nothing is cached: the same repository sees a later write and a deletion.
    auto second = std::make_shared<BusinessLocation>();
    // "BL0" is written after "BL1" but sorts before it, so the next check covers key order as well
    // as the fresh read.
    second->id = QStringLiteral("BL0");
    PosBoxManager::businessLocationBox().put(second->modelId(), second);
    EXPECT_EQ(keysOf(locations.getBusinessLocations().value()), (QStringList{"BL0", "BL1"}));
    PosBoxManager::businessLocationBox().clear();
    EXPECT_TRUE(locations.getBusinessLocations().value().empty());
}

// The reads are kept as functions so that each one runs inside the no-throw check below, and an
// exception is reported with the label of the read that threw it.
TEST_F(CatalogueReadsTest, EveryReadGivesABusinessFailureWhenTheDatabaseIsNotOpen)
{
    // Must come before the reads: with the database still open they would succeed and there would
    // be no failure to examine.
    PosBoxManager::closeDatabase();
    const std::pair<const char *, std::function<FailurePtr()>> reads[] = {
        {"base units", [] { return UnitsRepositoryImpl().getBaseUnits().error(); }},
        {"sub-units", [] { return UnitsRepositoryImpl().getSubUnitsByBaseUnitId("1").error(); }},
        {"locations", [] { return BusinessLocationRepoImpl().getBusinessLocations().error(); }},
        {"categories", [] { return CategoryRepositoryImpl().getCategories().error(); }},
        {"brands", [] { return BrandRepositoryImpl().getBrands().error(); }},
        {"taxes", [] { return TaxRepositoryImpl().getTaxes().error(); }},
        {"variations", [] { return VariationRepositoryImpl().getVariations().error(); }},
        {"modifiers", [] { return VariationRepositoryImpl().getProductModifiers({"1"}).error(); }},
        {"accounts", [] { return PaymentAccountRepoImpl().getPaymentAccounts().error(); }},
    };
    for (const auto &[name, read] : reads) {
        // Declared outside the macro because the assignment happens in the macro's own block and
        // the value is needed after it.
        FailurePtr failure;
        ASSERT_NO_THROW(failure = read()) << name;
        // The cast gives nullptr both for a missing failure and for one of another type, so
        // passing this also makes the message() call below valid.
        ASSERT_NE(dynamic_cast<const BusinessFailure *>(failure.get()), nullptr) << name;
        EXPECT_FALSE(failure->message().isEmpty()) << name;
    }
}

} // namespace
} // namespace quillomar::test
