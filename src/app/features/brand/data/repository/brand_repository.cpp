/*
 * Hands the box reader a pointer to the brand box's getter and keeps no brands itself.
 */
#include "features/brand/data/repository/brand_repository.h"

#include "features/core/core.h"
#include "packages/pos_caching/models/brand_list.h"

namespace quillomar {

Outcome<BrandRepository::Brands> BrandRepositoryImpl::getBrands() const
{
    return box_reads::readAll<BrandList>(&PosBoxGetter::brandBox);
}

} // namespace quillomar
