/*
 * Checks how catalogue rows are narrowed by a typed query, a category and a brand, and which
 * category and brand choices are offered for a set of rows. The filter tests turn JSON fields into
 * a variation row and ask a ProductFilter whether it passes. The facet tests build a list of rows,
 * hand pointers to it to CatalogFacets together with the stored brands or categories, and compare
 * the resulting texts in order. Rows must outlive the pointers taken from them.
 */
#include "catalogue_fixture.h"

#include "features/category/data/category_model.h"
#include "features/home/home_right_view/product_filter.h"
#include "packages/pos_caching/models/brand_list.h"

namespace quillomar::test {
namespace {

struct QueryCase {
    const char *what;
    QString query;
    nlohmann::json row; // extra fields of the row
    bool passes;
};

TEST(ProductFilterTest, QueryMatchesNamesAndCodesInEveryDigitScript)
{
    // Cases that set no field of their own run against the defaults below: "Pipe 12.5", "A1" and
    // "P1". So "12,5" has to turn into "12.5" to match, while "null" must fail because it is
    // searched like other text. The comma is converted when the query has no letters: "ab,c"
    // misses "ab.c" but finds "ab,c".
    const std::vector<QueryCase> cases = {
        {"blanks only pass every row", QStringLiteral("   "), {}, true},
        {"absent query passes", QString(), {}, true},
        {"\"null\" is ordinary text", QStringLiteral("null"), {}, false},
        {"name in any case", QStringLiteral("PIPE"), {}, true},
        {"comma query finds the decimal point", QStringLiteral("12,5"), {}, true},
        {"blanks inside a number are dropped", QStringLiteral("123 456"), {{"sub_sku", "X123456"}}, true},
        {"a query with letters keeps its comma", QStringLiteral("ab,c"), {{"product_name", "ab.c"}}, false},
        {"a query with letters matches as typed", QStringLiteral("ab,c"), {{"product_name", "ab,c"}}, true},
        {"Arabic-Indic digits find ASCII digits", QStringLiteral("\u0664\u0665\u0666"), {{"sub_sku", "X456"}}, true},
        {"extended Arabic-Indic digits", QStringLiteral("\u06F4\u06F5\u06F6"), {{"sku", "P456"}}, true},
        {"Arabic-Indic digits stored are searched as ASCII", QStringLiteral("789"),
         {{"sub_sku", "\u0667\u0668\u0669"}}, true},
        {"Arabic decimal separator in a query without letters", QStringLiteral("12\u066B5"), {}, true},
        {"match only in sub_sku", QStringLiteral("zz-9"), {{"sub_sku", "ZZ-9"}}, true},
        {"variation name is not searched", QStringLiteral("crimson"),
         {{"variation_name", "Crimson"}}, false},
        {"letters of another script", QStringLiteral("\u0642\u0647\u0648\u0629"),
         {{"product_name", "\u0642\u0647\u0648\u0629 \u0639\u0631\u0628\u064A\u0629"}}, true},
    };
    for (const auto &c : cases) {
        nlohmann::json extra = {{"product_name", "Pipe 12.5"}, {"sub_sku", "A1"}, {"sku", "P1"}};
        // The case's fields overwrite the defaults or are added to them. An empty row adds
        // nothing, so the defaults stand.
        for (const auto &[key, value] : c.row.items())
            extra[key] = value;
        const auto row = variationOf(shopRow(1, QStringLiteral("x"), QStringLiteral("x"), extra));
        // A null QString stands for a filter on which withQuery was never called. The query of
        // three blanks is not null, so it does go through withQuery and has to be found blank
        // there.
        const ProductFilter filter = c.query.isNull() ? ProductFilter() : ProductFilter().withQuery(c.query);
        EXPECT_EQ(filter.apply(*row), c.passes) << c.what;
    }
}

TEST(ProductFilterTest, CategoryAndBrandIds)
{
    struct Case {
        const char *what;
        ProductFilter filter;
        nlohmann::json row;
        bool passes;
    };
    // The with... calls return a filter and leave this const one as it is, so the cases can all
    // start from it without affecting one another.
    const ProductFilter none;
    // Ids match as trimmed text whether the row holds "5", " 5 " or the number 5. In the last two
    // cases the refusal has one possible cause: "a" occurs in "Apple", so the kept category 8 must
    // refuse category 7, and "zzz" occurs nowhere in the row, so the kept query must refuse it.
    const std::vector<Case> cases = {
        {"category by category_id", none.withCategory(QStringLiteral("7")), {{"category_id", "7"}, {"sub_category_id", "9"}}, true},
        {"category by sub_category_id", none.withCategory(QStringLiteral("9")), {{"category_id", "7"}, {"sub_category_id", 9}}, true},
        {"other category", none.withCategory(QStringLiteral("8")), {{"category_id", "7"}, {"sub_category_id", "9"}}, false},
        {"brand with blanks around", none.withBrand(QStringLiteral("5")), {{"brand_id", " 5 "}}, true},
        {"brand as a number", none.withBrand(QStringLiteral("5")), {{"brand_id", 5}}, true},
        {"brand \"null\" when a brand is chosen", none.withBrand(QStringLiteral("5")), {{"brand_id", "null"}}, false},
        {"brand \"null\" without a brand", none, {{"brand_id", "null"}}, true},
        {"blank brand when a brand is chosen", none.withBrand(QStringLiteral("5")), {{"brand_id", "  "}}, false},
        {"category kept when the query changes", none.withCategory(QStringLiteral("8")).withQuery(QStringLiteral("a")),
         {{"category_id", "7"}}, false},
        {"without category and brand keeps the query",
         none.withCategory(QStringLiteral("8")).withQuery(QStringLiteral("zzz")).withoutCategoryAndBrand(),
         {{"category_id", "7"}}, false},
    };
    for (const auto &c : cases) {
        const auto row = variationOf(shopRow(1, QStringLiteral("Apple"), QStringLiteral("A1"), c.row));
        EXPECT_EQ(c.filter.apply(*row), c.passes) << c.what;
    }
    // The table shows that the query survives, but its row fails with or without the category.
    // Reading the filter's fields proves that the category is gone.
    const ProductFilter kept = none.withCategory(QStringLiteral("8")).withQuery(QStringLiteral("zzz")).withoutCategoryAndBrand();
    EXPECT_EQ(kept.query(), QStringLiteral("zzz"));
    EXPECT_FALSE(kept.categoryId());
}

std::shared_ptr<const BrandList> brand(const char *id, const char *name)
{
    return BrandList::fromJson({{"id", id}, {"name", name}});
}

QStringList texts(const std::vector<CatalogFacet> &facets)
{
    QStringList out;
    for (const auto &facet : facets)
        out.append(facet.toString());
    return out;
}

// The result borrows the elements of the vector. Fill the vector completely first, since a later
// push_back may move the rows and leave the pointers dangling.
std::vector<const CatalogueRow *> pointers(const std::vector<CatalogueRow> &rows)
{
    std::vector<const CatalogueRow *> out;
    for (const auto &row : rows)
        out.push_back(&row);
    return out;
}

TEST(CatalogFacetsTest, BrandsPreferKnownNamesAndSortByName)
{
    std::vector<CatalogueRow> rows;
    // Seven rows give four brands. The two rows of brand 5 merge, " 3 " and " zeta " are trimmed,
    // the id "null" counts as no brand, and brand 4 drops out because its name is "null" and the
    // store has no other for it.
    const std::vector<nlohmann::json> extras = {
        {{"brand_id", "5"}, {"brand_name", "row five"}},
        {{"brand_id", " 3 "}, {"brand_name", " zeta "}},
        {{"brand_id", "5"}, {"brand_name", "other five"}},
        {{"brand_id", "null"}, {"brand_name", "none"}},
        {{"brand_id", "4"}, {"brand_name", "null"}},
        {{"brand_id", 6}, {"brand_name", "Alpha"}},
        {{"brand_id", "2"}, {"brand_name", "alpha"}},
    };
    for (std::size_t i = 0; i < extras.size(); ++i)
        rows.push_back(CatalogueRow::of(*variationOf(shopRow(int(i) + 1, QStringLiteral("p"), QStringLiteral("c"), extras[i]))));
    // Brand 5 is stored twice and the later name wins, trimmed to "Known Five". Names sort without
    // regard to case, so a chosen "Gone" lands after alpha and Alpha and before Known Five, at
    // index 2.
    const CatalogFacets::Brands stored = {brand("5", "Old Five"), brand("5", " Known Five "), brand("9", "Gone"),
                                          brand("null", "Nobody")};
    EXPECT_EQ(texts(CatalogFacets::brands(pointers(rows), stored, std::nullopt)),
              QStringList({"CatalogFacet(2, alpha)", "CatalogFacet(6, Alpha)", "CatalogFacet(5, Known Five)",
                           "CatalogFacet(3, zeta)"}));
    // A chosen brand that no row carries stays while the store knows it, and drops out when not.
    EXPECT_EQ(texts(CatalogFacets::brands(pointers(rows), stored, QStringLiteral("9"))).at(2), "CatalogFacet(9, Gone)");
    EXPECT_EQ(CatalogFacets::brands(pointers(rows), stored, QStringLiteral("77")).size(), 4u);
    // Without the store the rows name the brands.
    EXPECT_EQ(texts(CatalogFacets::brands(pointers(rows), {}, std::nullopt)),
              QStringList({"CatalogFacet(2, alpha)", "CatalogFacet(6, Alpha)", "CatalogFacet(5, row five)",
                           "CatalogFacet(3, zeta)"}));
}

TEST(CatalogFacetsTest, CategoriesTakeTheFirstKnownNameDepthFirst)
{
    // Category 7 has two names here. The walk enters the children of category 1 before it goes on
    // to the next top-level entry, so "Drinks" is met before "Later drinks" and is kept.
    const auto stored = CatalogFacets::Categories{
        CategoryModel::fromJson({{"id", 1}, {"name", ""}, {"sub_categories", {{{"id", 7}, {"name", "Drinks"}}}}}),
        CategoryModel::fromJson({{"id", 7}, {"name", "Later drinks"}}),
        CategoryModel::fromJson({{"id", 9}, {"name", "Snacks"}}),
    };
    std::vector<CatalogueRow> rows;
    // The stored name beats "row drinks" for 7. Category 8 is not stored, so its row names it, and
    // unlike with brands the text "null" is accepted as a name. Category 10 has a blank name in
    // its row and none in the store, so it is left out.
    const std::vector<nlohmann::json> extras = {
        {{"category_id", "7"}, {"category", "row drinks"}, {"sub_category_id", "9"}},
        {{"category_id", "8"}, {"category", "null"}},
        {{"category_id", "10"}, {"category", " "}},
    };
    for (std::size_t i = 0; i < extras.size(); ++i)
        rows.push_back(CatalogueRow::of(*variationOf(shopRow(int(i) + 1, QStringLiteral("p"), QStringLiteral("c"), extras[i]))));
    // Only "category_id" is collected: 9 appears only when chosen (and known).
    EXPECT_EQ(texts(CatalogFacets::categories(pointers(rows), stored, std::nullopt)),
              QStringList({"CatalogFacet(7, Drinks)", "CatalogFacet(8, null)"}));
    EXPECT_EQ(texts(CatalogFacets::categories(pointers(rows), stored, QStringLiteral("9"))),
              QStringList({"CatalogFacet(7, Drinks)", "CatalogFacet(8, null)", "CatalogFacet(9, Snacks)"}));
}

} // namespace
} // namespace quillomar::test
