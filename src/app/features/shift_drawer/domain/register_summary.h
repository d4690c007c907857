#pragma once

#include "utils/money.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <utility>
#include <vector>

namespace quillomar {

// What the server booked on an open register session, computed from its transactions.
struct RegisterSummary {
    // Amounts by payment-method name, in order of first appearance.
    using MethodAmounts = std::vector<std::pair<QString, Money>>;
    using MethodCounts = std::vector<std::pair<QString, int>>;

    Money openingCash;
    MethodAmounts sales;
    MethodAmounts expenses;
    MethodAmounts returns;
    Money cashIn;
    Money cashOut;
    Money purchases;
    Money purchaseReturns;
    MethodCounts saleCounts;

    // Reads a transaction list; malformed entries are skipped or count as 0.
    static RegisterSummary fromTransactions(const nlohmann::json &transactions);

    Money expectedCash() const;
    Money totalSales() const;
    // The methods of sales, expenses and returns: the known ones in their fixed order, then
    // the others sorted by character code.
    QStringList methods() const;
    int cardSlips() const;
    int cheques() const;

    static Money amountOf(const MethodAmounts &amounts, const QString &method);
    static bool has(const MethodAmounts &amounts, const QString &method);

    bool operator==(const RegisterSummary &other) const = default;
};

} // namespace quillomar
