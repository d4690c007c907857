#pragma once

#include "features/failure/failure.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quillomar {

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
};

// Holds nothing, so one object serves every look-up.
class VariationRepositoryImpl final : public BaseVariationRepository {
public:
    Outcome<Variations> getVariations() const override;
    Outcome<Variations> getProductModifiers(const QStringList &productIds) const override;
};

} // namespace quillomar
