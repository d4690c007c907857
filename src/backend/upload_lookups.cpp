// The upload store's reads: the look-up of a sale by its invoice number, with its returns, and
// the inventory snapshot.

#include "backend/upload_endpoints.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <QCryptographicHash>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

namespace quillomar::backend {

using namespace upload_rows;

// Puts the matching sales in one flat list, each followed directly by the returns stored against
// its id. A number with no sale under it gets a 200 with an empty list, not an error.
UploadEndpoints::Answer UploadEndpoints::handleLookup(const Request &request)
{
    // An invoice number may hold characters that a path carries percent-encoded: INV%2F7 is looked
    // up as INV/7.
    const QString invoice = QUrl::fromPercentEncoding(request.path.mid(kLookupPrefix.size()).toUtf8());
    Json rows = Json::array();
    for (const Stored &sale : records_.sales().withInvoice(invoice)) {
        rows.push_back(sale.row);
        for (const Stored &back : records_.returns().returning(sale.id))
            rows.push_back(back.row);
    }
    return {200, Json{{"data", std::move(rows)}}};
}

// Answers for the variations and invoices the request names: stock comes from snapshotStock,
// invoices from the stored sales. Nothing is written.
UploadEndpoints::Answer UploadEndpoints::handleSnapshot(const Request &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return {422, Json{{"message", "The given data was invalid."}}};
    // Must be filled before the invoices are read, since their stock effects cover only the
    // variations named here. A variation named twice gets two stock rows, and its last product id
    // is the one kept.
    std::map<QString, QString> productOf;
    Json stocks = Json::array();
    for (const auto &variation : member(body, "variations")) {
        const QString variationId = textOf(member(variation, "variation_id"));
        const QString productId = textOf(member(variation, "product_id"));
        productOf[variationId] = productId;
        const auto stock = snapshotStock.find(variationId);
        // A variation without a stock entry is reported as 0. Quantities go out as text, so that a
        // reader holding JSON numbers as doubles cannot round them.
        stocks.push_back({{"variation_id", variationId.toStdString()},
                          {"product_id", productId.toStdString()},
                          {"quantity_scaled", std::to_string(stock == snapshotStock.end() ? 0 : stock->second)}});
    }
    Json invoices = Json::array();
    for (const auto &invoice : member(body, "invoices")) {
        const QString invoiceNo = textOf(member(invoice, "invoice_no"));
        // The last sale stored under the number.
        const std::vector<Stored> withNumber = records_.sales().withInvoice(invoiceNo);
        // Points into withNumber, which has to outlive it.
        const Stored *sale = withNumber.empty() ? nullptr : &withNumber.back();
        // The fingerprint is handed back as it was sent, not compared with the stored sale.
        Json row{{"invoice_no", invoiceNo.toStdString()},
                 {"status", sale ? "included" : "absent"},
                 {"fingerprint", member(invoice, "fingerprint")}};
        if (sale) {
            // Lines of one variation add up: quantities 1.5 and 2 give 15000 + 20000 = 35000.
            std::map<QString, pricing::Units> effects;
            for (const auto &line : sale->row["sell_lines"]) {
                const QString variationId = textOf(line["variation_id"]);
                if (!productOf.count(variationId))
                    continue;
                // Counted exactly in ten-thousandths; quantities are bounded when they arrive.
                effects[variationId] += Exact::orZero(line["quantity"]).units4();
            }
            Json effectRows = Json::array();
            for (const auto &[variationId, scaled] : effects) {
                // Totals of 0 or less are left out, so only the upper end needs a cap before the
                // cast to 64 bits.
                if (scaled > 0)
                    effectRows.push_back({{"variation_id", variationId.toStdString()},
                                          {"product_id", productOf[variationId].toStdString()},
                                          {"quantity_scaled", std::to_string(std::int64_t(std::min<pricing::Units>(
                                                                  scaled, std::numeric_limits<std::int64_t>::max())))}});
            }
            row["stock_effects"] = std::move(effectRows);
        }
        invoices.push_back(std::move(row));
    }
    const QByteArray nonce = QByteArray::fromStdString(textOf(member(body, "request_nonce")).toStdString());
    Json reply = Json::object();
    reply["protocol_version"] = 1;
    reply["business_id"] = businessId.toStdString();
    reply["location_id"] = member(body, "location_id");
    reply["request_nonce"] = member(body, "request_nonce");
    // Derived from the nonce alone: the same nonce gives the same id, whatever the stock is.
    reply["snapshot_id"] = QCryptographicHash::hash(nonce, QCryptographicHash::Sha256).toHex().toStdString();
    reply["stocks"] = std::move(stocks);
    reply["invoices"] = std::move(invoices);
    return {200, std::move(reply)};
}

} // namespace quillomar::backend
