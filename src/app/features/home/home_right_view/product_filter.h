#pragma once

#include "features/variations/variations.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BrandList;
class CategoryModel;
class VariationModel;

// The catalogue's filter: a search text (as typed, untrimmed), a category and a brand. Immutable;
// every change builds a new filter.
class ProductFilter {
public:
    ProductFilter() = default;

    const std::optional<QString> &query() const { return query_; }
    const std::optional<QString> &categoryId() const { return categoryId_; }
    const std::optional<QString> &brandId() const { return brandId_; }

    ProductFilter withQuery(std::optional<QString> query) const;
    ProductFilter withCategory(std::optional<QString> categoryId) const;
    ProductFilter withBrand(std::optional<QString> brandId) const;
    ProductFilter withoutCategoryAndBrand() const;

    // The category test, then the brand test, then the search text.
    bool apply(const CatalogueRow &row) const;
    bool apply(const VariationModel &row) const;
    // Whether the filter narrows nothing.
    bool isEmpty() const { return needles_.isEmpty() && !categoryId_ && !brandId_; }

private:
    void setQuery(std::optional<QString> query);
    bool matchesQuery(const CatalogueRow &row) const;

    std::optional<QString> query_;
    std::optional<QString> categoryId_;
    std::optional<QString> brandId_;
    // The search forms of the query, worked out once per filter.
    QStringList needles_;
};

// One category chip or brand menu entry.
struct CatalogFacet {
    QString id;
    QString name; // trimmed
    bool operator==(const CatalogFacet &) const = default;
    QString toString() const;
};

// Builds the sorted category and brand facets of a branch's sellable rows.
struct CatalogFacets {
    using Brands = std::vector<std::shared_ptr<const BrandList>>;
    using Categories = std::vector<std::shared_ptr<const CategoryModel>>;

    static std::vector<CatalogFacet> brands(const std::vector<const CatalogueRow *> &rows, const Brands &stored,
                                            const std::optional<QString> &selectedBrandId);
    static std::vector<CatalogFacet> categories(const std::vector<const CatalogueRow *> &rows,
                                                const Categories &stored,
                                                const std::optional<QString> &selectedCategoryId);

    // The two halves of each builder, so that a caller may keep the collected facets of a
    // branch and finish them for each selection.
    struct Collected {
        std::vector<CatalogFacet> facets; // in row order, one per id
        QHash<QString, QString> known;    // id to the stored record's name
    };
    static Collected collectBrands(const std::vector<const CatalogueRow *> &rows, const Brands &stored);
    static Collected collectCategories(const std::vector<const CatalogueRow *> &rows, const Categories &stored);
    static std::vector<CatalogFacet> finish(const Collected &collected, const std::optional<QString> &selectedId);
};

} // namespace quillomar
