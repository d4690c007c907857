#include "packages/pos_caching/boxes/box_getter_mixin.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/box_names.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

namespace quillomar {

namespace {
Box &openBox(const BoxName &name)
{
    return PosBoxManager::database().box(QString::fromLatin1(name.name));
}
} // namespace

Box &PosBoxGetter::configBox() const { return openBox(box_names::config); }
Box &PosBoxGetter::businessDetailsBox() const { return openBox(box_names::businessDetails); }
Box &PosBoxGetter::customerGroupBox() const { return openBox(box_names::customerGroups); }
Box &PosBoxGetter::variationBox() const { return openBox(box_names::variations); }
Box &PosBoxGetter::cashRegisterBox() const { return openBox(box_names::cashRegister); }
Box &PosBoxGetter::unitsBox() const { return openBox(box_names::units); }
Box &PosBoxGetter::userBox() const { return openBox(box_names::user); }
Box &PosBoxGetter::businessUsersBox() const { return openBox(box_names::businessUsers); }
Box &PosBoxGetter::clockBox() const { return openBox(box_names::clock); }
Box &PosBoxGetter::customerBox() const { return openBox(box_names::customers); }
Box &PosBoxGetter::productBox() const { return openBox(box_names::products); }
Box &PosBoxGetter::businessLocationBox() const { return openBox(box_names::businessLocations); }
Box &PosBoxGetter::sellsBox() const { return openBox(box_names::sells); }
Box &PosBoxGetter::expensesCategoryBox() const { return openBox(box_names::expenseCategories); }
Box &PosBoxGetter::expensesBox() const { return openBox(box_names::expenses); }
Box &PosBoxGetter::paymentAccountBox() const { return openBox(box_names::paymentAccounts); }
Box &PosBoxGetter::categoryBox() const { return openBox(box_names::categories); }
Box &PosBoxGetter::brandBox() const { return openBox(box_names::brands); }
Box &PosBoxGetter::taxBox() const { return openBox(box_names::taxes); }

} // namespace quillomar
