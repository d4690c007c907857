/*
 * Turns the back-end's snapshot reply into typed data, accepting it only if it answers the given
 * request exactly. parse checks the scope first, then the stock rows, then the invoice rows, and
 * throws at the first mismatch, so a caller never receives a partly filled response. Rows are
 * looked up in the request's own lists, and StockReservationLedger relies on the result covering
 * each requested variation.
 */
#include "features/sell/data/stock/stock_snapshot_response.h"

#include "features/sell/data/stock/stock_reservation_ledger.h"
#include "utils/money.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <set>

namespace quillomar {
namespace {

// The largest magnitude a double holds exactly as an integer.
constexpr std::int64_t kSafeScaledLimit = 9007199254740991;

[[noreturn]] void fail(const char *message)
{
    throw StockSnapshotFormatError(message);
}

// The member's text, or nothing when it is absent or not text.
std::optional<QString> textMember(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A scaled quantity: integer text without leading zeros, within the safe limit.
std::int64_t scaledQuantity(const nlohmann::json &object)
{
    // The quantity must be JSON text: a JSON number is refused, and so are "007", "1.5" and "+3".
    static const QRegularExpression pattern(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
    const std::optional<QString> text = textMember(object, "quantity_scaled");
    if (!text || !pattern.match(*text).hasMatch())
        fail("Invalid scaled quantity");
    // Any 18-digit number fits a signed 64-bit integer, so longer text is not converted; ok then
    // stays false and the precision error is raised. The sign is not counted as a digit.
    const qsizetype digits = text->size() - (text->startsWith(QLatin1Char('-')) ? 1 : 0);
    bool ok = false;
    const qlonglong value = digits <= 18 ? text->toLongLong(&ok) : 0;
    if (!ok || value > kSafeScaledLimit || value < -kSafeScaledLimit)
        fail("Stock quantity exceeds safe local precision");
    return value;
}

} // namespace

StockSnapshotResponse StockSnapshotResponse::parse(const nlohmann::json &reply, const StockSnapshotRequest &request)
{
    static const QRegularExpression snapshotPattern(QStringLiteral("^[a-f0-9]{64}$"));
    if (!reply.is_object())
        fail("Mismatched inventory snapshot scope");
    const auto version = reply.find("protocol_version");
    const std::optional<QString> snapshotId = textMember(reply, "snapshot_id");
    // The version must be the JSON integer 1, not "1" or 1.0. For the text members, an absent one
    // compares unequal to the request's value and so counts as a mismatch.
    if (version == reply.end() || !version->is_number_integer() || *version != 1
        || textMember(reply, "business_id") != request.businessId
        || textMember(reply, "location_id") != request.locationId
        || textMember(reply, "request_nonce") != request.requestNonce || !snapshotId
        || !snapshotPattern.match(*snapshotId).hasMatch())
        fail("Mismatched inventory snapshot scope");
    const auto stocks = reply.find("stocks");
    const auto invoices = reply.find("invoices");
    if (stocks == reply.end() || !stocks->is_array() || invoices == reply.end() || !invoices->is_array())
        fail("Incomplete inventory snapshot");

    StockSnapshotResponse response;
    response.snapshotId = *snapshotId;
    for (const nlohmann::json &row : *stocks) {
        if (!row.is_object())
            fail("Invalid stock identity");
        const std::optional<QString> variationId = textMember(row, "variation_id");
        const std::optional<QString> productId = textMember(row, "product_id");
        if (!variationId || !productId)
            fail("Invalid stock identity");
        const QString *requested = StockSnapshotRequest::find(request.variations, *variationId);
        // Refuses a repeated variation, one that was not requested, and one listed under another
        // product.
        if (response.stocks.count(*variationId) || !requested || *requested != *productId)
            fail("Unexpected stock row");
        const std::int64_t scaled = scaledQuantity(row);
        const double quantity = double(scaled) / 10000.0;
        // The quantity is converted back to prove that the division lost nothing: "25000" becomes
        // 2.5 and must return as 25000 units.
        const std::optional<Money> back = backendDecimal4(quantity);
        if (!back || back->units() != Money::Rep(scaled))
            fail("Unsupported stock precision");
        response.stocks[*variationId] = quantity;
    }
    // The accepted rows are distinct and all requested, so a smaller count can only mean that some
    // are missing.
    if (response.stocks.size() < request.variations.size())
        fail("Missing stock rows");

    static const std::set<QString> statuses = {QStringLiteral("included"), QStringLiteral("absent"),
                                               QStringLiteral("conflict"), QStringLiteral("unknown")};
    for (const nlohmann::json &row : *invoices) {
        if (!row.is_object())
            fail("Invalid invoice confirmation");
        const std::optional<QString> invoice = textMember(row, "invoice_no");
        const std::optional<QString> status = textMember(row, "status");
        if (!invoice || !status)
            fail("Invalid invoice confirmation");
        const QString *fingerprint = StockSnapshotRequest::find(request.invoices, *invoice);
        // The reply must repeat the fingerprint that was sent, which ties the status to that proof
        // and not merely to the invoice number.
        if (response.invoices.count(*invoice) || !fingerprint || textMember(row, "fingerprint") != *fingerprint
            || !statuses.count(*status))
            fail("Mismatched invoice confirmation");
        response.invoices[*invoice] = *status;
        // The other statuses need no receipt and get no entry in stockEffects.
        if (*status != QLatin1String("included"))
            continue;
        const auto effects = row.find("stock_effects");
        if (effects == row.end() || !effects->is_array())
            fail("Missing atomic stock receipt");
        std::map<QString, std::int64_t> recorded;
        for (const nlohmann::json &effect : *effects) {
            if (!effect.is_object())
                fail("Invalid stock receipt");
            const std::optional<QString> variationId = textMember(effect, "variation_id");
            if (!variationId)
                fail("Invalid stock receipt");
            const QString *requested = StockSnapshotRequest::find(request.variations, *variationId);
            if (recorded.count(*variationId) || !requested || textMember(effect, "product_id") != *requested)
                fail("Unexpected stock receipt row");
            const std::int64_t scaled = scaledQuantity(effect);
            // A stock level may be zero or negative, but a receipt states an amount taken and must
            // be above zero; "15000" stands for 1.5 taken.
            if (scaled <= 0)
                fail("Invalid receipt quantity");
            recorded[*variationId] = scaled;
        }
        // An empty list of effects passes here; applyReconciliation refuses it, because it expects
        // one effect per held variation.
        response.stockEffects[*invoice] = std::move(recorded);
    }
    // As with the stock rows, distinct and requested invoices make a count enough to detect a
    // missing one.
    if (response.invoices.size() < request.invoices.size())
        fail("Missing invoice confirmations");
    return response;
}

} // namespace quillomar
