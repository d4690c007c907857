#pragma once

#include "features/failure/failure.h"

#include <QString>

#include <memory>
#include <vector>

namespace quillomar {

class UnitModel;

// Where the add-product dialog reads the units of measure kept in the box "unit". Every call
// reads the open box anew, in key order; an error of the local store comes back as a
// BusinessFailure carrying its text, never raised.
class UnitsRepository {
public:
    using Units = std::vector<std::shared_ptr<const UnitModel>>;

    virtual ~UnitsRepository() = default;
    // Every unit without a base unit (a unit whose base unit id is an empty text is not one).
    virtual Outcome<Units> getBaseUnits() const = 0;
    // Every unit whose base unit id is exactly the given text.
    virtual Outcome<Units> getSubUnitsByBaseUnitId(const QString &baseUnitId) const = 0;
};

class UnitsRepositoryImpl final : public UnitsRepository {
public:
    Outcome<Units> getBaseUnits() const override;
    Outcome<Units> getSubUnitsByBaseUnitId(const QString &baseUnitId) const override;
};

} // namespace quillomar
