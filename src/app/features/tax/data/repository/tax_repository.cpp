/*
 * Reads the tax box without a filter, so every stored rate and group comes back.
 */
#include "features/tax/data/repository/tax_repository.h"

#include "features/core/core.h"
#include "features/tax/data/tax_model.h"

namespace quillomar {

Outcome<TaxRepository::Taxes> TaxRepositoryImpl::getTaxes() const
{
    return box_reads::readAll<TaxModel>(&PosBoxGetter::taxBox);
}

} // namespace quillomar
