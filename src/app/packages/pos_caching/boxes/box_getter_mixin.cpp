/*
 * Looks up named boxes in the database that PosBoxManager supplies. Each getter passes its
 * constant from box_names to openBox(), which does the lookup. No getter keeps the result, so
 * every call asks the manager for its database again.
 */
#include "packages/pos_caching/boxes/box_getter_mixin.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/box_names.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

namespace quillomar {

namespace {
// Has no check of its own: an exception from database() or box() passes through the getter to its
// caller.
Box &openBox(const BoxName &name)
{
    return PosBoxManager::database().box(QString::fromLatin1(name.name));
}
} // namespace

// The getters differ by their constant alone and share the return type Box, so a mismatched
// constant still compiles and hands out another box's records.
Box &PosBoxGetter::configBox() { return openBox(box_names::config); }
Box &PosBoxGetter::businessDetailsBox() { return openBox(box_names::businessDetails); }
Box &PosBoxGetter::customerGroupBox() { return openBox(box_names::customerGroups); }
Box &PosBoxGetter::variationBox() { return openBox(box_names::variations); }
Box &PosBoxGetter::cashRegisterBox() { return openBox(box_names::cashRegister); }
Box &PosBoxGetter::unitsBox() { return openBox(box_names::units); }
Box &PosBoxGetter::userBox() { return openBox(box_names::user); }
Box &PosBoxGetter::businessUsersBox() { return openBox(box_names::businessUsers); }
Box &PosBoxGetter::clockBox() { return openBox(box_names::clock); }
Box &PosBoxGetter::customerBox() { return openBox(box_names::customers); }
Box &PosBoxGetter::productBox() { return openBox(box_names::products); }
Box &PosBoxGetter::businessLocationBox() { return openBox(box_names::businessLocations); }
Box &PosBoxGetter::sellsBox() { return openBox(box_names::sells); }
Box &PosBoxGetter::expensesCategoryBox() { return openBox(box_names::expenseCategories); }
Box &PosBoxGetter::expensesBox() { return openBox(box_names::expenses); }
Box &PosBoxGetter::paymentAccountBox() { return openBox(box_names::paymentAccounts); }
Box &PosBoxGetter::categoryBox() { return openBox(box_names::categories); }
Box &PosBoxGetter::brandBox() { return openBox(box_names::brands); }
Box &PosBoxGetter::taxBox() { return openBox(box_names::taxes); }

} // namespace quillomar
