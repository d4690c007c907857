#include "features/variations/data/repository/variation_repository.h"

#include "features/core/core.h"
#include "features/variations/domain/catalogue_row.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/variation_model_ex.h"
#include "runtime/parallel_slices.h"
#include "utils/error_text.h"

#include <QSet>

#include <atomic>
#include <limits>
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
        // The packed texts are shared with the box, not copied; they are read on the thread
        // pool, slice by slice, while this thread waits, so that a large catalogue is ready
        // for the screen's first frame.
        const QString index = QString::fromLatin1(kCatalogueIndex);
        std::vector<QString> packed;
        packed.reserve(std::size_t(box.length()));
        box.forEachIndexValue(index, [&packed](const BoxKey &, const QString &text) { packed.push_back(text); });
        std::vector<CatalogueRow> out(packed.size());
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        std::atomic<std::size_t> firstUnreadable{kNone};
        forEachSlice(packed.size(), 4096, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                auto row = CatalogueRow::unpack(std::move(packed[i]));
                if (!row) {
                    std::size_t seen = firstUnreadable.load();
                    while (i < seen && !firstUnreadable.compare_exchange_weak(seen, i)) {
                    }
                    return;
                }
                out[i] = std::move(*row);
            }
        });
        if (const std::size_t unreadable = firstUnreadable.load(); unreadable != kNone) {
            std::size_t at = 0;
            box.forEachIndexValue(index, [&](const BoxKey &key, const QString &) {
                if (at++ == unreadable)
                    throw std::runtime_error("The catalogue text of the variation " + key.toDisplayString().toStdString()
                                             + " cannot be read");
            });
        }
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
