#pragma once

namespace quillomar {

class Box;

// One getter per typed box of the box database, reached as PosBoxManager::sellsBox() and so on.
// Each returns the open box of that name and raises a BoxError when the database or the box is
// not open.
class PosBoxGetter {
public:
    static Box &configBox();           // "client": the device configuration under key 0
    static Box &businessDetailsBox();  // "business_details"
    static Box &customerGroupBox();    // "customer_group"
    static Box &variationBox();        // "variations"
    static Box &cashRegisterBox();     // "cash_register"
    static Box &unitsBox();            // "unit"
    static Box &userBox();             // "user": the signed-in user
    static Box &businessUsersBox();    // "business_users"
    static Box &clockBox();            // "clock_record"
    static Box &customerBox();         // "contacts"
    static Box &productBox();          // "products"
    static Box &businessLocationBox(); // "business_locations"
    static Box &sellsBox();            // "SellsRequest": sales and returns
    static Box &expensesCategoryBox(); // "expense_category"
    static Box &expensesBox();         // "add_expenses_request"
    static Box &paymentAccountBox();   // "payment_accounts"
    static Box &categoryBox();         // "category"
    static Box &brandBox();            // "brand_list"
    static Box &taxBox();              // "tax"

protected:
    ~PosBoxGetter() = default;
};

} // namespace quillomar
