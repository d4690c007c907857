/*
 * Reads units from one box and tells base units from sub-units by whether a base unit id is
 * present.
 */
#include "features/units/data/repository/units_repository.h"

#include "features/core/core.h"
#include "features/units/data/unit_model.h"

namespace quillomar {

Outcome<UnitsRepository::Units> UnitsRepositoryImpl::getBaseUnits() const
{
    return box_reads::readAll<UnitModel>(&PosBoxGetter::unitsBox,
                                         [](const UnitModel &unit) { return !unit.baseUnitId; });
}

Outcome<UnitsRepository::Units>
UnitsRepositoryImpl::getSubUnitsByBaseUnitId(const QString &baseUnitId) const
{
    return box_reads::readAll<UnitModel>(&PosBoxGetter::unitsBox, [&](const UnitModel &unit) {
        // Presence is tested before the value is read, so a base unit never matches, even when the
        // given id is empty.
        return unit.baseUnitId && *unit.baseUnitId == baseUnitId;
    });
}

} // namespace quillomar
