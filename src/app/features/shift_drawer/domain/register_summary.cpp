#include "features/shift_drawer/domain/register_summary.h"

#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

template <typename T>
T &entry(std::vector<std::pair<QString, T>> &list, const QString &method)
{
    for (auto &[name, value] : list) {
        if (name == method)
            return value;
    }
    list.emplace_back(method, T{});
    return list.back().second;
}

const QStringList &knownMethodOrder()
{
    static const QStringList order = {
        QStringLiteral("cash"),         QStringLiteral("card"),         QStringLiteral("cheque"),
        QStringLiteral("bank_transfer"), QStringLiteral("advance"),     QStringLiteral("custom_pay_1"),
        QStringLiteral("custom_pay_2"), QStringLiteral("custom_pay_3"), QStringLiteral("custom_pay_4"),
        QStringLiteral("custom_pay_5"), QStringLiteral("custom_pay_6"), QStringLiteral("custom_pay_7"),
        QStringLiteral("other")};
    return order;
}

std::optional<QString> textAt(const nlohmann::json &object, const char *key)
{
    try {
        return backendText(object, key);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

RegisterSummary RegisterSummary::fromTransactions(const nlohmann::json &transactions)
{
    RegisterSummary summary;
    if (!transactions.is_array())
        return summary;
    const QString cash = QStringLiteral("cash");
    for (const auto &item : transactions) {
        if (!item.is_object())
            continue;
        double amount = 0;
        if (const auto text = textAt(item, "amount")) {
            const auto parsed = parseReal(*text);
            if (parsed && std::isfinite(*parsed))
                amount = *parsed;
        }
        QString method = textAt(item, "pay_method").value_or(QString()).trimmed();
        if (method.isEmpty())
            method = QStringLiteral("other");
        const QString type = textAt(item, "transaction_type").value_or(QString());
        if (type == QLatin1String("initial")) {
            summary.openingCash += amount;
        } else if (type == QLatin1String("sell")) {
            entry(summary.sales, method) += amount;
            if (amount > 0)
                entry(summary.saleCounts, method) += 1;
        } else if (type == QLatin1String("refund")) {
            entry(summary.sales, method) -= amount;
        } else if (type == QLatin1String("expense")) {
            entry(summary.expenses, method) += amount;
        } else if (type == QLatin1String("sell_return")) {
            entry(summary.returns, method) += amount;
        } else if (method == cash) {
            if (type == QLatin1String("cash_in"))
                summary.cashIn += amount;
            else if (type == QLatin1String("cash_out"))
                summary.cashOut += amount;
            else if (type == QLatin1String("purchase"))
                summary.purchases += amount;
            else if (type == QLatin1String("purchase_return"))
                summary.purchaseReturns += amount;
        }
    }
    return summary;
}

double RegisterSummary::amountOf(const MethodAmounts &amounts, const QString &method)
{
    for (const auto &[name, value] : amounts) {
        if (name == method)
            return value;
    }
    return 0;
}

bool RegisterSummary::has(const MethodAmounts &amounts, const QString &method)
{
    return std::any_of(amounts.begin(), amounts.end(), [&](const auto &e) { return e.first == method; });
}

double RegisterSummary::expectedCash() const
{
    const QString cash = QStringLiteral("cash");
    return openingCash + amountOf(sales, cash) - amountOf(returns, cash) - amountOf(expenses, cash)
        + purchaseReturns - purchases + cashIn - cashOut;
}

double RegisterSummary::totalSales() const
{
    double total = 0;
    for (const auto &[name, value] : sales)
        total += value;
    return total;
}

QStringList RegisterSummary::methods() const
{
    QStringList present;
    for (const auto *list : {&sales, &expenses, &returns}) {
        for (const auto &[name, value] : *list) {
            if (!present.contains(name))
                present.append(name);
        }
    }
    QStringList ordered;
    for (const auto &known : knownMethodOrder()) {
        if (present.contains(known))
            ordered.append(known);
    }
    QStringList others;
    for (const auto &name : present) {
        if (!knownMethodOrder().contains(name))
            others.append(name);
    }
    std::sort(others.begin(), others.end()); // by UTF-16 code units
    return ordered + others;
}

int RegisterSummary::cardSlips() const
{
    for (const auto &[name, count] : saleCounts) {
        if (name == QLatin1String("card"))
            return count;
    }
    return 0;
}

int RegisterSummary::cheques() const
{
    for (const auto &[name, count] : saleCounts) {
        if (name == QLatin1String("cheque"))
            return count;
    }
    return 0;
}

} // namespace quillomar
