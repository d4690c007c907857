#pragma once

#include "features/failure/failure.h"

#include <memory>
#include <vector>

namespace quillomar {

class BrandList;

// Where the catalogue reads the brands kept in the box "brand_list". Every call reads the open
// box anew, in key order; an error of the local store comes back as a BusinessFailure carrying
// its text, never raised.
class BrandRepository {
public:
    using Brands = std::vector<std::shared_ptr<const BrandList>>;

    virtual ~BrandRepository() = default;
    virtual Outcome<Brands> getBrands() const = 0;
};

class BrandRepositoryImpl final : public BrandRepository {
public:
    Outcome<Brands> getBrands() const override;
};

} // namespace quillomar
