/*
 * Passes the getter of the branches' box to the shared box reader, which reads the records and
 * builds the Outcome.
 */
#include "features/business_locations/data/repository/business_location_repository.h"

#include "features/business_locations/data/model/business_location.h"
#include "features/core/core.h"

namespace quillomar {

Outcome<BusinessLocationRepository::Locations> BusinessLocationRepoImpl::getBusinessLocations() const
{
    return box_reads::readAll<BusinessLocation>(&PosBoxGetter::businessLocationBox);
}

} // namespace quillomar
