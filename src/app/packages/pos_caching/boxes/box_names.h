#pragma once

#include <array>

namespace quillomar {

// A box of the box database: its stored name, and whether it holds the signed-in account's
// data (emptied when the account changes) or the device's own (kept).
struct BoxName {
    const char *name;
    bool ofAccount;
};

// The one spelling of every box name. The box table, the box getters and the clearing of an
// account all read them from here.
namespace box_names {

inline constexpr BoxName config{"client", false};  // the device configuration under key 0
inline constexpr BoxName businessDetails{"business_details", true};
inline constexpr BoxName customerGroups{"customer_group", true};
inline constexpr BoxName variations{"variations", true};
inline constexpr BoxName cashRegister{"cash_register", true};
inline constexpr BoxName units{"unit", true};
inline constexpr BoxName user{"user", true};  // the signed-in user
inline constexpr BoxName businessUsers{"business_users", true};
inline constexpr BoxName clock{"clock_record", true};
inline constexpr BoxName customers{"contacts", true};
inline constexpr BoxName products{"products", true};
inline constexpr BoxName businessLocations{"business_locations", true};
inline constexpr BoxName media{"media", false};
inline constexpr BoxName sells{"SellsRequest", true};  // sales and returns
inline constexpr BoxName expenseCategories{"expense_category", true};
inline constexpr BoxName expenses{"add_expenses_request", true};
inline constexpr BoxName paymentAccounts{"payment_accounts", true};
inline constexpr BoxName categories{"category", true};
inline constexpr BoxName brands{"brand_list", true};
inline constexpr BoxName taxes{"tax", true};
inline constexpr BoxName stockReservations{"stock_reservations_v1", false};
inline constexpr BoxName shiftDrawerOutbox{"shift_drawer_outbox_v1", true};
inline constexpr BoxName returnSyncJournal{"return_sync_attempts", true};
inline constexpr BoxName keptUploads{"kept_uploads_v1", true};

// Every box, in the order the database opens them.
inline constexpr std::array all = {
    config, businessDetails, customerGroups, variations, cashRegister, units, user, businessUsers,
    clock, customers, products, businessLocations, media, sells, expenseCategories, expenses,
    paymentAccounts, categories, brands, taxes, stockReservations, shiftDrawerOutbox, returnSyncJournal,
    keptUploads,
};

} // namespace box_names

} // namespace quillomar
