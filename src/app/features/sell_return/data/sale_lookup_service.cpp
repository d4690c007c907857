/*
 * Asks the back-end for the rows of one invoice number and accepts an answer only when exactly one
 * row passes the checks. Both look-ups take the same path: test and encode the number, await the
 * reply, take its object rows, filter them, then hand the single survivor on, either to become a
 * sale or to have its sell lines matched against the stored sale. Exceptions raised in their try
 * blocks are logged and end as a failed status or as no value.
 */
#include "features/sell_return/data/sale_lookup_service.h"

#include "features/business_locations/business_locations.h"
#include "features/sell/sell.h"
#include "networking/networking_app_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/backend_value.h"

#include <QDebug>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <set>

namespace quillomar {

namespace {

using json = nlohmann::json;

// The map rows of a reply whose "data" is a list; nothing for any other body.
std::optional<std::vector<json>> rowsOf(const json &body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto data = body.find("data");
    if (data == body.end() || !data->is_array())
        return std::nullopt;
    std::vector<json> rows;
    // Entries that are not objects are skipped, so an empty list is still a valid answer and
    // differs from a body without a list.
    for (const auto &row : *data) {
        if (row.is_object())
            rows.push_back(row);
    }
    return rows;
}

bool isFinalSaleRow(const json &row, const QString &invoiceNo)
{
    // The optionals are compared whole: a field that yields no text is unequal to the expected
    // one, so the row is refused.
    return backendText(row, "invoice_no") == std::optional<QString>(invoiceNo)
        && backendText(row, "type") == std::optional<QString>(QStringLiteral("sell"))
        && backendText(row, "status") == std::optional<QString>(QStringLiteral("final"));
}

} // namespace

SaleLookupService::SaleLookupService(std::shared_ptr<NetworkingAppService> network, BranchIds allowedBranchIds)
    : network_(std::move(network)), allowedBranchIds_(std::move(allowedBranchIds))
{
}

QStringList SaleLookupService::storedBranchIds()
{
    QStringList ids;
    try {
        for (const auto &location : PosBoxManager::businessLocationBox().values<BusinessLocation>()) {
            if (location && location->id)
                ids << *location->id;
        }
    } catch (const std::exception &) {
        // Ids gathered before the error are dropped too, so a caller gets the full list or none.
        return {};
    }
    return ids;
}

bool SaleLookupService::isQueryable(const QString &invoiceNo)
{
    const QString trimmed = invoiceNo.trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(QLatin1Char(','));
}

// For example " INV 1/2 " becomes "INV%201%2F2", so a slash in the number cannot split the path.
// Pass the raw number, since an encoded one would have its "%" encoded again.
QString SaleLookupService::encodedInvoice(const QString &invoiceNo)
{
    // Beside letters, digits and "-._~", a URI component keeps "!*'()" as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(invoiceNo.trimmed(), "!*'()"));
}

QCoro::Task<SaleLookupResult> SaleLookupService::findFinalSale(QString invoiceNo) const
{
    // The task starts at once: what it needs of this object is copied before it first waits,
    // so the service may be dropped while the request runs.
    const auto network = network_;
    const auto branchIds = allowedBranchIds_;
    const QString trimmed = invoiceNo.trimmed();
    if (!isQueryable(trimmed))
        co_return SaleLookupResult{SaleLookupStatus::notFound, nullptr};
    try {
        if (!network)
            throw std::runtime_error("no back-end service");
        auto pending = network->sells(encodedInvoice(trimmed));
        const auto reply = co_await std::move(pending);
        const auto rows = rowsOf(reply.data);
        // A body without a list counts as failed, while a list without a fitting row counts as
        // notFound below.
        if (!rows)
            co_return SaleLookupResult{SaleLookupStatus::failed, nullptr};
        // Without a source of ids, or with an empty list from it, no row is allowed and the result
        // is notFound.
        const QStringList ids = branchIds ? branchIds() : QStringList();
        const std::set<QString> allowed(ids.begin(), ids.end());
        // These pointers lead into `rows`, which must stay unchanged while they are in use.
        std::vector<const json *> kept;
        for (const auto &row : *rows) {
            const auto location = backendText(row, "location_id");
            if (isFinalSaleRow(row, trimmed) && location && allowed.count(*location) > 0)
                kept.push_back(&row);
        }
        // Two fitting rows are as useless as none: nothing here could tell which sale is meant.
        if (kept.size() != 1)
            co_return SaleLookupResult{SaleLookupStatus::notFound, nullptr};
        co_return SaleLookupResult{SaleLookupStatus::found, SellsRequest::fromApi(*kept.front())};
    } catch (const std::exception &error) {
        qDebug() << "Sale look-up failed:" << error.what();
    } catch (...) {
        qDebug() << "Sale look-up failed";
    }
    co_return SaleLookupResult{SaleLookupStatus::failed, nullptr};
}

QCoro::Task<std::optional<ReturnSelection>>
SaleLookupService::returnedQuantities(std::shared_ptr<const SellsRequest> sale) const
{
    const auto network = network_;
    // The id must be present before the rows are compared below, or a row whose id cannot be
    // parsed would equal a sale without one.
    if (!sale || !sale->isSync || !sale->transactionId)
        co_return std::nullopt;
    const QString invoiceNo = sale->invoiceNo.value_or(QString());
    if (!isQueryable(invoiceNo))
        co_return std::nullopt;
    try {
        if (!network)
            co_return std::nullopt;
        auto pending = network->sells(encodedInvoice(invoiceNo));
        const auto reply = co_await std::move(pending);
        const auto rows = rowsOf(reply.data);
        if (!rows)
            co_return std::nullopt;
        std::vector<const json *> kept;
        for (const auto &row : *rows) {
            const auto id = backendText(row, "id");
            const auto parsedId = id ? parseWholeNumber(id->trimmed()) : std::nullopt;
            // The branch is tested for presence first because two absent optionals compare equal.
            if (isFinalSaleRow(row, invoiceNo) && parsedId == sale->transactionId
                && sale->locationId && backendText(row, "location_id") == sale->locationId)
                kept.push_back(&row);
        }
        if (kept.size() != 1)
            co_return std::nullopt;
        const auto lines = kept.front()->find("sell_lines");
        if (lines == kept.front()->end() || !lines->is_array())
            co_return std::nullopt;
        // The answer is keyed by the line's position in the stored sale: "quantity_returned" of
        // "2" on the row matching the first line gives 2 under key 0. One line without a single
        // match voids the whole answer.
        co_return PartialReturnService::serverReturnedFromLines(*sale, *lines);
    } catch (const std::exception &error) {
        qDebug() << "Returned quantities unavailable:" << error.what();
    } catch (...) {
        qDebug() << "Returned quantities unavailable";
    }
    co_return std::nullopt;
}

} // namespace quillomar
