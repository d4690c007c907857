/*
 * Decides whether a row kept by an earlier version can still be read, and words the reason when it
 * cannot. An upload is parsed, measured for depth, then checked for its id, the range of its ids
 * and the shape of its lists; a register comes parsed and is checked for depth and amounts. The
 * checks stop at the first failure and return its reason, and an empty result means the row
 * passed. Depth is measured before anything looks inside a parsed row, so whatever walks a passed
 * row meets bounded nesting. The stored file is not touched here; setting a row aside is the
 * caller's work.
 */
#include "backend/earlier_rows.h"

#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "backend/upload_store.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;

// A sale line's list of its chosen modifiers (their ids, prices, quantities or sets): texts.
bool isModifierList(const std::string &name, const Json &value)
{
    if (name != "modifier" && name != "modifier_price" && name != "modifier_quantity" && name != "modifier_set_id")
        return false;
    // An empty list passes, and so does one holding nulls.
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const Json &entry) { return !entry.is_structured(); });
}

// An amount kept as a number or as text, when it reads as one.
bool readableAmount(const Json &value)
{
    // Follows the limits of Exact::of: null, a flag or a figure beyond a trillion either way is no
    // amount.
    return Exact::of(value).has_value();
}

} // namespace

int depthOf(const Json &value, int limit)
{
    // A list or object counts one level and a plain value none: 5 gives 0, [] gives 1 and [[1]]
    // gives 2.
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied out, since the pop ends the life of the element at the back.
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (!at->is_structured())
            continue;
        deepest = std::max(deepest, depth);
        // One level too many settles the answer, so callers compare the result with the limit and
        // must not take it as the full depth.
        if (deepest > limit)
            return deepest;
        for (const auto &child : *at)
            pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

std::optional<std::string> unreadableUpload(const BackendStore::Upload &upload, Json &row)
{
    // Callers cast the kind to the enum later. A kind added after `product` is refused here until
    // this bound moves.
    if (upload.kind < 0 || upload.kind > int(UploadStore::Kind::product))
        return "an unknown kind of record";
    // Parsed without recursion, at any depth, and its depth then counted.
    row = Json::parse(upload.json, nullptr, false);
    if (!row.is_discarded() && depthOf(row, kMaxNesting) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    if (row.is_discarded() || !row.is_object())
        return "not a JSON object";
    if (!row.contains("id") || !row["id"].is_number_integer())
        return "no whole-number id";
    // Ids an earlier version took from devices may lie past any the back-end gives: readers
    // hold ids as doubles, exact only up to the largest id given.
    const auto idOutOfRange = [](const Json &object) -> std::optional<std::string> {
        for (const auto &[key, value] : object.items()) {
            // A device's own "local_id" is a text of its own, whatever it looks like.
            if (key == "local_id" || (key != "id" && !(key.size() > 3 && key.compare(key.size() - 3, 3, "_id") == 0)))
                continue;
            // Stays empty for anything but a whole number. An integer too long for 64 bits is
            // parsed as a float, which the float branch catches.
            std::optional<std::int64_t> whole;
            // Compared unsigned first: 18446744073709551615 read as a signed integer would become
            // -1 and pass the range check below.
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(UploadStore::kLargestId))
                return key + " is past the largest id";
            if (value.is_number_integer())
                whole = value.get<std::int64_t>();
            else if (value.is_string()) {
                bool ok = false;
                // An id may be kept as text: " 42 " is checked as 42, while "A-17" does not
                // convert and passes.
                const qlonglong number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
                if (ok)
                    whole = number;
            } else if (value.is_number_float() && std::fabs(value.get<double>()) > double(UploadStore::kLargestId))
                return key + " is past the largest id";
            if (whole && (*whole > UploadStore::kLargestId || *whole < -UploadStore::kLargestId))
                return key + " is past the largest id";
        }
        return std::nullopt;
    };
    if (auto reason = idOutOfRange(row))
        return reason;
    // The same check one level down, with the list named in the reason, as in
    // "sell_lines.product_id is past the largest id".
    for (const char *key : {"sell_lines", "payment_lines", "return_lines"}) {
        const auto lines = row.find(key);
        if (lines != row.end() && lines->is_array())
            for (const auto &line : *lines)
                if (line.is_object())
                    if (auto reason = idOutOfRange(line))
                        return std::string(key) + "." + *reason;
    }
    for (const auto &[key, value] : row.items()) {
        if (!value.is_structured())
            continue;
        // The lists of lines and payments hold flat rows; a product's variation groups are
        // served as they came.
        const bool lines = key == "sell_lines" || key == "payment_lines" || key == "return_lines" || key == "payment";
        if (!lines && key != "product_variations")
            return key + " is not a text, a number or a flag";
        if (!value.is_array())
            return key + " is not a list";
        for (const auto &element : value) {
            if (!element.is_object())
                return key + " holds a row that is not an object";
            // What a product's variation group holds is bounded by the depth check alone.
            if (lines)
                for (const auto &[name, member] : element.items())
                    if (member.is_structured() && !(key == "sell_lines" && isModifierList(name, member)))
                        return key + "." + name + " is not a text, a number or a flag";
        }
    }
    return std::nullopt;
}

std::optional<std::string> unreadableRegister(const Json &row)
{
    if (!row.is_object())
        return "not an object";
    if (depthOf(row, kMaxNesting) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    const auto cash = row.find("expected_cash");
    // A missing figure passes but null does not, unlike a transaction's amount below, where null
    // passes too.
    if (cash != row.end() && !readableAmount(*cash))
        return "the expected cash is not an amount";
    const auto transactions = row.find("transactions");
    if (transactions == row.end())
        return std::nullopt;
    if (!transactions->is_array())
        return "the transactions are not a list";
    for (const auto &transaction : *transactions) {
        if (!transaction.is_object())
            return "a transaction is not an object";
        const auto amount = transaction.find("amount");
        if (amount != transaction.end() && !amount->is_null() && !readableAmount(*amount))
            return "a transaction amount is not an amount";
    }
    return std::nullopt;
}

void logSetAside(const char *source, const std::string &reason)
{
    // The reason can carry key names from the stored row, so it is passed as an argument and never
    // as the format.
    qWarning("quillomar-backend: a stored %s row was set aside (%s)", source, reason.c_str());
}

} // namespace quillomar::backend
