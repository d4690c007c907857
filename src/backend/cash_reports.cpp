// The reports of money in and out: payment methods, registers, expenses and tax.
#include "report_parts.h"

#include <algorithm>
#include <map>
#include <set>

namespace quillomar::backend::reports {

namespace {

// How many of the latest expenses the expense report lists.
constexpr int kLatestExpenses = 20;

} // namespace

// Builds the report from the figures already grouped by payment method, so no sale is read here;
// the branches only supply the labels shown.
void paymentMethods(Context &c, Json &data)
{
    const auto &sources = c.sources;
    // The method names and labels the branches offer.
    std::map<QString, Json> labels;
    // try_emplace keeps the label of the first branch that offers a name; a later branch with
    // another label for the same name changes nothing. A branch whose payment_methods is no array
    // is passed over.
    for (const auto &location : sources.locations) {
        const Json &methods = member(location, "payment_methods");
        if (methods.is_array())
            for (const auto &method : methods)
                labels.try_emplace(text(method, "name"), member(method, "label"));
    }
    // One row in the making. The amount stays exact so that sorting and the total work on the kept
    // value, and it becomes cash only when written out.
    struct Method {
        QString name;
        int count = 0;
        Exact amount;
    };
    std::vector<Method> methods;
    Exact total;
    for (const auto &[name, figures] : c.figures.groups(Grouped::payment)) {
        methods.push_back({QString::fromStdString(name), int(figures.tally), figures.amount});
        total += figures.amount;
    }
    largestFirst(methods, &Method::amount);
    Json rows = Json::array();
    for (const auto &m : methods) {
        // A method that took money but that no branch offers any more still gets its row, with its
        // own name as the label.
        const auto label = labels.find(m.name);
        rows.push_back(Json{{"method", m.name.toStdString()},
                            {"label", label != labels.end() ? label->second : Json(m.name.toStdString())},
                            {"count", m.count},
                            {"amount", Context::cash(m.amount)}});
    }
    data["summary"] = Json{{"total", Context::cash(total)}};
    data["rows"] = std::move(rows);
}

// Gives one row per register session opened within the days asked for, closed or not, at the
// branches the filters cover. Sales of a session still open count in total_sales; the opening cash
// never does.
void registers(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    Exact totalSales;
    int sessions = 0;
    Json rows = Json::array();
    for (const auto &reg : sources.shifts.registersOpened(dayText(filters.start), dayText(filters.end))) {
        if (!filters.covers(dayOf(Json(reg.createdAt.toStdString())), reg.locationId))
            continue;
        // Each amount counts in the currency's places: the sums kept hold amounts of no more
        // places as they are; else (or counting anew) the transactions are read again.
        std::optional<RegisterStore::Sums> sums;
        if (!sources.countAnew)
            sums = sources.shifts.sumsOf(reg.id);
        // With a currency of 2 places, kept sums that hold 3 are dropped and the transactions
        // added up again at 2, while kept sums of 0 or 2 places are used as they stand. The
        // emplace must come before the adding: it starts from fresh sums, otherwise the kept
        // amounts would be counted twice.
        if (!sums || sums->places > c.places()) {
            sums.emplace();
            for (const auto &transaction : sources.shifts.transactionsOf(reg.id))
                sums->add(transaction, c.places());
        }
        const Exact opening = sums->opening, cash = sums->cash, card = sums->card, other = sums->other;
        // A user no longer in the list is shown by number, such as "#7".
        std::string user = "#" + reg.userId.toStdString();
        for (const auto &row : sources.users)
            if (text(row, "id") == reg.userId)
                user = fullName(row);
        const bool closed = !reg.closedAt.isEmpty();
        // A closing amount that can't be read counts as zero.
        const Exact counted = c.round(Exact::parse(reg.closingAmount.toStdString()).value_or(Exact()));
        // Rounded before the subtraction below, so that the difference agrees with the two amounts
        // shown beside it: 95.00 counted against 100.00 expected gives -5.00, a negative figure
        // meaning cash is short.
        const Exact expected = c.round(reg.expectedCash);
        ++sessions;
        totalSales += cash + card + other;
        rows.push_back(Json{{"user_name", user},
                            {"location", c.branchName(reg.locationId)},
                            {"opened_at", reg.createdAt.toStdString()},
                            {"closed_at", closed ? Json(reg.closedAt.toStdString()) : Json()},
                            {"status", reg.status.toStdString()},
                            {"opening_cash", Context::cash(opening)},
                            {"cash_sales", Context::cash(cash)},
                            {"card_sales", Context::cash(card)},
                            {"other_sales", Context::cash(other)},
                            {"expected_cash", Context::cash(expected)},
                            // An open session has not been counted yet.
                            {"closing_amount", closed ? Context::cash(counted) : Json()},
                            {"difference", closed ? Context::cash(counted - expected) : Json()}});
    }
    data["summary"] = Json{{"sessions", sessions}, {"total_sales", Context::cash(totalSales)}};
    data["rows"] = std::move(rows);
}

// Goes over the expenses once to collect entries, then makes two views of them: sums by category,
// and the latest ones singly. Refunds enter as negative amounts, so they lower both their category
// and the total.
void expenses(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    std::map<QString, Json> categoryNames;
    for (const auto &row : sources.expenseCategories)
        categoryNames[text(row, "id")] = member(row, "name");
    // Points into the row of a stored expense instead of copying it, so the vector of expenses
    // below has to outlive the entries and stay unchanged.
    struct Entry {
        const Json *row;
        QDate day;
        Exact amount;
        Json category;
    };
    std::vector<Entry> entries;
    const std::vector<Stored> expenses = c.expensesOfTheDays();
    for (const auto &expense : expenses) {
        const auto day = dayOf(member(expense.row, "transaction_date"));
        // The day is dereferenced further down without another check, which relies on covers
        // turning away a row that has no day.
        if (!filters.covers(day, text(expense.row, "location_id")))
            continue;
        const auto name = categoryNames.find(text(expense.row, "expense_category_id"));
        const Exact amount = c.amountOf(expense.row, "final_total");
        // An expense with no known category keeps a null name, and all of those fall into a single
        // row.
        entries.push_back({&expense.row, *day, isSet(member(expense.row, "is_refund")) ? -amount : amount,
                           name == categoryNames.end() ? Json() : name->second});
    }
    struct Category {
        Json name;
        int count = 0;
        Exact amount;
    };
    std::vector<Category> categories;
    Exact total;
    for (const auto &e : entries) {
        // Entries are grouped by name and not by id, so two categories of the same name share a
        // row. Within the lambda, c is a Category and hides the context.
        Category &category = entryOf(categories, [&](const Category &c) { return c.name == e.category; }, Category{e.category});
        ++category.count;
        category.amount += e.amount;
        total += e.amount;
    }
    largestFirst(categories, &Category::amount);
    Json rows = Json::array();
    for (const auto &category : categories)
        rows.push_back(Json{{"category", category.name}, {"count", category.count}, {"amount", Context::cash(category.amount)}});
    // The latest first: by the date and time written on them, the later stored first on a tie.
    std::vector<const Entry *> latest;
    // Walking backwards puts the later stored first, and the stable sort below keeps that order
    // among equal dates; a plain sort could lose it. The entries must not grow from here on, as
    // these are pointers into them.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        latest.push_back(&*e);
    std::stable_sort(latest.begin(), latest.end(), [](const Entry *a, const Entry *b) {
        // Compares the dates as text, which follows time only while they are all written in one
        // form with the largest unit first.
        return text(*a->row, "transaction_date") > text(*b->row, "transaction_date");
    });
    Json items = Json::array();
    for (std::size_t i = 0; i < latest.size() && i < std::size_t(kLatestExpenses); ++i) {
        const Json &row = *latest[i]->row;
        const QString ref = text(row, "ref_no");
        const QString note = text(row, "additional_notes");
        items.push_back(Json{{"date", member(row, "transaction_date")},
                             {"ref_no", ref.isEmpty() ? Json() : Json(ref.toStdString())},
                             {"category", latest[i]->category},
                             {"amount", Context::cash(latest[i]->amount)},
                             {"note", note.isEmpty() ? Json() : Json(note.toStdString())}});
    }
    data["summary"] = Json{{"total", Context::cash(total)}};
    data["rows"] = std::move(rows);
    data["items"] = std::move(items);
}

// Sets the tax held in sales against the tax held in expenses. Net tax is output less input: 180
// and 18 give 162, and it goes below zero when the expenses carry more.
void tax(Context &c, Json &data)
{
    const auto &sources = c.sources;
    const auto &filters = c.filters;
    struct Rate {
        std::string name;
        double rate = 0;
        Exact taxable, tax;
    };
    std::vector<Rate> rates;
    // Finds the rate's entry by tax id, or, when the id is null, by the first tax whose rate
    // equals the implied one at 2 places: 17.998 becomes 18 and matches a tax of 18. With no match
    // the rate names itself, as "18%". Entries are told apart by name alone. The reference
    // returned points into the vector, so use it before the next call, which may move the entries.
    const auto rateOf = [&](const Json &taxId, double impliedRate) -> Rate & {
        std::string name;
        double rate = rounded(impliedRate, 2);
        for (const auto &row : sources.taxes) {
            const bool byId = !taxId.is_null() && text(row, "id") == textOf(taxId);
            const bool byRate = taxId.is_null() && rounded(number(row, "amount"), 2) == rate;
            if (byId || byRate) {
                name = text(row, "name").toStdString();
                rate = number(row, "amount");
                break;
            }
        }
        if (name.empty())
            name = QString::number(rate).toStdString() + "%";
        return entryOf(rates, [&](const Rate &r) { return r.name == name; }, Rate{name, rate});
    };
    // The tax within what was paid (after the invoice discount) and within what returns gave
    // back, so a rate's tax and taxable amount add up to what its lines were paid.
    for (const auto &[key, figures] : c.figures.groups(Grouped::taxRate)) {
        // The key is the tax id as JSON, the separator, then the implied rate as JSON. Parsing is
        // told not to throw: an unreadable id is treated as null and so looked up by rate, and a
        // missing or non-numeric rate counts as 0.
        const auto split = key.find('\x1f');
        const Json taxId = Json::parse(key.substr(0, split), nullptr, false);
        const Json implied = Json::parse(key.substr(split == std::string::npos ? key.size() : split + 1), nullptr, false);
        Rate &rate = rateOf(taxId.is_discarded() ? Json() : taxId, implied.is_number() ? implied.get<double>() : 0.0);
        rate.taxable += figures.amount;
        rate.tax += figures.extra;
    }
    // An expense with a tax paid it within its total.
    Exact input;
    const std::vector<Stored> expenses = c.expensesOfTheDays();
    for (const auto &expense : expenses) {
        const Json &row = expense.row;
        if (!filters.covers(dayOf(member(row, "transaction_date")), text(row, "location_id")))
            continue;
        const QString taxId = text(row, "tax_id");
        for (const auto &tax : sources.taxes) {
            if (taxId.isEmpty() || text(tax, "id") != taxId)
                continue;
            const Exact rate = Exact::orZero(member(tax, "amount"));
            // The total already includes the tax, so the share is rate / (100 + rate): 118 at 18
            // percent holds 118 × 18 / 118 = 18, not 18 percent of 118.
            const Exact paid = c.amountOf(row, "final_total").scaled(rate, Exact::whole(100) + rate, c.places());
            input += isSet(member(row, "is_refund")) ? -paid : paid;
        }
    }
    Exact output;
    Json rows = Json::array();
    for (const auto &r : rates) {
        output += r.tax;
        rows.push_back(Json{{"tax_name", r.name},
                            {"rate", percent(r.rate)},
                            {"taxable_amount", Context::cash(r.taxable)},
                            {"tax_amount", Context::cash(r.tax)}});
    }
    data["summary"] = Json{{"output_tax", Context::cash(output)},
                           {"input_tax", Context::cash(input)},
                           {"net_tax", Context::cash(output - input)}};
    data["rows"] = std::move(rows);
}

} // namespace quillomar::backend::reports
