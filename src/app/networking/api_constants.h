#pragma once

#include <QString>

namespace quillomar {

// The back-end's paths, relative to the client's base address.
struct ApiConstants {
    // Sign-in, sign-up, demo and account.
    static inline const QString login = QStringLiteral("connector/api/pos/login");
    static inline const QString registerAccount = QStringLiteral("connector/api/pos/register");
    static inline const QString demo = QStringLiteral("connector/api/pos/demo");
    static inline const QString account = QStringLiteral("connector/api/pos/account");

    // Start-up download.
    static inline const QString loggedInUser = QStringLiteral("connector/api/user/loggedin");
    static inline const QString users = QStringLiteral("connector/api/user");
    static inline const QString businessDetails = QStringLiteral("connector/api/business-details");
    static inline const QString businessLocation = QStringLiteral("connector/api/business-location");
    static inline const QString products = QStringLiteral("connector/api/new_product");
    static inline const QString variations = QStringLiteral("connector/api/variation");
    static inline const QString contacts = QStringLiteral("connector/api/new_contactapi");
    static inline const QString customerGroupBase =
        QStringLiteral("connector/api/customer-group/business/");
    static inline const QString sellList = QStringLiteral("connector/api/new_sell");
    static inline const QString sellReturnList = QStringLiteral("connector/api/list-sell-return");
    static inline const QString expenseCategories = QStringLiteral("connector/api/expense-categories");
    static inline const QString paymentAccounts = QStringLiteral("connector/api/payment-accounts");
    static inline const QString unit = QStringLiteral("connector/api/unit");
    // The query is part of the path.
    static inline const QString category = QStringLiteral("connector/api/taxonomy?type=product");
    static inline const QString brand = QStringLiteral("connector/api/brand");
    static inline const QString tax = QStringLiteral("connector/api/tax");

    // Customers: PUT contactApi + "/" + id.
    static inline const QString contactApi = QStringLiteral("connector/api/contactapi");

    // Register shifts: GET (paged) and POST on cashRegister; PUT and GET on
    // cashRegister + "/" + server id.
    static inline const QString cashRegister = QStringLiteral("connector/api/cash-register");
    static inline const QString cashRegisterCurrent = QStringLiteral("connector/api/cash-register/current");
    static inline const QString clockIn = QStringLiteral("connector/api/attendance/clock-in");
    static inline const QString clockOut = QStringLiteral("connector/api/attendance/clock-out");
    static inline const QString attendanceCurrent = QStringLiteral("connector/api/attendance/current");

    // Sales and returns: GET sell + "/" + invoice number or id.
    static inline const QString sell = QStringLiteral("connector/api/sell");
    static inline const QString sellReturn = QStringLiteral("connector/api/sell-return");
    static inline const QString syncManger = QStringLiteral("connector/api/sync-manger");
    static inline const QString suspended = QStringLiteral("connector/api/pos/suspended");
    static inline const QString inventorySnapshot = QStringLiteral("connector/api/inventory-snapshot");

    // Reports: the catalogue, and a single report at reports + "/" + its wire name.
    static inline const QString reports = QStringLiteral("connector/api/pos/reports");

    // Paged lists: "per_page" rows a page, "page" counted from 1.
    static constexpr int perPage = 500;
    static inline const QString perPageKey = QStringLiteral("per_page");
    static inline const QString pageKey = QStringLiteral("page");

    // The customer groups of a business: customerGroupBase immediately followed by the id.
    static QString customerGroup(const QString &businessId) { return customerGroupBase + businessId; }
};

} // namespace quillomar
