#include "packages/pos_caching/boxes/box_getter_mixin.h"

#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

namespace quillomar {

namespace {
Box &openBox(const char *name)
{
    return PosBoxManager::database().box(QString::fromLatin1(name));
}
} // namespace

Box &PosBoxGetter::configBox() const { return openBox("client"); }
Box &PosBoxGetter::businessDetailsBox() const { return openBox("business_details"); }
Box &PosBoxGetter::customerGroupBox() const { return openBox("customer_group"); }
Box &PosBoxGetter::variationBox() const { return openBox("variations"); }
Box &PosBoxGetter::cashRegisterBox() const { return openBox("cash_register"); }
Box &PosBoxGetter::unitsBox() const { return openBox("unit"); }
Box &PosBoxGetter::userBox() const { return openBox("user"); }
Box &PosBoxGetter::businessUsersBox() const { return openBox("business_users"); }
Box &PosBoxGetter::clockBox() const { return openBox("clock_record"); }
Box &PosBoxGetter::customerBox() const { return openBox("contacts"); }
Box &PosBoxGetter::productBox() const { return openBox("products"); }
Box &PosBoxGetter::businessLocationBox() const { return openBox("business_locations"); }
Box &PosBoxGetter::sellsBox() const { return openBox("SellsRequest"); }
Box &PosBoxGetter::expensesCategoryBox() const { return openBox("expense_category"); }
Box &PosBoxGetter::expensesBox() const { return openBox("add_expenses_request"); }
Box &PosBoxGetter::paymentAccountBox() const { return openBox("payment_accounts"); }
Box &PosBoxGetter::categoryBox() const { return openBox("category"); }
Box &PosBoxGetter::brandBox() const { return openBox("brand_list"); }
Box &PosBoxGetter::taxBox() const { return openBox("tax"); }

} // namespace quillomar
