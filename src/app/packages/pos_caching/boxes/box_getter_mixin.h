#pragma once

namespace quillomar {

class Box;

// One getter per typed box of the box database. Each returns the open box of that name and
// raises a BoxError when the database or the box is not open.
class PosBoxGetter {
public:
    Box &configBox() const;            // "client": the device configuration under key 0
    Box &businessDetailsBox() const;   // "business_details"
    Box &customerGroupBox() const;     // "customer_group"
    Box &variationBox() const;         // "variations"
    Box &cashRegisterBox() const;      // "cash_register"
    Box &unitsBox() const;             // "unit"
    Box &userBox() const;              // "user": the signed-in user
    Box &businessUsersBox() const;     // "business_users"
    Box &clockBox() const;             // "clock_record"
    Box &customerBox() const;          // "contacts"
    Box &productBox() const;           // "products"
    Box &businessLocationBox() const;  // "business_locations"
    Box &sellsBox() const;             // "SellsRequest": sales and returns
    Box &expensesCategoryBox() const;  // "expense_category"
    Box &expensesBox() const;          // "add_expenses_request"
    Box &paymentAccountBox() const;    // "payment_accounts"
    Box &categoryBox() const;          // "category"
    Box &brandBox() const;             // "brand_list"
    Box &taxBox() const;               // "tax"

protected:
    ~PosBoxGetter() = default;
};

} // namespace quillomar
