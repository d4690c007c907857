#include "packages/pos_online/data/repository/pos_sell_repository_impl.h"
#include "runtime/background_priority.h"

#include "features/customer/customer.h"
#include "features/expenses/expenses.h"
#include "features/products/products.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "networking/api_constants.h"
#include "networking/failure_mapping.h"
#include "networking/networking_app_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/json_fields.h"
#include "utils/money.h"

#include <QCoroFuture>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace quillomar {

namespace {

using Json = nlohmann::json;

// The value's text, blanks removed, read as a whole number, else as a decimal number.
std::optional<double> numberOf(const Json &object, const char *key)
{
    const std::optional<QString> text = backendText(object, key);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (const auto whole = parseWholeNumber(trimmed))
        return static_cast<double>(*whole);
    return parseReal(trimmed);
}

std::optional<std::int64_t> wholeOf(const Json &object, const char *key)
{
    const std::optional<QString> text = backendText(object, key);
    return text ? parseWholeNumber(text->trimmed()) : std::nullopt;
}

// A batch the back-end refused as a whole, with its reason.
FailurePtr batchRefusal(const HttpClientError &error)
{
    const Json body = replyBodyOf(error);
    QString reason = body.is_object() ? backendText(body, "message").value_or(QString()).trimmed() : QString();
    if (reason.isEmpty())
        reason = QStringLiteral("Rejected by the server.");
    return std::make_shared<BatchRefusal>(apiFailureFrom(error)->message(), reason);
}

// An invoice number that may be looked up: present, not empty, without a comma.
bool lookupInvoice(const std::optional<QString> &invoiceNo)
{
    return invoiceNo && !invoiceNo->isEmpty() && !invoiceNo->contains(QLatin1Char(','));
}

// The one sale row of the invoice that the return belongs to, or nothing.
const Json *returnedSaleRow(const Json &rows, const SellReturnRequest &sellReturn)
{
    const Json *match = nullptr;
    int count = 0;
    for (const Json &row : rows) {
        if (!row.is_object())
            continue;
        if (backendText(row, "invoice_no") != sellReturn.invoiceNo || backendText(row, "type") != QStringLiteral("sell")
            || backendText(row, "status") != QStringLiteral("final"))
            continue;
        if (wholeOf(row, "id") != sellReturn.transactionId || backendText(row, "location_id") != sellReturn.locationId)
            continue;
        match = &row;
        ++count;
    }
    return count == 1 ? match : nullptr;
}

// The server lines of the sale row that carry the return line's product and variation (and
// its sell line, when it names one).
std::vector<const Json *> serverLinesOf(const Json &sellLines, const SellReturnProductRequest &line)
{
    std::vector<const Json *> found;
    for (const Json &serverLine : sellLines) {
        if (!serverLine.is_object())
            continue;
        if (backendText(serverLine, "product_id") != line.productId
            || backendText(serverLine, "variation_id") != line.variationId)
            continue;
        if (line.sellLineId && wholeOf(serverLine, "id") != line.sellLineId)
            continue;
        found.push_back(&serverLine);
    }
    return found;
}

// A return's total against the value of its lines: the same at four places, or, for a refund
// counted in cents (a sale paid in cents), a whole number of cents less than a cent away: each
// such refund takes its share of the sale's rounding.
bool refundMatches(Money linesValue, Money refund)
{
    if (linesValue == refund)
        return true;
    if (refund.units() % 100 != 0)
        return false;
    const Money::Rep gap = linesValue.units() - refund.units();
    return gap > -100 && gap < 100;
}

// A returned quantity as an exact decimal (nothing for one that is not finite).
std::optional<Money> quantityAmount(const WholeOrReal<double> &quantity)
{
    if (const auto whole = quantity.whole())
        return Money::fromWhole(*whole);
    return storedMoney(*quantity.real());
}

// The server line's unit price with tax after its line discount, as the till works it out
// from the line it keeps; nothing when the row cannot be read as a sale line.
std::optional<Money> serverNetPrice(const Json &serverLine)
{
    try {
        return ProductSellLine::fromApi(serverLine)->netUnitPriceIncTax();
    } catch (...) {
        return std::nullopt;
    }
}

// The refund the back-end's sale row gives the return's lines: the sale read back from the row,
// with the quantities the row records as returned, priced as the till prices a return. Nothing
// when the row cannot be read or priced. The back-end checks a return with the same rule, so a
// refund that agrees with this one is accepted there.
std::optional<Money> refundByServerRow(const Json &saleRow, const std::vector<std::int64_t> &lineIds,
                                       const SellReturnRequest::Lines &lines)
{
    try {
        const std::shared_ptr<const SellsRequest> sale = SellsRequest::fromApi(saleRow);
        const auto returned = PartialReturnService::serverReturnedFromLines(*sale, saleRow.at("sell_lines"));
        if (!returned)
            return std::nullopt;
        const ReturnableSale returnable = PartialReturnService::evaluate(sale, {}, returned);
        ReturnSelection selection;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto at = std::find_if(sale->products.begin(), sale->products.end(),
                                         [&](const auto &line) { return line->sellLineId == lineIds[i]; });
            if (at == sale->products.end())
                return std::nullopt;
            selection[int(at - sale->products.begin())] = lines[i]->quantity.toDouble();
        }
        if (returnable.validate(selection))
            return std::nullopt;
        return Money(returnable.quote(selection).total4);
    } catch (...) {
        return std::nullopt;
    }
}

QString scaledText(const std::optional<Money> &value)
{
    return value ? value->text(Money::kPlaces) : QStringLiteral("null");
}

QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString optionalText(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// A batch body's JSON text, or the error that stopped it: a record that cannot be put into a
// batch, or a text that cannot be written as JSON (its message).
struct BuiltBody {
    QByteArray text;
    std::exception_ptr error;
    std::optional<QString> unwritable;
};

// Writes the batch body on the thread pool: a long day's batch would hold the interface for
// many frames, and the records it reads are immutable. Its text is sent as it is.
QFuture<std::shared_ptr<BuiltBody>> buildBody(SyncManagerCompactRequest request)
{
    return runInBackground([request = std::move(request)] {
        auto built = std::make_shared<BuiltBody>();
        try {
            built->text = request.toText();
        } catch (const nlohmann::json::exception &error) {
            built->unwritable = QString::fromUtf8(error.what());
        } catch (...) {
            built->error = std::current_exception();
        }
        return built;
    });
}

// A batch reply read into its rows, or the error that stopped it.
struct ReadReply {
    std::optional<SyncResponse> reply;
    std::exception_ptr error;
};

// Reads a batch reply on the thread pool, where its decoded text is also let go: for a long
// day's batch both take several milliseconds.
QFuture<std::shared_ptr<ReadReply>> readReply(nlohmann::json data)
{
    return runInBackground([data = std::move(data)]() mutable {
        auto read = std::make_shared<ReadReply>();
        try {
            read->reply = SyncResponse::fromJson(data);
        } catch (...) {
            read->error = std::current_exception();
        }
        data = nlohmann::json();
        return read;
    });
}

} // namespace

PosSellRepositoryImpl::PosSellRepositoryImpl(std::shared_ptr<NetworkingAppService> networking)
    : networking_(std::move(networking))
{
}

QCoro::Task<Outcome<SyncResponse>> PosSellRepositoryImpl::syncCachedSellsWithOnlinePos(
    std::vector<SellsRequestCPtr> sales, std::vector<std::shared_ptr<const ExpenseRequest>> expenses,
    std::vector<std::shared_ptr<const CustomerModel>> customers, std::vector<std::shared_ptr<const ProductModel>> products)
{
    SyncManagerCompactRequest request;
    request.sellRequests = std::move(sales);
    request.expenseRequests = std::move(expenses);
    request.addCustomerRequests = std::move(customers);
    request.productRequests = std::move(products);
    const std::shared_ptr<NetworkingAppService> networking = networking_;
    // The body is built before anything is sent: a format error reaches the caller.
    QFuture<std::shared_ptr<BuiltBody>> building = buildBody(std::move(request));
    std::shared_ptr<BuiltBody> built = co_await building;
    if (built->error)
        std::rethrow_exception(built->error);
    if (built->unwritable)
        co_return Outcome<SyncResponse>::failure(apiFailureFrom(HttpClientError(
            HttpErrorKind::Unknown, QStringLiteral("The request body cannot be written as JSON: %1").arg(*built->unwritable),
            std::nullopt, "POST", ApiConstants::syncManger)));
    QByteArray body = std::move(built->text);
    built.reset();
    HttpResponse reply;
    try {
        auto pending = networking->syncMangerText(std::move(body));
        reply = co_await std::move(pending);
    } catch (const HttpClientError &error) {
        // Said plainly when nothing answered, rather than in the client's own words.
        if (isUnreachable(error))
            co_return Outcome<SyncResponse>::failure(apiFailure(QStringLiteral("sync_msg_unreachable")));
        // The session ended: said in the cashier's words, as everywhere else, not as a status.
        if (error.statusCode() == 401)
            co_return Outcome<SyncResponse>::failure(apiFailure(QStringLiteral("session_ended_banner")));
        if (error.statusCode() == 422)
            co_return Outcome<SyncResponse>::failure(batchRefusal(error));
        co_return Outcome<SyncResponse>::failure(apiFailureFrom(error));
    }
    QFuture<std::shared_ptr<ReadReply>> reading = readReply(std::move(reply.data));
    const std::shared_ptr<ReadReply> read = co_await reading;
    if (read->error)
        std::rethrow_exception(read->error);
    co_return std::move(*read->reply);
}

QCoro::Task<std::optional<Json>> PosSellRepositoryImpl::saleRows(QString invoiceNo)
{
    const std::shared_ptr<NetworkingAppService> networking = networking_;
    const HttpResponse reply =
        co_await networking->sells(QString::fromLatin1(QUrl::toPercentEncoding(invoiceNo)));
    if (!reply.data.is_object())
        co_return std::nullopt;
    const auto data = reply.data.find("data");
    if (data == reply.data.end() || !data->is_array())
        co_return std::nullopt;
    co_return *data;
}

namespace {

// Why the sale of a return could not be read: no reply, or the back-end's answer to it.
ReturnPreparation lookupFailure(const HttpClientError &error)
{
    ReturnPreparation failed;
    if (isUnreachable(error)) {
        failed.hindrance = ReturnPreparation::Hindrance::unreachable;
        return failed;
    }
    if (!error.response())
        return failed;
    if (error.statusCode() == 401) {
        failed.hindrance = ReturnPreparation::Hindrance::sessionEnded;
        return failed;
    }
    failed.hindrance = ReturnPreparation::Hindrance::refused;
    const Json body = replyBodyOf(error);
    QString reason = body.is_object() ? backendText(body, "message").value_or(QString()).trimmed() : QString();
    if (reason.isEmpty())
        reason = QStringLiteral("HTTP %1").arg(error.statusCode());
    failed.reason = reason;
    return failed;
}

} // namespace

QCoro::Task<ReturnPreparation> PosSellRepositoryImpl::prepareReturnForSync(SellReturnRequestCPtr candidate)
{
    try {
        if (!candidate || !lookupInvoice(candidate->invoiceNo) || !candidate->transactionId || !candidate->locationId
            || !candidate->products || candidate->products->empty())
            co_return ReturnPreparation{};
        std::optional<Json> rows;
        try {
            rows = co_await saleRows(*candidate->invoiceNo);
        } catch (const HttpClientError &error) {
            // Not a disagreement: the cashier is told what stopped the check.
            co_return lookupFailure(error);
        }
        if (!rows)
            co_return ReturnPreparation{};
        const Json *sale = returnedSaleRow(*rows, *candidate);
        if (!sale)
            co_return ReturnPreparation{};
        const auto sellLines = sale->find("sell_lines");
        if (sellLines == sale->end() || !sellLines->is_array())
            co_return ReturnPreparation{};

        SellReturnRequest::Lines prepared;
        std::vector<std::int64_t> lineIds;
        std::set<std::int64_t> usedIds;
        Money total;
        for (const auto &line : *candidate->products) {
            const double quantity = line->quantity.toDouble();
            const std::optional<Money> exactQuantity = quantityAmount(line->quantity);
            if (!(quantity > 0) || !exactQuantity || line->unitPriceIncTax < Money())
                co_return ReturnPreparation{};
            const std::vector<const Json *> matches = serverLinesOf(*sellLines, *line);
            if (matches.size() != 1)
                co_return ReturnPreparation{};
            const Json &serverLine = *matches.front();
            const std::optional<QString> subUnit = backendText(serverLine, "sub_unit_id");
            if (subUnit && !subUnit->isEmpty() && *subUnit != QStringLiteral("0"))
                co_return ReturnPreparation{};
            const std::optional<std::int64_t> id = wholeOf(serverLine, "id");
            const std::optional<double> sold = numberOf(serverLine, "quantity");
            const std::optional<double> returned =
                serverLine.contains("quantity_returned") ? numberOf(serverLine, "quantity_returned") : 0.0;
            const std::optional<double> price = numberOf(serverLine, "unit_price_inc_tax");
            if (!id || !sold || !returned || !price || usedIds.count(*id) || !std::isfinite(*sold))
                co_return ReturnPreparation{};
            usedIds.insert(*id);
            if (quantity > *sold - *returned)
                co_return ReturnPreparation{};
            // A return line carries the price after the line discount, the server's line the
            // price before it (and the discount): either agrees.
            const std::optional<Money> localPrice = line->unitPriceIncTax;
            const auto serverPrice = serverLine.find("unit_price_inc_tax");
            if (!localPrice
                || (localPrice != backendDecimal4(*serverPrice) && localPrice != serverNetPrice(serverLine)))
                co_return ReturnPreparation{};
            auto copy = std::make_shared<SellReturnProductRequest>(*line);
            copy->sellLineId = *id;
            prepared.push_back(copy);
            lineIds.push_back(*id);
            total += line->unitPriceIncTax.times(*exactQuantity, Money::kPlaces);
        }
        const Money amount = candidate->discountAmount ? candidate->discountAmount->value() : Money();
        const std::optional<DiscountType> type = discountTypeOrFixed(candidate->discountType);
        if (amount < Money() || !type)
            co_return ReturnPreparation{};
        const Money discount = *type == DiscountType::percentage ? total.percent(amount, Money::kPlaces) : amount;
        const Money net = total - discount;
        if (net < Money() || !candidate->finalTotal)
            co_return ReturnPreparation{};
        // The refund: the value of the lines less the discount, or each line's share of what
        // was paid for it as the sale row prices it.
        // A sale row the till can price decides exactly, as the back-end does with the same
        // rule; a row it cannot read is checked against the value of the lines.
        const Money refund = candidate->finalTotal->value();
        const std::optional<Money> priced = refundByServerRow(*sale, lineIds, prepared);
        if (priced ? *priced != refund : !refundMatches(net, refund))
            co_return ReturnPreparation{};
        auto result = std::make_shared<SellReturnRequest>(*candidate);
        result->products = std::move(prepared);
        co_return ReturnPreparation{std::move(result)};
    } catch (...) {
        co_return ReturnPreparation{};
    }
}

QCoro::Task<SyncResponse> PosSellRepositoryImpl::syncReturn(SellReturnRequestCPtr prepared)
{
    const std::shared_ptr<NetworkingAppService> networking = networking_;
    auto pending = networking->addSellReturn(*prepared);
    const HttpResponse reply = co_await std::move(pending);
    co_return SyncResponse::fromJson(Json{{"data", {{"sell_returns_request", Json::array({reply.data})}}}});
}

QCoro::Task<SentReturnFinding> PosSellRepositoryImpl::findSentReturn(SellReturnRequestCPtr sent,
                                                                    std::vector<SellReturnRequestCPtr> settledReturns)
{
    try {
        if (!sent || !lookupInvoice(sent->invoiceNo) || !sent->transactionId || !sent->locationId || !sent->products
            || sent->products->empty())
            co_return SentReturnFinding::unknown;
        const std::optional<Json> rows = co_await saleRows(*sent->invoiceNo);
        if (!rows)
            co_return SentReturnFinding::unknown;

        // A return row that carries this return's local identity settles it at once.
        const QString localId = sent->modelId();
        int ownRows = 0;
        bool ownRowAgrees = false;
        for (const Json &row : *rows) {
            if (!row.is_object() || backendTextOrEmpty(row, "local_id") != localId)
                continue;
            if (backendText(row, "type") == QStringLiteral("sell")) // the sale itself never carries it
                continue;
            ++ownRows;
            ownRowAgrees = backendText(row, "type") == QStringLiteral("sell_return")
                && wholeOf(row, "return_parent_id") == sent->transactionId
                && backendText(row, "location_id") == sent->locationId && sent->finalTotal
                && backendDecimal4(QStringView(backendText(row, "final_total").value_or(QString())))
                    == sent->finalTotal->value();
        }
        if (ownRows == 1 && ownRowAgrees)
            co_return SentReturnFinding::received;
        if (ownRows > 0)
            co_return SentReturnFinding::unknown;

        // Otherwise the sale's returned quantities can prove that it never arrived: on every
        // line this return touches, exactly what the returns known here account for. They never
        // prove arrival: a return made elsewhere (another till, the back office) can raise them
        // by the same amount, and taking that for this return would lose it.
        const Json *sale = returnedSaleRow(*rows, *sent);
        if (!sale)
            co_return SentReturnFinding::unknown;
        const auto sellLines = sale->find("sell_lines");
        if (sellLines == sale->end() || !sellLines->is_array())
            co_return SentReturnFinding::unknown;
        bool allWithout = true;
        for (const auto &line : *sent->products) {
            const std::vector<const Json *> matches = serverLinesOf(*sellLines, *line);
            if (matches.size() != 1)
                co_return SentReturnFinding::unknown;
            const std::optional<double> returned = matches.front()->contains("quantity_returned")
                ? numberOf(*matches.front(), "quantity_returned")
                : 0.0;
            if (!returned)
                co_return SentReturnFinding::unknown;
            double known = 0;
            for (const auto &settled : settledReturns) {
                if (!settled || !settled->products)
                    continue;
                for (const auto &other : *settled->products)
                    if (other->productId == line->productId && other->variationId == line->variationId)
                        known += other->quantity.toDouble();
            }
            allWithout = allWithout && sameBackendAmount(*returned, known);
        }
        co_return allWithout ? SentReturnFinding::notReceived : SentReturnFinding::unknown;
    } catch (...) {
        co_return SentReturnFinding::unknown;
    }
}

std::optional<QString> PosSellRepositoryImpl::_resolvedContactId(const QString &contactId)
{
    try {
        if (const auto whole = parseWholeNumber(contactId); whole && *whole > 0)
            return QString::number(*whole);
        std::optional<QString> found;
        int count = 0;
        PosBoxManager::customerBox().forEachOf<CustomerModel>([&](const BoxKey &, const CustomerModel &customer) {
            if (!customer.isSynced() || !customer.id || *customer.id <= 0)
                return;
            if (customer.modelUuid == contactId || customer.legacyModelId() == contactId) {
                found = QString::number(*customer.id);
                ++count;
            }
        });
        return count == 1 ? found : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool PosSellRepositoryImpl::_sameLinesAndPayments(const SellsRequest &sale, const Json &row)
{
    const auto lines = row.find("sell_lines");
    const auto payments = row.find("payment_lines");
    if (lines == row.end() || !lines->is_array() || payments == row.end() || !payments->is_array())
        return false;
    for (const auto &line : sale.products)
        if (line->modifier && !line->modifier->isEmpty())
            return false;

    QStringList localLines;
    for (const auto &line : sale.products) {
        const auto quantity = backendDecimal4(line->quantity);
        const std::optional<Money> price = line->unitPrice;
        const std::optional<Money> discount = line->discountAmount.value_or(Money());
        if (!quantity)
            return false;
        localLines << QStringList{line->productId, QString::number(line->variationId), scaledText(quantity),
                                  scaledText(price), scaledText(discount),
                                  line->discountType.value_or(DiscountX::discountTypeString(DiscountType::fixed)), optionalText(line->taxRateId)}
                          .join(QLatin1Char('|'));
    }
    QStringList localPayments;
    for (const auto &payment : sale.payments) {
        const std::optional<Money> amount = payment->amount;
        localPayments << QStringList{scaledText(amount), payment->method, optionalText(payment->accountId)}.join(
            QLatin1Char('|'));
    }
    QStringList serverLines;
    for (const Json &line : *lines) {
        if (!line.is_object())
            return false;
        const auto quantity = backendDecimal4(line.contains("quantity") ? line.at("quantity") : Json());
        const Json &priceValue =
            line.contains("unit_price_before_discount") ? line.at("unit_price_before_discount")
                                                        : (line.contains("unit_price") ? line.at("unit_price") : Json());
        const auto price = backendDecimal4(priceValue);
        const auto discount =
            backendDecimal4(line.contains("line_discount_amount") ? line.at("line_discount_amount") : Json(0));
        if (!quantity || !price || !discount)
            return false;
        serverLines << QStringList{optionalText(backendText(line, "product_id")),
                                   optionalText(backendText(line, "variation_id")), scaledText(quantity),
                                   scaledText(price), scaledText(discount),
                                   backendText(line, "line_discount_type").value_or(DiscountX::discountTypeString(DiscountType::fixed)),
                                   optionalText(backendText(line, "tax_id"))}
                           .join(QLatin1Char('|'));
    }
    QStringList serverPayments;
    Money change;
    for (const Json &payment : *payments) {
        if (!payment.is_object())
            return false;
        const auto amount = backendDecimal4(payment.contains("amount") ? payment.at("amount") : Json());
        if (!amount)
            return false;
        // A change row, read as the sale record reads it.
        if (fields::flagAt(payment, "is_return", fields::FlagRule::WholeOne)) {
            change += *amount;
            continue;
        }
        serverPayments << QStringList{scaledText(amount), optionalText(backendText(payment, "method")),
                                      optionalText(backendText(payment, "account_id"))}
                              .join(QLatin1Char('|'));
    }
    if (change != sale.changeReturn.value_or(Money()))
        return false;
    for (QStringList *list : {&localLines, &serverLines, &localPayments, &serverPayments})
        list->sort();
    return localLines.size() == serverLines.size() && localLines.join(QLatin1Char(';')) == serverLines.join(QLatin1Char(';'))
        && localPayments.size() == serverPayments.size()
        && localPayments.join(QLatin1Char(';')) == serverPayments.join(QLatin1Char(';'));
}

QCoro::Task<std::vector<SellsRequestCPtr>> PosSellRepositoryImpl::recoverAlreadySyncedSales(std::vector<SellsRequestCPtr> sales)
{
    std::vector<SellsRequestCPtr> found;
    for (const SellsRequestCPtr &sale : sales) {
        try {
            if (!sale || !lookupInvoice(sale->invoiceNo))
                continue;
            const QString invoiceNo = *sale->invoiceNo;
            const std::optional<QString> contactId = _resolvedContactId(sale->contactId);
            if (!contactId)
                continue;
            const std::optional<Json> rows = co_await saleRows(invoiceNo);
            if (!rows)
                continue;
            const Json *match = nullptr;
            int count = 0;
            for (const Json &row : *rows) {
                if (!row.is_object() || backendTextOrEmpty(row, "invoice_no") != invoiceNo || backendTextOrEmpty(row, "local_id") != invoiceNo)
                    continue;
                const std::optional<std::int64_t> contact = wholeOf(row, "contact_id");
                if (!contact || QString::number(*contact) != *contactId)
                    continue;
                if (backendText(row, "location_id") != sale->locationId
                    || !sale->acceptsServerStatus(backendTextOrEmpty(row, "status")))
                    continue;
                const auto total = row.find("final_total");
                if (total == row.end() || !sale->finalTotal || !sameBackendAmount(*total, *sale->finalTotal))
                    continue;
                if (!_sameLinesAndPayments(*sale, row))
                    continue;
                match = &row;
                ++count;
            }
            if (count != 1)
                continue;
            const std::optional<std::int64_t> id = wholeOf(*match, "id");
            if (!id)
                continue;
            SellsRequest::Changes changes;
            changes.transactionId = *id;
            changes.isSynced = true;
            found.push_back(sale->copyWith(changes));
        } catch (...) {
            // This sale only stays unconfirmed; the next one is looked up.
            warnCurrentError(u"Push job: a sale's back-end record could not be read");
        }
    }
    co_return found;
}

} // namespace quillomar
