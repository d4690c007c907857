#pragma once

#include "features/failure/failure.h"

#include <memory>
#include <vector>

namespace quillomar {

class TaxModel;

// Where the screens read the tax rates kept in the box "tax". Every call reads the open box
// anew, in key order; an error of the local store comes back as a BusinessFailure carrying its
// text, never raised.
class TaxRepository {
public:
    using Taxes = std::vector<std::shared_ptr<const TaxModel>>;

    virtual ~TaxRepository() = default;
    virtual Outcome<Taxes> getTaxes() const = 0;
};

// Holds nothing, so one object serves every look-up.
class TaxRepositoryImpl final : public TaxRepository {
public:
    Outcome<Taxes> getTaxes() const override;
};

} // namespace quillomar
