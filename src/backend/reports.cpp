#include "reports.h"

#include "registers.h"
#include "uploads.h"

#include <QDate>
#include <QUrl>

namespace quillomar::backend {

namespace {

// What the reports read of the business, from the file given.
ReportBuilder::Sources sourcesOf(const BackendStore &store, std::int64_t business, const UploadStore &uploads,
                                 const RegisterStore &shifts)
{
    const auto rowsOf = [&](const std::string &list) {
        std::vector<Json> rows;
        for (const auto &text : store.rows(business, list, 0, store.rowCount(business, list))) {
            Json row = Json::parse(text, nullptr, false);
            if (row.is_object())
                rows.push_back(std::move(row));
        }
        return rows;
    };
    ReportBuilder::Sources sources{uploads, shifts};
    sources.locations = rowsOf(kLocations);
    sources.users = rowsOf(kUsers);
    sources.taxes = rowsOf("connector/api/tax");
    sources.expenseCategories = rowsOf("connector/api/expense-categories");
    sources.contacts = rowsOf(kContacts);
    sources.productCount = productCount(store, business);
    // The day of this machine's clock: the back-end listens on loopback only, so the tills it
    // serves share that clock, and they date their sales in its local time.
    sources.today = QDate::currentDate();
    sources.places = currencyPlaces(store, business);
    return sources;
}

Json userOf(const ReportBuilder::Sources &sources, std::int64_t user)
{
    for (const auto &row : sources.users)
        if (row.value("id", std::int64_t(0)) == user)
            return row;
    return Json::object();
}

const QString kReportPrefix = QStringLiteral("connector/api/pos/reports/");

} // namespace

Reports::Reports(BackendContext &context, Uploads &uploads, Registers &registers)
    : context_(context), uploads_(uploads), registers_(registers)
{
    thread_.setMaxThreadCount(1);
}

Reports::~Reports()
{
    thread_.waitForDone();
}

Response Reports::report(BackendStore &store, std::int64_t business, std::int64_t user, const QString &key,
                         const std::vector<std::pair<QString, QString>> &query, ReportBuilder &builder)
{
    ReportBuilder::Reply reply;
    store.snapshot([&] {
        const UploadStore uploads(store, business);
        const RegisterStore shifts(store, business, QString::number(user));
        ReportBuilder::Sources sources = sourcesOf(store, business, uploads, shifts);
        reply = builder.report(sources, userOf(sources, user), key, query);
    });
    if (!reply.lists)
        return Response::json(reply.body, reply.status);
    // A report that lists a whole catalogue is sent a piece at a time as its client reads it.
    Response response = Response::text(QByteArray(), reply.status, "application/json");
    const auto next = reply.pieces(Response::kPieceLowWater);
    if (next(response.body))
        response.rest = next;
    return response;
}

Response Reports::answer(const Request &request)
{
    if (request.path.startsWith(kReportPrefix)) {
        const QString key = QUrl::fromPercentEncoding(request.path.mid(kReportPrefix.size()).toUtf8());
        const std::int64_t business = context_.business;
        const std::int64_t user = context_.user;
        // A file in memory (a test's) has no second connection: its reports are made here.
        if (context_.store.path().isEmpty())
            return report(context_.store, business, user, key, request.query, builder_);
        auto later = std::make_shared<LaterResponse>();
        const QString path = context_.store.path();
        thread_.start([this, later, path, business, user, key, query = request.query] {
            Response reply;
            try {
                if (onReportStarted)
                    onReportStarted();
                if (!reader_)
                    reader_ = BackendStore::reader(path);
                reply = report(*reader_, business, user, key, query, threadBuilder_);
            } catch (const std::exception &error) {
                // The report is not made; the till shows the failure and may ask again.
                qWarning("quillomar-backend: a report could not be made: %s", error.what());
                reader_.reset();
                reply = Response::json(Json{{"message", "Server Error"}}, 500);
            }
            QMetaObject::invokeMethod(&replies_, [later, reply] { later->give(reply); }, Qt::QueuedConnection);
        });
        return Response::later(later);
    }
    Uploads::Held &uploads = uploads_.of(context_.business);
    const ReportBuilder::Sources sources =
        sourcesOf(context_.store, context_.business, *uploads.store, *registers_.of(context_.business).store);
    // The business's money as its details give it; two decimals, the symbol first, unless they
    // say otherwise.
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
    const ReportBuilder::Reply reply = builder_.catalogue(sources, userOf(sources, context_.user), out);
    return Response::json(reply.body, reply.status);
}

} // namespace quillomar::backend
