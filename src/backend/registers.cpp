#include "registers.h"

#include "exact_amount.h"
#include "json_values.h"
#include "uploads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>

namespace quillomar::backend {

namespace {

// An amount that may come as text or as a number, in the currency's places; 0 when it does not
// read.
Exact amountAt(const Json &object, const char *key, int places)
{
    const auto found = object.find(key);
    return found == object.end() ? Exact() : Exact::orZero(*found).rounded(places);
}

} // namespace

Registers::Registers(BackendContext &context, Uploads &uploads)
    : context_(context), uploads_(uploads)
{
    // Ids given out before are never given again.
    nextId_ = int(std::min<std::int64_t>(storedNumber(context_.store, "shift_next_id", 500),
                                         std::numeric_limits<int>::max()));
}

Registers::Held &Registers::of(std::int64_t business) const
{
    auto &slot = held_[business];
    if (slot)
        return *slot;
    auto made = std::make_unique<Held>();
    Held &held = *made;
    held.business = business;
    held.store = std::make_unique<RegisterStore>(context_.store, business,
                                                 QString::number(ownerOf(context_.store, business)));
    slot = std::move(made);
    return *slot;
}

Response Registers::answer(std::int64_t business, RegisterStore::Endpoint endpoint, const Request &request)
{
    Held &held = of(business);
    held.store->setNextId(std::max(held.store->nextId(), nextId_));
    Response reply;
    context_.store.transaction([&] {
        reply = held.store->answer(endpoint, request);
        if (held.store->nextId() > nextId_) {
            nextId_ = held.store->nextId();
            keepNextId();
        }
    });
    return reply;
}

void Registers::keepNextId() const
{
    context_.store.setSetting("shift_next_id", std::to_string(nextId_));
}

void Registers::book(std::int64_t business)
{
    Held &tenant = of(business);
    UploadStore &sync = *uploads_.of(business).store;
    // A register open at the branch takes the transaction; without one nothing is booked, as a
    // sale made with no register open belongs to none.
    const int places = currencyPlaces(context_.store, business);
    const auto book = [&](const QString &locationId, const char *type, Exact amount, QString method,
                          std::int64_t transactionId) {
        if (locationId.isEmpty())
            return;
        if (method.isEmpty())
            method = QStringLiteral("cash");
        const bool credit = std::string_view(type) == "sell" && amount >= Exact();
        const nlohmann::json transaction{{"amount", amount.text(4)},
                                         {"pay_method", method.toStdString()},
                                         {"transaction_type", type},
                                         {"type", credit ? "credit" : "debit"},
                                         {"transaction_id", transactionId}};
        // Counted in exact decimals: the figure kept is the sum itself, to the smallest unit.
        const bool cash = method == QLatin1String("cash");
        tenant.store->book(locationId, transaction, [&](Exact expected) {
            if (!cash)
                return expected;
            const Exact held = expected.rounded(places);
            return std::string_view(type) == "sell" ? held + amount : held - amount;
        });
    };
    // What the request stored anew, each once (a record delivered again was booked the first
    // time): its sales, then its returns, then its expenses.
    std::vector<std::pair<UploadStore::Kind, UploadStore::Stored>> added = sync.takeAdded();
    const auto rank = [](UploadStore::Kind kind) {
        return kind == UploadStore::Kind::sale ? 0 : kind == UploadStore::Kind::saleReturn ? 1 : 2;
    };
    std::stable_sort(added.begin(), added.end(), [&](const auto &a, const auto &b) { return rank(a.first) < rank(b.first); });
    for (const auto &[kind, record] : added) {
        const Json &row = record.row;
        switch (kind) {
        case UploadStore::Kind::sale:
            if (text(row, "status") != QLatin1String("final"))
                break;
            for (const auto &payment : row.value("payment_lines", Json::array())) {
                // The change given back is a payment of its own, marked as a return.
                const Exact amount = amountAt(payment, "amount", places);
                const bool change = isSet(member(payment, "is_return"));
                book(text(row, "location_id"), "sell", change ? -amount : amount, text(payment, "method"),
                     record.id);
            }
            break;
        case UploadStore::Kind::saleReturn:
            // A refund is paid out of the drawer.
            book(text(row, "location_id"), "sell_return", amountAt(row, "final_total", places),
                 QStringLiteral("cash"), record.id);
            break;
        case UploadStore::Kind::expense: {
            const Json &payments = member(row, "payment");
            if (!payments.is_array())
                break;
            for (const auto &payment : payments)
                if (payment.is_object())
                    book(text(row, "location_id"), "expense", amountAt(payment, "amount", places),
                         text(payment, "method"), record.id);
            break;
        }
        default:
            break;
        }
    }
}

std::int64_t Registers::rowCount(std::int64_t business) const
{
    return of(business).store->registerCount();
}

void Registers::forEachRow(std::int64_t business, std::int64_t offset, std::int64_t limit,
                           const std::function<void(std::string_view)> &row) const
{
    const RegisterStore &store = *of(business).store;
    store.forEachRegister(offset, limit, [&](const RegisterStore::Register &reg) { row(store.objectOf(reg).dump()); });
}

} // namespace quillomar::backend
