#pragma once

#include "features/failure/failure.h"
#include "packages/pos_caching/box_index.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quillomar {

class CatalogueRow;
class VariationModel;

// Where the catalogue reads the sellable rows kept in the box "variations". Every call reads
// the open box anew, in key order; an error of the local store comes back as a
// BusinessFailure carrying its text, never raised.
class BaseVariationRepository {
public:
    using Variations = std::vector<std::shared_ptr<const VariationModel>>;

    virtual ~BaseVariationRepository() = default;
    // Every row that is not a modifier (a row without a type counts as a product).
    virtual Outcome<Variations> getVariations() const = 0;
    // Every modifier row whose product id is one of the given ids (compared as texts).
    virtual Outcome<Variations> getProductModifiers(const QStringList &productIds) const = 0;
    // What the catalogue reads of every row that is not a modifier, in the order of
    // getVariations. By default packed from getVariations.
    virtual Outcome<std::vector<CatalogueRow>> getCatalogueRows() const;
    // The same rows, taking from previous (rows this repository gave before) every row whose
    // stored text has not changed since, instead of reading it again. By default
    // getCatalogueRows.
    virtual Outcome<std::vector<CatalogueRow>> getCatalogueRows(const std::vector<CatalogueRow> &previous) const;
    // True when the rows stored now are known to be previous (rows this repository gave
    // before), unchanged; false when they changed or this repository cannot tell without
    // reading them. By default false.
    virtual bool holdsCatalogueRows(const std::vector<CatalogueRow> &previous) const;
    // The row under the variation id's key; nothing when there is none.
    virtual Outcome<std::shared_ptr<const VariationModel>> getVariation(const QString &variationId) const;
};

// Holds nothing, so one object serves every look-up.
class VariationRepositoryImpl final : public BaseVariationRepository {
public:
    Outcome<Variations> getVariations() const override;
    Outcome<Variations> getProductModifiers(const QStringList &productIds) const override;
    // Read from the box's catalogue index: no row is decoded.
    Outcome<std::vector<CatalogueRow>> getCatalogueRows() const override;
    // A stored text the box has kept since it was read is the very same text (the box shares
    // it): those rows are copied, and only the rows written since are read.
    Outcome<std::vector<CatalogueRow>> getCatalogueRows(const std::vector<CatalogueRow> &previous) const override;
    // Compares the texts the box holds with the rows' own, by address: nothing is read or copied.
    bool holdsCatalogueRows(const std::vector<CatalogueRow> &previous) const override;
    Outcome<std::shared_ptr<const VariationModel>> getVariation(const QString &variationId) const override;

    // The index the box "variations" keeps for the catalogue: each product row's packed
    // catalogue text (CatalogueRow::pack).
    static constexpr const char *kCatalogueIndex = "catalogue";
    static BoxIndex catalogueIndex();
};

} // namespace quillomar
