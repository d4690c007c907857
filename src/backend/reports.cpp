#include "reports.h"

#include "registers.h"
#include "uploads.h"

#include <QDate>
#include <QUrl>

namespace quillomar::backend {

Reports::Reports(BackendContext &context, Uploads &uploads, Registers &registers)
    : context_(context), uploads_(uploads), registers_(registers)
{
}

ReportBuilder::Sources Reports::sources() const
{
    const auto rowsOf = [this](const std::string &list) {
        std::vector<Json> rows;
        const BackendStore &store = context_.store;
        for (const auto &text : store.rows(context_.business, list, 0, store.rowCount(context_.business, list))) {
            Json row = Json::parse(text, nullptr, false);
            if (row.is_object())
                rows.push_back(std::move(row));
        }
        return rows;
    };
    Uploads::Held &uploads = uploads_.of(context_.business);
    ReportBuilder::Sources sources{*uploads.store, *registers_.of(context_.business).store};
    sources.stockTaken = &*uploads.stockTaken;
    sources.locations = rowsOf(kLocations);
    sources.users = rowsOf(kUsers);
    sources.taxes = rowsOf("connector/api/tax");
    sources.expenseCategories = rowsOf("connector/api/expense-categories");
    sources.contacts = rowsOf(kContacts);
    sources.productCount = productCount(context_.store, context_.business);
    // The day of this machine's clock: the back-end listens on loopback only, so the tills it
    // serves share that clock, and they date their sales in its local time.
    sources.today = QDate::currentDate();
    sources.places = currencyPlaces(context_.store, context_.business);
    return sources;
}

Response Reports::answer(const Request &request)
{
    const ReportBuilder::Sources sources = this->sources();
    Json user = Json::object();
    for (const auto &row : sources.users)
        if (row.value("id", std::int64_t(0)) == context_.user)
            user = row;
    static const QString prefix = QStringLiteral("connector/api/pos/reports/");
    ReportBuilder::Reply reply;
    if (!request.path.startsWith(prefix)) {
        // The business's money as its details give it; two decimals, the symbol first, unless
        // they say otherwise.
        const auto details = context_.store.rows(context_.business, kBusinessDetails, 0, 1);
        const Json business = details.empty() ? Json::object() : Json::parse(details.front(), nullptr, false);
        const Json currency = business.is_object() && business.contains("currency") && business["currency"].is_object()
            ? business["currency"]
            : Json::object();
        const Json out{{"code", currency.value("code", "")},
                       {"symbol", currency.value("symbol", "")},
                       {"precision", sources.places},
                       {"symbol_placement", business.is_object() ? business.value("currency_symbol_placement", "before")
                                                                 : std::string("before")}};
        reply = builder_.catalogue(sources, user, out);
    } else {
        const QString key = QUrl::fromPercentEncoding(request.path.mid(prefix.size()).toUtf8());
        reply = builder_.report(sources, user, key, request.query);
    }
    if (!reply.text.isEmpty())
        return Response::text(reply.text, reply.status, "application/json");
    return Response::json(reply.body, reply.status);
}

} // namespace quillomar::backend
