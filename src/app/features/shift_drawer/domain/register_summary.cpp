/*
 * Turns a register session's transactions into a summary and answers questions from it.
 * fromTransactions walks the list once, putting amounts into plain cash totals or into per-method
 * lists that entry grows on demand. The queries then only read those fields: expectedCash combines
 * the cash figures, totalSales adds up the sales, and methods gives a display order. Input that
 * isn't an array yields an empty summary with zero amounts.
 */
#include "features/shift_drawer/domain/register_summary.h"

#include "utils/json_fields.h"
#include "utils/money.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillomar {

using fields::Policy;

namespace {

// Finds the method's value or appends a zero one, which keeps the list in order of first
// appearance. The reference points into the vector and a later append may move the elements, so
// use it at once.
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

} // namespace

// The figures are summed as exact amounts, so a long session of amounts like 0.1 and 0.2 adds
// up to the cent the drawer should hold.
RegisterSummary RegisterSummary::fromTransactions(const nlohmann::json &transactions)
{
    RegisterSummary summary;
    if (!transactions.is_array())
        return summary;
    Money &openingCash = summary.openingCash;
    Money &cashIn = summary.cashIn;
    Money &cashOut = summary.cashOut;
    Money &purchases = summary.purchases;
    Money &purchaseReturns = summary.purchaseReturns;
    MethodAmounts &sales = summary.sales;
    MethodAmounts &expenses = summary.expenses;
    MethodAmounts &returns = summary.returns;
    const QString cash = QStringLiteral("cash");
    for (const auto &item : transactions) {
        if (!item.is_object())
            continue;
        // Stays zero when the amount can't be read; the row still goes through the branches below,
        // so its method can get an entry of 0.
        Money amount;
        if (const auto text = fields::textAt(item, "amount", Policy::Lenient)) {
            // As the text spells it; a looser form (".5") read as a typed amount is.
            if (const auto exact = backendDecimal4(QStringView(*text)))
                amount = *exact;
            else if (const auto loose = typedMoney(*text))
                amount = *loose;
        }
        QString method = fields::textAt(item, "pay_method", Policy::Lenient).value_or(QString()).trimmed();
        if (method.isEmpty())
            method = QStringLiteral("other");
        const QString type = fields::textAt(item, "transaction_type", Policy::Lenient).value_or(QString());
        if (type == QLatin1String("initial")) {
            openingCash += amount;
        } else if (type == QLatin1String("sell")) {
            entry(sales, method) += amount;
            // A sale row of 0 or less raises no count, so the slip counts follow real payments.
            if (amount > Money())
                entry(summary.saleCounts, method) += 1;
        } else if (type == QLatin1String("refund")) {
            // A refund lowers the method's sales but not its count: card sales of 50 and 30 with a
            // refund of 20 give 60 and still two slips.
            entry(sales, method) += -amount;
        } else if (type == QLatin1String("expense")) {
            entry(expenses, method) += amount;
        } else if (type == QLatin1String("sell_return")) {
            entry(returns, method) += amount;
        } else if (method == cash) {
            // These movements matter only in cash: a purchase paid by card falls through and
            // changes nothing.
            if (type == QLatin1String("cash_in"))
                cashIn += amount;
            else if (type == QLatin1String("cash_out"))
                cashOut += amount;
            else if (type == QLatin1String("purchase"))
                purchases += amount;
            else if (type == QLatin1String("purchase_return"))
                purchaseReturns += amount;
        }
    }
    return summary;
}

// An absent method gives zero, so sums need no test for it; has() tells absence from a total of 0.
Money RegisterSummary::amountOf(const MethodAmounts &amounts, const QString &method)
{
    for (const auto &[name, value] : amounts) {
        if (name == method)
            return value;
    }
    return Money();
}

bool RegisterSummary::has(const MethodAmounts &amounts, const QString &method)
{
    return std::any_of(amounts.begin(), amounts.end(), [&](const auto &e) { return e.first == method; });
}

// Cash sales are already net of refunds here. Opening 100, sales 50, returns 10, expenses 5,
// purchase returns 3, purchases 20, cash in 8 and cash out 6 give 120.
Money RegisterSummary::expectedCash() const
{
    const QString cash = QStringLiteral("cash");
    return openingCash + amountOf(sales, cash) - amountOf(returns, cash) - amountOf(expenses, cash) + purchaseReturns
        - purchases + cashIn - cashOut;
}

Money RegisterSummary::totalSales() const
{
    Money total;
    for (const auto &[name, value] : sales)
        total += value;
    return total;
}

// Sales by "zeta" and "card" with an expense in "cash" give cash, card, zeta.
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
