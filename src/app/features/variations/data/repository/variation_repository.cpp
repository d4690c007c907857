#include "features/variations/data/repository/variation_repository.h"

#include "features/core/data/repository/box_reads.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/variation_model_ex.h"

#include <QSet>

namespace quillomar {

Outcome<BaseVariationRepository::Variations> VariationRepositoryImpl::getVariations() const
{
    return box_reads::readAll<VariationModel>(
        &PosBoxGetter::variationBox, [](const VariationModel &row) { return VariationModelEX::isProduct(row); });
}

Outcome<BaseVariationRepository::Variations>
VariationRepositoryImpl::getProductModifiers(const QStringList &productIds) const
{
    const QSet<QString> wanted(productIds.begin(), productIds.end());
    return box_reads::readAll<VariationModel>(&PosBoxGetter::variationBox, [&](const VariationModel &row) {
        return VariationModelEX::isModifier(row) && row.productId && wanted.contains(*row.productId);
    });
}

} // namespace quillomar
