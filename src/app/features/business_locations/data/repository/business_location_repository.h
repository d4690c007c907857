#pragma once

#include "features/failure/failure.h"

#include <memory>
#include <vector>

namespace quillomar {

class BusinessLocation;

// Where the screens read the business's branches kept in the box "business_locations". Every
// call reads the open box anew, in key order; an error of the local store comes back as a
// BusinessFailure carrying its text, never raised.
class BusinessLocationRepository {
public:
    using Locations = std::vector<std::shared_ptr<const BusinessLocation>>;

    virtual ~BusinessLocationRepository() = default;
    virtual Outcome<Locations> getBusinessLocations() const = 0;
};

class BusinessLocationRepoImpl final : public BusinessLocationRepository {
public:
    Outcome<Locations> getBusinessLocations() const override;
};

} // namespace quillomar
