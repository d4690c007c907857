#pragma once

#include "utils/money.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace quillomar {

// A record the back-end refused in its row of a batch reply: the back-end stored nothing of it
// and said why. It stays on this device, unsent, and goes again alone after a pause.
struct KeptUpload {
    // The push job's category: "SellRequests", "ExpenseRequests", "CustomersRequest" or
    // "ProductRequest".
    QString kind;
    // Its key in its box: a text, or a whole number when isNumber.
    QString key;
    bool isNumber = false;
    // How the cashier knows it: the invoice number, the expense's reference, the customer's or
    // the product's name.
    QString name;
    // The back-end's own words.
    QString reason;
    // The pause it waits before it goes again; the next refusal doubles it.
    qint64 pauseMs = 0;

    bool operator==(const KeptUpload &) const = default;
};

// What a kept sale adds to the register's figures, which the back-end never booked.
struct KeptSaleFigures {
    QString invoiceNo;
    // The cash it took (less the change given) and what it took by card.
    Money cash;
    Money card;
    bool operator==(const KeptSaleFigures &) const = default;
};

// The records the back-end refused in their row, kept in the account's box "kept_uploads_v1"
// (one JSON list under "entries"), so that a restart, a sign-out and the next sign-in of the same
// account still know them: the push job does not send them among the others, and signing out
// does not wait for what syncing can never clear. The list is only what the push job learnt:
// a record counts as kept while its box still holds it unsent under that key.
class KeptUploads {
public:
    static constexpr const char *kEntriesKey = "entries";

    // Everything written, in order; nothing when the box is not open or holds nothing readable.
    static std::vector<KeptUpload> read();
    // Replaces the list (one write).
    static void write(const std::vector<KeptUpload> &entries);
    // The entries whose record is still stored unsent, in order.
    static std::vector<KeptUpload> stillKept();
    // The kept sales made at the branch since the moment given (a register's opening), with
    // what each took in cash and by card, in order.
    static std::vector<KeptSaleFigures> keptSales(const QString &locationId, const QDateTime &since);

    // "A, B, C +2": the first three names and how many more there are.
    static QString names(const std::vector<KeptUpload> &entries);

    static nlohmann::json toJson(const std::vector<KeptUpload> &entries);
    static std::vector<KeptUpload> fromJson(const nlohmann::json &value);
};

} // namespace quillomar
