#include "features/variations/data/repository/variation_repository.h"

#include "features/core/core.h"
#include "features/variations/domain/catalogue_row.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/variation_model_ex.h"
#include "utils/error_text.h"

#include <QSet>

#include <stdexcept>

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

Outcome<std::vector<CatalogueRow>> BaseVariationRepository::getCatalogueRows() const
{
    auto rows = getVariations();
    if (!rows)
        return Outcome<std::vector<CatalogueRow>>::failure(rows.error());
    std::vector<CatalogueRow> out;
    out.reserve(rows.value().size());
    for (const auto &row : rows.value())
        out.push_back(CatalogueRow::of(*row));
    return out;
}

Outcome<std::shared_ptr<const VariationModel>> BaseVariationRepository::getVariation(const QString &variationId) const
{
    auto rows = getVariations();
    if (!rows)
        return Outcome<std::shared_ptr<const VariationModel>>::failure(rows.error());
    for (const auto &row : rows.value()) {
        if (row->variationId && QString::number(*row->variationId) == variationId)
            return row;
    }
    return std::shared_ptr<const VariationModel>();
}

BoxIndex VariationRepositoryImpl::catalogueIndex()
{
    return {QString::fromLatin1(kCatalogueIndex), [](const BoxKey &, const StoredObject &record) {
                const auto *row = dynamic_cast<const VariationModel *>(&record);
                if (!row || !VariationModelEX::isProduct(*row))
                    return BoxIndex::Values{};
                return BoxIndex::Values{CatalogueRow::pack(*row)};
            }};
}

Outcome<std::vector<CatalogueRow>> VariationRepositoryImpl::getCatalogueRows() const
{
    try {
        const Box &box = PosBoxManager().variationBox();
        std::vector<CatalogueRow> out;
        out.reserve(std::size_t(box.length()));
        box.forEachIndexValue(QString::fromLatin1(kCatalogueIndex), [&out](const BoxKey &key, const QString &packed) {
            auto row = CatalogueRow::unpack(packed);
            if (!row)
                throw std::runtime_error("The catalogue text of the variation " + key.toDisplayString().toStdString()
                                         + " cannot be read");
            out.push_back(std::move(*row));
        });
        return out;
    } catch (...) {
        return Outcome<std::vector<CatalogueRow>>::failure(businessFailure(currentErrorText()));
    }
}

Outcome<std::shared_ptr<const VariationModel>> VariationRepositoryImpl::getVariation(const QString &variationId) const
{
    try {
        const Box &box = PosBoxManager().variationBox();
        auto row = box.get<VariationModel>(BoxKey(variationId));
        if (row && row->variationId && QString::number(*row->variationId) == variationId)
            return std::shared_ptr<const VariationModel>(std::move(row));
        // A row with an id is stored under it (VariationModel::modelId).
        return std::shared_ptr<const VariationModel>();
    } catch (...) {
        return Outcome<std::shared_ptr<const VariationModel>>::failure(businessFailure(currentErrorText()));
    }
}

} // namespace quillomar
