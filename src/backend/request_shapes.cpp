#include "request_shapes.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "backend/sale_figures.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;

// ---- Shapes --------------------------------------------------------------------------------

// The kind of value a member holds. Null is accepted wherever the client may leave a value out.
enum class Kind {
    // Any value (its nesting is bounded by the body's).
    anything,
    // Text, a number or a flag: never a list or an object.
    scalar,
    text,
    // An amount or a quantity: a number, or text that reads as one; finite and within
    // kLargestAmount. Blank text stands for no value.
    number,
    // A whole number of at most kLargestWhole (either sign), or text that reads as one: every
    // id and count stays exact where it is read as a double.
    whole,
    object,
    list,
};

struct Shape;
using ShapePtr = std::shared_ptr<const Shape>;

struct Shape {
    Kind kind = Kind::anything;
    bool nullable = true;
    // Objects: the members with a shape of their own; every other member must be a scalar
    // unless `othersAnything` is set.
    std::vector<std::pair<std::string, ShapePtr>> members;
    bool othersAnything = false;
    // Lists: the shape of each element.
    ShapePtr element;
};

ShapePtr of(Kind kind)
{
    auto shape = std::make_shared<Shape>();
    shape->kind = kind;
    return shape;
}

ShapePtr object(std::vector<std::pair<std::string, ShapePtr>> members, bool othersAnything = false)
{
    auto shape = std::make_shared<Shape>();
    shape->kind = Kind::object;
    shape->members = std::move(members);
    shape->othersAnything = othersAnything;
    return shape;
}

ShapePtr listOf(ShapePtr element)
{
    auto shape = std::make_shared<Shape>();
    shape->kind = Kind::list;
    shape->element = std::move(element);
    return shape;
}

ShapePtr required(ShapePtr shape)
{
    auto copy = std::make_shared<Shape>(*shape);
    copy->nullable = false;
    return copy;
}

const ShapePtr kAnything = of(Kind::anything);
const ShapePtr kScalar = of(Kind::scalar);
const ShapePtr kText = of(Kind::text);
const ShapePtr kNumber = of(Kind::number);
const ShapePtr kWhole = of(Kind::whole);

// One payment of a sale or an expense.
ShapePtr paymentShape()
{
    return object({{"amount", kNumber}, {"method", kScalar}, {"account_id", kScalar}});
}

ShapePtr saleShape()
{
    const ShapePtr line = object({{"product_id", kScalar},
                                  {"variation_id", kWhole},
                                  {"quantity", kNumber},
                                  {"unit_price", kNumber},
                                  {"unit_price_inc_tax", kNumber},
                                  {"discount_amount", kNumber},
                                  {"discount_type", kText},
                                  {"sell_line_id", kWhole},
                                  {"tax_rate_id", kWhole},
                                  {"sub_unit_id", kWhole},
                                  {"note", kText},
                                  {"modifier", listOf(kScalar)},
                                  {"modifier_price", listOf(kNumber)},
                                  {"modifier_quantity", listOf(kNumber)},
                                  {"modifier_set_id", listOf(kScalar)}});
    return required(object({{"location_id", kScalar},
                            {"contact_id", kScalar},
                            {"products", listOf(required(line))},
                            {"payments", listOf(required(paymentShape()))},
                            {"final_total", kNumber},
                            {"transaction_date", kText},
                            {"invoice_no", kScalar},
                            {"local_id", kScalar},
                            {"status", kText},
                            {"transaction_id", kWhole},
                            {"discount_amount", kNumber},
                            {"discount_type", kText},
                            {"shipping_charges", kNumber},
                            {"packing_charge", kNumber},
                            {"round_off_amount", kNumber},
                            {"change_return", kNumber},
                            {"rp_redeemed", kNumber},
                            {"rp_redeemed_amount", kNumber}}));
}

ShapePtr expenseShape()
{
    return required(object({{"local_id", kScalar},
                            {"location_id", kScalar},
                            {"final_total", kNumber},
                            {"transaction_date", kText},
                            {"payment", listOf(required(paymentShape()))},
                            {"expense_category_id", kWhole}}));
}

ShapePtr productShape()
{
    // The rows of a product's variation groups are served back to devices in the variation
    // list; the members read from them hold what the list's readers expect.
    const ShapePtr row = object({{"id", kWhole},
                                 {"local_id", kScalar},
                                 {"name", kScalar},
                                 {"sub_sku", kScalar},
                                 {"product_variation_id", kScalar},
                                 {"default_purchase_price", kNumber},
                                 {"dpp_inc_tax", kNumber},
                                 {"profit_percent", kNumber},
                                 {"default_sell_price", kNumber},
                                 {"sell_price_inc_tax", kNumber}},
                                true);
    const ShapePtr group = object({{"id", kScalar}, {"local_id", kScalar}, {"name", kScalar},
                                   {"variations", listOf(required(row))}},
                                  true);
    return required(object({{"local_id", kScalar},
                            {"id", kScalar},
                            {"name", kScalar},
                            {"single_dpp", kNumber},
                            {"single_dpp_inc_tax", kNumber},
                            {"profit_percent", kNumber},
                            {"single_dsp", kNumber},
                            {"single_dsp_inc_tax", kNumber},
                            {"modifier_sets", listOf(kAnything)},
                            {"product_variations", listOf(required(group))},
                            {"brand", object({}, true)},
                            {"unit", object({}, true)},
                            {"category", object({}, true)},
                            {"product_tax", object({}, true)},
                            {"product_locations", listOf(kAnything)}}));
}

// The batch as a whole: its lists are lists, and a list of sales holds objects with a list of
// sales. Each record in them is checked on its own (refusedBatchRecord).
ShapePtr batchShape()
{
    return required(object({{"sell_requests", listOf(required(object({{"sells", listOf(kAnything)}})))},
                            {"sell_return_requests", listOf(kAnything)},
                            {"expense_requests", listOf(kAnything)},
                            {"add_customer_requests", listOf(kAnything)},
                            {"product_requests", listOf(kAnything)}}));
}

// A customer travels as a flat record.
ShapePtr customerShape()
{
    return required(object({{"id", kScalar}}));
}

ShapePtr returnShape()
{
    const ShapePtr line = object({{"sell_line_id", kWhole},
                                  {"quantity", kNumber},
                                  {"unit_price_inc_tax", kNumber},
                                  {"product_id", kScalar},
                                  {"variation_id", kScalar}});
    return required(object({{"local_id", kScalar},
                            {"transaction_id", kWhole},
                            {"transaction_date", kText},
                            {"invoice_no", kScalar},
                            {"discount_amount", kNumber},
                            {"discount_type", kText},
                            // A missing line (null) is the handler's to refuse, as a return that
                            // names no line of the sale.
                            {"products", listOf(line)},
                            {"final_total", kNumber},
                            {"location_id", kScalar}}));
}

ShapePtr snapshotShape()
{
    return required(object({{"variations", listOf(required(object({{"variation_id", kScalar}})))},
                            {"invoices", listOf(required(object({{"invoice_no", kScalar}})))}}));
}

ShapePtr openRegisterShape()
{
    const ShapePtr transaction = object({{"amount", kNumber}});
    return required(object({{"local_id", kScalar},
                            {"location_id", kScalar},
                            {"created_at", kText},
                            {"cash_register_transactions", listOf(required(transaction))}}));
}

ShapePtr closeRegisterShape()
{
    return required(object({{"closed_at", kText},
                            {"closing_amount", kNumber},
                            {"total_card_slips", kWhole},
                            {"total_cheques", kWhole}}));
}

// A flat object of scalars (the attendance records).
ShapePtr flatShape()
{
    return required(object({}));
}

// An object whose members the handler checks itself (sign-in, sign-up, a contact's changes).
ShapePtr anyObjectShape()
{
    return required(object({}, true));
}

// ---- Checking ------------------------------------------------------------------------------

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::anything: return "a value";
    case Kind::scalar: return "a text, a number or a flag";
    case Kind::text: return "a text";
    case Kind::number: return "a number";
    case Kind::whole: return "a whole number";
    case Kind::object: return "an object";
    case Kind::list: return "a list";
    }
    return "a value";
}

constexpr std::int64_t kLargestWhole = (std::int64_t(1) << 53) - 1;

bool isWhole(const Json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(kLargestWhole);
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        return number >= -kLargestWhole && number <= kLargestWhole;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= double(kLargestWhole);
    }
    if (!value.is_string())
        return false;
    bool ok = false;
    const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
    return ok && number >= -kLargestWhole && number <= kLargestWhole;
}

// Whether the quantities of the lines of `lines` (as magnitudes), added up exactly, come to
// more than kLargestAmount.
bool tooMany(const Json &lines)
{
    static const Exact largest = Exact::ofUnits4(pricing::kLargestSaleAmount);
    Exact total;
    if (!lines.is_array())
        return false;
    for (const auto &line : lines) {
        const Exact quantity = Exact::orZero(member(line, "quantity"));
        total += quantity < Exact() ? -quantity : quantity;
    }
    return total > largest;
}

// Why a sale's money cannot be held, or nothing: each line's quantity times its prices and the
// lines together within what a sale may carry (pricing::carryLine), and its payments together
// too, so that no product of the back-end's arithmetic over the sale can overflow.
std::optional<std::string> refusedSaleAmounts(const Json &sale)
{
    const auto field = [](const Json &object, const char *key) -> const Json & {
        static const Json none;
        const auto found = object.is_object() ? object.find(key) : object.end();
        return object.is_object() && found != object.end() ? *found : none;
    };
    const auto units = [](const Json &value) { return Exact::of(value).value_or(Exact()).units4(); };
    pricing::Units carried = 0;
    const Json &lines = field(sale, "products");
    for (const auto &line : lines.is_array() ? lines : Json::array()) {
        const Json &unitPrice = field(line, "unit_price");
        const Json &incTax = field(line, "unit_price_inc_tax");
        const auto sum = pricing::carryLine(carried, units(field(line, "quantity")), units(unitPrice),
                                            units(incTax.is_null() ? unitPrice : incTax));
        if (!sum)
            return "The quantities times the prices of a sale come to more than a sale can carry.";
        carried = *sum;
        // Each modifier chosen on the line: its quantity times its price.
        const Json &ids = field(line, "modifier");
        const Json &prices = field(line, "modifier_price");
        const Json &quantities = field(line, "modifier_quantity");
        for (std::size_t i = 0; ids.is_array() && i < ids.size(); ++i) {
            const auto entry = [i](const Json &list) -> const Json & {
                static const Json none;
                return list.is_array() && i < list.size() ? list[i] : none;
            };
            const pricing::Units price = units(entry(prices));
            const auto withModifier = pricing::carryLine(carried, units(entry(quantities)), price, price);
            if (!withModifier)
                return "The quantities times the prices of a sale come to more than a sale can carry.";
            carried = *withModifier;
        }
    }
    pricing::Units paid = 0;
    const Json &payments = field(sale, "payments");
    for (const auto &payment : payments.is_array() ? payments : Json::array()) {
        const pricing::Units amount = units(field(payment, "amount"));
        paid += amount < 0 ? -amount : amount;
        if (paid > pricing::kLargestSaleAmount)
            return "The payments of a sale come to more than a sale can carry.";
    }
    return std::nullopt;
}

// What a body of the right shape still lacks or cannot hold: a return whose quantities add up
// past kLargestAmount (stock is counted in ten-thousandths in 64-bit whole numbers), a register
// opened at no branch or closed without the amount counted.
std::optional<std::string> refusedContent(const QByteArray &method, const QString &path, const Json &body)
{
    const auto blank = [&body](const char *key) {
        const auto found = body.find(key);
        if (found == body.end() || found->is_null())
            return true;
        return found->is_string() && QString::fromStdString(found->get<std::string>()).trimmed().isEmpty();
    };
    if (method == "POST" && path == QLatin1String("connector/api/sell-return")) {
        if (body.contains("products") && tooMany(body["products"]))
            return "The quantities of the return add up to more than can be held.";
    } else if (method == "POST" && path == QLatin1String("connector/api/inventory-snapshot")) {
        // A till asks about the variations it holds stock for at one branch and the invoices it
        // can prove, a bounded number of each; a longer list is no till's.
        const auto count = [&body](const char *key) {
            const auto found = body.find(key);
            return found != body.end() && found->is_array() ? found->size() : std::size_t(0);
        };
        if (count("variations") > kMaxSnapshotVariations)
            return "A snapshot names at most " + std::to_string(kMaxSnapshotVariations) + " variations.";
        if (count("invoices") > kMaxSnapshotInvoices)
            return "A snapshot names at most " + std::to_string(kMaxSnapshotInvoices) + " invoices.";
    } else if (method == "POST" && path == QLatin1String("connector/api/cash-register")) {
        if (blank("location_id"))
            return "The location_id field is required.";
    } else if (method == "PUT" && path.startsWith(QLatin1String("connector/api/cash-register/"))) {
        if (blank("closing_amount"))
            return "The closing_amount field is required.";
    }
    return std::nullopt;
}

std::optional<std::string> check(const Json &value, const Shape &shape, const std::string &where)
{
    const auto wrong = [&](const char *what) { return where + " must be " + what + "."; };
    if (value.is_null())
        return shape.nullable ? std::nullopt : std::optional<std::string>(wrong(kindName(shape.kind)));
    switch (shape.kind) {
    case Kind::anything:
        return std::nullopt;
    case Kind::scalar:
        return value.is_structured() ? std::optional<std::string>(wrong(kindName(shape.kind))) : std::nullopt;
    case Kind::text:
        return value.is_string() ? std::nullopt : std::optional<std::string>(wrong(kindName(shape.kind)));
    case Kind::number: {
        if (!value.is_number() && !value.is_string())
            return wrong(kindName(shape.kind));
        if (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty())
            return std::nullopt;
        const auto number = numberOf(value);
        if (!number || !std::isfinite(*number))
            return wrong("a finite number");
        if (std::fabs(*number) > kLargestAmount)
            return where + " is out of range.";
        return std::nullopt;
    }
    case Kind::whole:
        return isWhole(value) ? std::nullopt : std::optional<std::string>(wrong(kindName(shape.kind)));
    case Kind::object: {
        if (!value.is_object())
            return wrong(kindName(shape.kind));
        for (const auto &[key, member] : value.items()) {
            const std::string path = where.empty() ? key : where + "." + key;
            const Shape *own = nullptr;
            for (const auto &[name, memberShape] : shape.members)
                if (name == key)
                    own = memberShape.get();
            if (own) {
                if (auto refused = check(member, *own, path))
                    return refused;
            } else if (!shape.othersAnything && member.is_structured()) {
                return path + " must be a text, a number or a flag.";
            }
        }
        return std::nullopt;
    }
    case Kind::list: {
        if (!value.is_array())
            return wrong(kindName(shape.kind));
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto refused = check(value[i], *shape.element, where + "[" + std::to_string(i) + "]"))
                return refused;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// The shape of the body of a request that changes what the back-end holds, by method and path
// (without the base address); nothing for paths without a body of their own.
ShapePtr shapeOf(const QByteArray &method, const QString &path)
{
    static const ShapePtr batch = batchShape();
    static const ShapePtr sellReturn = returnShape();
    static const ShapePtr snapshot = snapshotShape();
    static const ShapePtr openRegister = openRegisterShape();
    static const ShapePtr closeRegister = closeRegisterShape();
    static const ShapePtr flat = flatShape();
    static const ShapePtr anyObject = anyObjectShape();
    const auto is = [&path](const char *name) { return path == QLatin1String(name); };
    if (method == "POST") {
        if (is("connector/api/sync-manger"))
            return batch;
        if (is("connector/api/sell-return"))
            return sellReturn;
        if (is("connector/api/inventory-snapshot"))
            return snapshot;
        if (is("connector/api/cash-register"))
            return openRegister;
        if (is("connector/api/attendance/clock-in") || is("connector/api/attendance/clock-out"))
            return flat;
        if (is("connector/api/pos/login") || is("connector/api/pos/register") || is("connector/api/pos/demo"))
            return anyObject;
    } else if (method == "PUT") {
        if (path.startsWith(QLatin1String("connector/api/cash-register/")))
            return closeRegister;
        if (path.startsWith(QLatin1String("connector/api/contactapi/")))
            return anyObject;
    } else if (method == "DELETE" && is("connector/api/pos/account")) {
        return anyObject;
    }
    return nullptr;
}

} // namespace

int nestingDepth(const QByteArray &text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return limit + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

qint64 bodyLimit(const QByteArray &method, const QString &path)
{
    constexpr qint64 kMiB = 1024 * 1024;
    if (method == "POST" && path == QLatin1String("connector/api/sync-manger"))
        return 64 * kMiB; // every sale, expense, customer and product a till holds unsent
    return kMiB;
}

std::optional<std::string> refusedBody(const QByteArray &method, const QString &path, const QByteArray &body)
{
    if (method == "GET" || method == "HEAD")
        return std::nullopt;
    if (nestingDepth(body) > kMaxNesting)
        return "The body is nested deeper than " + std::to_string(kMaxNesting) + " levels.";
    const ShapePtr shape = shapeOf(method, path);
    if (!shape)
        return std::nullopt;
    const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return "The body must be a JSON object.";
    if (!parsed.is_object())
        return "The body must be a JSON object.";
    if (auto refused = check(parsed, *shape, std::string()))
        return "The given data was invalid: " + *refused;
    return refusedContent(method, path, parsed);
}

std::optional<std::string> refusedBatchRecord(UploadStore::Kind kind, const nlohmann::ordered_json &element,
                                              int places)
{
    static const ShapePtr sale = saleShape();
    static const ShapePtr expense = expenseShape();
    static const ShapePtr customer = customerShape();
    static const ShapePtr product = productShape();
    using Kind = UploadStore::Kind;
    const auto [shape, name] = [&]() -> std::pair<const Shape *, const char *> {
        switch (kind) {
        case Kind::sale: return {sale.get(), "sale"};
        case Kind::expense: return {expense.get(), "expense"};
        case Kind::customer: return {customer.get(), "customer"};
        case Kind::product: return {product.get(), "product"};
        case Kind::saleReturn: break;
        }
        return {nullptr, ""};
    }();
    if (!shape)
        return std::nullopt;
    if (auto refused = check(element, *shape, name))
        return "The given data was invalid: " + *refused;
    if (kind == Kind::expense)
        return refusedExpenseFigures(element, places);
    if (kind != Kind::sale)
        return std::nullopt;
    if (tooMany(member(element, "products")))
        return "The quantities of a sale add up to more than can be held.";
    if (auto refused = refusedSaleAmounts(element))
        return refused;
    return refusedSaleFigures(element, places);
}

} // namespace quillomar::backend
