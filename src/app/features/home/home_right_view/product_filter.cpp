/*
 * Decides which catalogue rows pass the chosen category, brand and search text, and builds the
 * category and brand lists offered for choosing. A filter is changed by making an altered copy;
 * setting the query also prepares the search needles that each row's search text is later tested
 * against. The lists are built in two steps: collecting gathers names from stored records and
 * entries from the rows, then finishing adds the current selection if it is missing and sorts.
 */
#include "features/home/home_right_view/product_filter.h"

#include "features/category/category.h"
#include "features/variations/variations.h"
#include "packages/pos_caching/models/brand_list.h"
#include "utils/digit_normalization.h"

#include <QSet>

#include <algorithm>

namespace quillomar {

namespace {

// Checks whole code points, so letters outside the basic plane count as well.
bool holdsLetter(const QString &text)
{
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::isLetter(codePoint))
            return true;
    }
    return false;
}

// A row without a usable id matches no wanted id.
bool sameId(std::optional<QStringView> rowId, const QString &wanted)
{
    const auto id = catalogueId(rowId);
    return id && *id == wanted;
}

} // namespace

// Goes through setQuery rather than assigning the text, so that the needles follow the query.
ProductFilter ProductFilter::withQuery(std::optional<QString> query) const
{
    ProductFilter next = *this;
    next.setQuery(std::move(query));
    return next;
}

ProductFilter ProductFilter::withCategory(std::optional<QString> categoryId) const
{
    ProductFilter next = *this;
    next.categoryId_ = std::move(categoryId);
    return next;
}

// An empty optional lifts the restriction to a brand.
ProductFilter ProductFilter::withBrand(std::optional<QString> brandId) const
{
    ProductFilter next = *this;
    next.brandId_ = std::move(brandId);
    return next;
}

// Starts from a blank filter and carries over the query alone, so a new criterion is dropped here
// unless it is copied too.
ProductFilter ProductFilter::withoutCategoryAndBrand() const
{
    ProductFilter next;
    next.setQuery(query_);
    return next;
}

// Keeps the query as typed but derives the needles from its trimmed, lower-case form. The two must
// change together. A missing or blank query leaves no needles, which lets every row pass the text
// test. Rows are searched case-sensitively, so their search text has to be lower-case.
void ProductFilter::setQuery(std::optional<QString> query)
{
    query_ = std::move(query);
    needles_.clear();
    const QString lowered = query_.value_or(QString()).trimmed().toLower();
    if (lowered.isEmpty())
        return;
    // The query with ASCII digits; without any letter also its number form, so that 12,5
    // finds 12.5 and 123 456 finds 123456.
    QStringList needles{asciiDigits(lowered)};
    // Text such as "7up" holds a letter and so keeps just its first form.
    if (!holdsLetter(lowered))
        needles.append(normalizeDigits(lowered));
    // Both forms are often equal; a repeated needle would only search each row twice.
    for (const QString &needle : needles) {
        if (!needle.isEmpty() && !needles_.contains(needle))
            needles_.append(needle);
    }
}

// All criteria that are set must hold. The chosen category may be the row's category or its
// sub-category, so one id field serves both levels.
bool ProductFilter::apply(const CatalogueRow &row) const
{
    if (categoryId_ && !sameId(row.field(CatalogueRow::CategoryId), *categoryId_)
        && !sameId(row.field(CatalogueRow::SubCategoryId), *categoryId_))
        return false;
    if (brandId_ && !sameId(row.field(CatalogueRow::BrandId), *brandId_))
        return false;
    return matchesQuery(row);
}

// Converted to a catalogue row first, so both overloads follow the same rules.
bool ProductFilter::apply(const VariationModel &row) const
{
    return apply(CatalogueRow::of(row));
}

// One matching needle is enough, as the needles are alternative spellings of one query. The search
// text joins several fields with a separator, so a needle without that separator cannot match
// across two fields.
bool ProductFilter::matchesQuery(const CatalogueRow &row) const
{
    if (needles_.isEmpty())
        return true;
    const QString &haystack = row.searchText();
    for (const QString &needle : needles_) {
        if (!needle.contains(QChar(CatalogueRow::kSearchSeparator))) {
            if (haystack.contains(needle))
                return true;
            continue;
        }
        // A needle holding the separator could match across two fields: test each alone.
        for (const QStringView part : QStringView(haystack).split(QChar(CatalogueRow::kSearchSeparator))) {
            if (part.contains(needle))
                return true;
        }
    }
    return false;
}

QString CatalogFacet::toString() const
{
    return QStringLiteral("CatalogFacet(") + id + QStringLiteral(", ") + name + QStringLiteral(")");
}

// Stored records supply names, but only brands that occur in a row become facets, one per id. A
// stored name takes precedence over the name in the row.
CatalogFacets::Collected CatalogFacets::collectBrands(const std::vector<const CatalogueRow *> &rows,
                                                      const Brands &stored)
{
    Collected out;
    for (const auto &brand : stored) {
        if (!brand)
            continue;
        const auto id = catalogueId(brand->id ? std::optional<QStringView>(*brand->id) : std::nullopt);
        const QString name = brand->name.value_or(QString()).trimmed();
        if (id && !name.isEmpty())
            out.known.insert(id->toString(), name); // a later record replaces the name
    }
    QSet<QString> seen;
    for (const CatalogueRow *row : rows) {
        const auto id = catalogueId(row->field(CatalogueRow::BrandId));
        if (!id)
            continue;
        const QString key = id->toString();
        if (seen.contains(key))
            continue;
        QString name = out.known.value(key);
        if (name.isEmpty()) {
            name = row->text(CatalogueRow::BrandName).trimmed().toString();
            // For brands the text "null" counts as no name.
            if (name == u"null")
                name.clear();
        }
        if (name.isEmpty())
            continue;
        // Marked as seen only once a name is found, so a later row with the same id can still
        // supply one.
        seen.insert(key);
        out.facets.push_back({key, name});
    }
    return out;
}

CatalogFacets::Collected CatalogFacets::collectCategories(const std::vector<const CatalogueRow *> &rows,
                                                          const Categories &stored)
{
    Collected out;
    // Depth-first, each category before its sub-categories; the first name of an id wins.
    std::vector<std::shared_ptr<const CategoryModel>> pending(stored.rbegin(), stored.rend());
    // Works as a stack filled in reverse, so popping from the back restores the stored order: A
    // with children a1 and a2, followed by B, is visited as A, a1, a2, B.
    while (!pending.empty()) {
        const auto category = pending.back();
        pending.pop_back();
        if (!category)
            continue;
        const QString name = category->name.trimmed();
        const QString id = QString::number(category->id);
        // That order matters because the first name is kept here, while for brands a later record
        // replaces it.
        if (!name.isEmpty() && !out.known.contains(id))
            out.known.insert(id, name);
        if (category->subCategories)
            pending.insert(pending.end(), category->subCategories->rbegin(), category->subCategories->rend());
    }
    QSet<QString> seen;
    for (const CatalogueRow *row : rows) {
        // Sub-category ids of rows make no facets; their names are still in known, where finish
        // can look up a selected one.
        const auto id = catalogueId(row->field(CatalogueRow::CategoryId));
        if (!id)
            continue;
        const QString key = id->toString();
        if (seen.contains(key))
            continue;
        QString name = out.known.value(key);
        if (name.isEmpty())
            name = row->text(CatalogueRow::CategoryName).trimmed().toString(); // "null" is a name here
        if (name.isEmpty())
            continue;
        seen.insert(key);
        out.facets.push_back({key, name});
    }
    return out;
}

// The selected id is added even if none of the rows carries it, so the active choice stays in the
// list. If its name is not known either, it is left out.
std::vector<CatalogFacet> CatalogFacets::finish(const Collected &collected, const std::optional<QString> &selectedId)
{
    std::vector<CatalogFacet> facets = collected.facets;
    if (selectedId) {
        const bool present = std::any_of(facets.begin(), facets.end(),
                                         [&](const CatalogFacet &facet) { return facet.id == *selectedId; });
        const auto known = collected.known.constFind(*selectedId);
        if (!present && known != collected.known.cend())
            facets.push_back({*selectedId, *known});
    }
    // Names are compared without regard to case, and equal names are ordered by id. Ids compare as
    // text, so "10" comes before "9".
    std::stable_sort(facets.begin(), facets.end(), [](const CatalogFacet &a, const CatalogFacet &b) {
        if (const int order = a.name.toLower().compare(b.name.toLower()); order != 0)
            return order < 0;
        return a.id < b.id;
    });
    return facets;
}

// With no rows, the result holds at most the selected brand, and that only if a stored record
// names it.
std::vector<CatalogFacet> CatalogFacets::brands(const std::vector<const CatalogueRow *> &rows, const Brands &stored,
                                                const std::optional<QString> &selectedBrandId)
{
    return finish(collectBrands(rows, stored), selectedBrandId);
}

// A selected sub-category can appear among the categories this way, since the stored tree is
// collected at all depths.
std::vector<CatalogFacet> CatalogFacets::categories(const std::vector<const CatalogueRow *> &rows,
                                                    const Categories &stored,
                                                    const std::optional<QString> &selectedCategoryId)
{
    return finish(collectCategories(rows, stored), selectedCategoryId);
}

} // namespace quillomar
