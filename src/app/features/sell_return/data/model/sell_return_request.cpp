#include "features/sell_return/data/model/sell_return_request.h"

#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"

#include "features/core/core.h"
#include "packages/pos_caching/record_fields.h"
#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillomar {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr const char *kReturn = "Return";

std::optional<QString> textOrEmpty(const json &map, const char *key)
{
    return fields::readText(map, key, fields::TextRule::StringOnly, kReturn);
}

std::optional<WholeOrReal<Money>> amountOrEmpty(const json &map, const char *key)
{
    const json *value = fields::presentMember(map, key, kReturn);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return WholeOrReal<Money>::ofWhole(fields::readWholeNumber(map, key, kReturn).value());
    if (value->is_number_float()) {
        if (const auto amount = storedMoney(*value))
            return WholeOrReal<Money>::ofReal(*amount);
        fields::fail(kReturn, key, "must be an amount");
    }
    fields::fail(kReturn, key, "must be a number");
}

std::optional<QString> textForm(const json &map, const char *key)
{
    return backendText(map, key);
}

// The whole number a back-end text spells, surrounding blanks ignored.
std::optional<std::int64_t> parseWhole(const std::optional<QString> &text)
{
    return text ? parseWholeNumber(text->trimmed()) : std::nullopt;
}

std::optional<double> parseFinite(const std::optional<QString> &text)
{
    const auto value = text ? parseReal(*text) : std::nullopt;
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Fields in number order; 1 and 2 required.
constexpr auto kLineFields = [](auto &m, auto &v) {
    v.integer(0, "sell_line_id", m.sellLineId);
    v.wholeOrReal(1, "quantity", m.quantity);
    // A unit price is kept as a real (read back from a whole one as well).
    v.realOrInteger(2, "unit_price_inc_tax", m.unitPriceIncTax);
    v.text(3, "product_id", m.productId);
    v.text(4, "variation_id", m.variationId);
};

// Fields in number order; 0 tells a return from a sale in the sales box; 7 required.
constexpr auto kReturnFields = [](auto &m, auto &v) {
    v.fixed(0, "sell_type", m.sellType);
    v.integer(1, "transaction_id", m.transactionId);
    v.text(2, "transaction_date", m.transactionDate);
    v.text(3, "invoice_no", m.invoiceNo);
    v.wholeOrReal(4, "discount_amount", m.discountAmount);
    v.text(5, "discount_type", m.discountType);
    v.records(6, "products", m.products);
    v.flag(7, "is_sync", m.isSync);
    v.wholeOrReal(8, "final_total", m.finalTotal);
    v.text(9, "customer_name", m.customerName);
    v.text(10, "location_id", m.locationId);
    v.text(11, "return_key", m.returnKey);
};

// The lines of a back-end return row ("return_lines": sale line id and quantity, and the
// product, variation and unit price given back when the back-end kept them); lines without
// those still wait for their product and price from the sale. None when the row has no such
// list or one of its lines is not a sale line with a quantity above 0.
std::optional<SellReturnRequest::Lines> linesAwaitingTheirSale(const json &row)
{
    const auto lines = row.find("return_lines");
    if (lines == row.end() || !lines->is_array() || lines->empty())
        return std::nullopt;
    SellReturnRequest::Lines out;
    for (const auto &line : *lines) {
        if (!line.is_object())
            return std::nullopt;
        auto returned = std::make_shared<SellReturnProductRequest>();
        returned->sellLineId = parseWhole(textForm(line, "sell_line_id"));
        const QString quantityText = textForm(line, "quantity").value_or(QString()).trimmed();
        if (const auto whole = parseWhole(quantityText))
            returned->quantity = *whole;
        else if (const auto real = parseFinite(quantityText))
            returned->quantity = *real;
        else
            return std::nullopt;
        if (!returned->sellLineId || !(returned->quantity.toDouble() > 0))
            return std::nullopt;
        // The item and the price the till gave it back at, when the back-end kept them: the
        // line is then whole as that till made it.
        const auto product = textForm(line, "product_id");
        const auto variation = textForm(line, "variation_id");
        const auto price = textForm(line, "unit_price_inc_tax");
        const auto unitPrice = price ? storedMoney(QStringView(*price)) : std::nullopt;
        if (product && variation && unitPrice) {
            returned->productId = product;
            returned->variationId = variation;
            returned->unitPriceIncTax = *unitPrice;
        }
        out.push_back(std::move(returned));
    }
    return out;
}

} // namespace

// ---- SellReturnProductRequest

std::shared_ptr<SellReturnProductRequest> SellReturnProductRequest::fromMap(const json &map)
{
    if (!map.is_object())
        throw std::invalid_argument("A returned line must be a JSON object");
    const QString quantityText = textForm(map, "quantity").value_or(QString());
    const auto priceText = textForm(map, "unit_price_inc_tax");

    auto line = std::make_shared<SellReturnProductRequest>();
    if (const auto whole = parseWhole(quantityText))
        line->quantity = *whole;
    else if (const auto real = parseFinite(quantityText))
        line->quantity = *real;
    else
        throw ReturnFormatError("Invalid return quantity or unit price.");
    const auto price = priceText ? storedMoney(QStringView(*priceText)) : std::nullopt;
    if (!price)
        throw ReturnFormatError("Invalid return quantity or unit price.");
    line->unitPriceIncTax = *price;
    line->variationId = textForm(map, "variation_id");
    line->productId = textForm(map, "product_id");
    line->sellLineId = parseWhole(textForm(map, "sell_line_id"));
    return line;
}

ojson SellReturnProductRequest::toJson() const
{
    ojson out = ojson::object();
    out["sell_line_id"] = wholeOrNull(sellLineId);
    out["quantity"] = fields::wholeOrRealJson(std::optional(quantity));
    // Always a real number on the wire, as it always was.
    out["unit_price_inc_tax"] = fields::moneyJson(unitPriceIncTax);
    out["product_id"] = textOrNull(productId);
    out["variation_id"] = textOrNull(variationId);
    return out;
}

bool SellReturnProductRequest::operator==(const SellReturnProductRequest &other) const
{
    return sellLineId == other.sellLineId && quantity == other.quantity
        && unitPriceIncTax == other.unitPriceIncTax && productId == other.productId
        && variationId == other.variationId;
}

void SellReturnProductRequestAdapter::writeRecord(BinaryWriter &writer,
                                                  const SellReturnProductRequest &record) const
{
    fields::writeStoredFields(writer, record, kLineFields);
}

std::shared_ptr<SellReturnProductRequest>
SellReturnProductRequestAdapter::readRecord(const FieldSet &stored) const
{
    return fields::readStoredFields<SellReturnProductRequest>(stored, kLineFields);
}

// ---- SellReturnRequest

SellReturnRequest::SellReturnRequest(std::optional<std::int64_t> transactionId,
                                     std::optional<QString> transactionDate,
                                     std::optional<QString> invoiceNo,
                                     std::optional<WholeOrReal<Money>> discountAmount,
                                     std::optional<QString> discountType,
                                     std::optional<Lines> products, bool isSync,
                                     std::optional<WholeOrReal<Money>> finalTotal,
                                     std::optional<QString> customerName,
                                     std::optional<QString> locationId,
                                     std::optional<QString> returnKey)
    : transactionId(transactionId), transactionDate(std::move(transactionDate)),
      invoiceNo(std::move(invoiceNo)), discountAmount(discountAmount),
      discountType(std::move(discountType)), products(std::move(products)), isSync(isSync),
      finalTotal(finalTotal), customerName(std::move(customerName)),
      locationId(std::move(locationId)), returnKey(std::move(returnKey))
{
}

std::shared_ptr<SellReturnRequest> SellReturnRequest::fromJson(const json &map)
{
    if (!map.is_object())
        throw std::invalid_argument("A return must be a JSON object");
    auto record = std::make_shared<SellReturnRequest>();
    record->locationId = textOrEmpty(map, "location_id");
    record->customerName = textOrEmpty(map, "customer_name");
    record->transactionDate = textOrEmpty(map, "transaction_date");
    record->invoiceNo = textOrEmpty(map, "invoice_no");
    record->discountType = textOrEmpty(map, "discount_type");
    record->finalTotal = amountOrEmpty(map, "final_total");
    record->discountAmount = amountOrEmpty(map, "discount_amount");
    record->transactionId = fields::readWholeNumber(map, "transaction_id", kReturn);
    record->returnKey = textForm(map, "return_key");
    const auto sync = map.find("is_sync");
    record->isSync = sync != map.end() && sync->is_boolean() && sync->get<bool>();
    if (const json *lines = fields::presentMember(map, "products", kReturn)) {
        if (!lines->is_array())
            throw std::invalid_argument("\"products\" must be a list");
        Lines out;
        out.reserve(lines->size());
        for (const auto &line : *lines)
            out.push_back(SellReturnProductRequest::fromMap(line));
        record->products = std::move(out);
    }
    return record;
}

std::shared_ptr<SellReturnRequest> SellReturnRequest::fromApi(const json &row)
{
    if (!row.is_object())
        throw std::invalid_argument("A return row must be a JSON object");
    const auto invoice = textForm(row, "invoice_no");
    if (!invoice || invoice->isEmpty())
        throw ReturnFormatError("A return invoice requires an identity.");
    auto record = std::make_shared<SellReturnRequest>();
    record->invoiceNo = invoice;
    record->locationId = textForm(row, "location_id");
    record->transactionDate = textForm(row, "transaction_date");
    // The back-end's decimal texts, kept as real amounts as they always were.
    if (const auto total = backendDecimal4(fields::memberOrNull(row, "final_total")))
        record->finalTotal = WholeOrReal<Money>::ofReal(*total);
    if (const auto discount = backendDecimal4(fields::memberOrNull(row, "discount_amount")))
        record->discountAmount = WholeOrReal<Money>::ofReal(*discount);
    record->customerName = textOrEmpty(row, "customer_name");
    record->discountType = textOrEmpty(row, "discount_type");
    record->transactionId = parseWhole(textForm(row, "return_parent_id"));
    record->isSync = true;
    // A return a till sent comes back with that till's identity of it ("RN-", the sale's
    // invoice number, "#" and its return key) and its lines (sale line and quantity): it keeps
    // that one number, and its lines wait for their product and price from the sale
    // (DownloadedReturns). Without them it reads as above: its own invoice number, no lines.
    if (const auto localId = textForm(row, "local_id"); localId && localId->startsWith(QLatin1String("RN-"))) {
        const QString rest = localId->mid(3);
        const qsizetype mark = rest.lastIndexOf(QLatin1Char('#'));
        SellReturnRequest own(*record);
        own.invoiceNo = mark < 0 ? rest : rest.left(mark);
        own.returnKey = mark < 0 ? std::nullopt : std::optional<QString>(rest.mid(mark + 1));
        if (!own.invoiceNo->isEmpty() && (!own.returnKey || !own.returnKey->isEmpty()) && own.modelId() == *localId) {
            record->invoiceNo = own.invoiceNo;
            record->returnKey = own.returnKey;
            record->products = linesAwaitingTheirSale(row);
        }
    }
    return record;
}

bool SellReturnRequest::awaitsLineDetails() const
{
    if (!products)
        return false;
    return std::any_of(products->begin(), products->end(),
                       [](const auto &line) { return line && line->sellLineId && !line->productId; });
}

ojson SellReturnRequest::toJson() const
{
    ojson out = ojson::object();
    out["is_sync"] = isSync;
    out["sell_type"] = sellType;
    out["transaction_id"] = wholeOrNull(transactionId);
    out["transaction_date"] = textOrNull(transactionDate);
    out["invoice_no"] = textOrNull(invoiceNo);
    out["discount_amount"] = fields::wholeOrRealJson(discountAmount);
    out["discount_type"] = textOrNull(discountType);
    if (products) {
        ojson lines = ojson::array();
        for (const auto &line : *products)
            lines.push_back(line ? line->toJson() : ojson());
        out["products"] = std::move(lines);
    } else {
        out["products"] = nullptr;
    }
    out["final_total"] = fields::wholeOrRealJson(finalTotal);
    out["location_id"] = textOrNull(locationId);
    out["customer_name"] = textOrNull(customerName);
    if (returnKey)
        out["return_key"] = returnKey->toStdString();
    return out;
}

QString SellReturnRequest::modelId() const
{
    QString id = QStringLiteral("RN-") + invoiceNo.value_or(QStringLiteral("null"));
    if (returnKey && !returnKey->isEmpty())
        id += QLatin1Char('#') + *returnKey;
    return id;
}

void SellReturnRequest::writeStored(BinaryWriter &writer, const SellReturnRequest &record)
{
    fields::writeStoredFields(writer, record, kReturnFields);
}

std::shared_ptr<SellReturnRequest> SellReturnRequest::readStored(const FieldSet &stored)
{
    return fields::readStoredFields<SellReturnRequest>(stored, kReturnFields);
}

bool SellReturnRequest::operator==(const SellReturnRequest &other) const
{
    if (products.has_value() != other.products.has_value())
        return false;
    if (products) {
        if (products->size() != other.products->size())
            return false;
        for (std::size_t i = 0; i < products->size(); ++i) {
            const auto &a = (*products)[i];
            const auto &b = (*other.products)[i];
            if (!a || !b ? a != b : !(*a == *b))
                return false;
        }
    }
    return transactionId == other.transactionId && transactionDate == other.transactionDate
        && invoiceNo == other.invoiceNo && discountAmount == other.discountAmount
        && discountType == other.discountType && isSync == other.isSync
        && finalTotal == other.finalTotal && customerName == other.customerName
        && locationId == other.locationId && returnKey == other.returnKey;
}

} // namespace quillomar
