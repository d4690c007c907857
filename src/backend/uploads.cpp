#include "local_backend.h"

#include "local_backend_shared.h"
#include "request_shapes.h"
#include "sample_business.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillomar::backend {

namespace {

// A sale line's list of its chosen modifiers (their ids, prices, quantities or sets): texts.
bool isModifierList(const std::string &name, const Json &value)
{
    if (name != "modifier" && name != "modifier_price" && name != "modifier_quantity" && name != "modifier_set_id")
        return false;
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const Json &entry) { return !entry.is_structured(); });
}

// Why a stored upload row cannot be served (devices read every row of their download, so one
// they cannot read stops them), or nothing when it reads. Rows stored by earlier versions were
// kept as sent.
std::optional<std::string> unreadableUpload(const BackendStore::Upload &upload, Json &row)
{
    if (upload.kind < 0 || upload.kind > int(UploadStore::Kind::product))
        return "an unknown kind of record";
    if (nestingDepth(QByteArray::fromStdString(upload.json)) > kMaxNesting)
        return "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    row = Json::parse(upload.json, nullptr, false);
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
            std::optional<std::int64_t> whole;
            if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(UploadStore::kLargestId))
                return key + " is past the largest id";
            if (value.is_number_integer())
                whole = value.get<std::int64_t>();
            else if (value.is_string()) {
                bool ok = false;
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
            if (lines)
                for (const auto &[name, member] : element.items())
                    if (member.is_structured() && !(key == "sell_lines" && isModifierList(name, member)))
                        return key + "." + name + " is not a text, a number or a flag";
        }
    }
    return std::nullopt;
}

} // namespace

void LocalBackend::restoreUploads(Tenant &tenant)
{
    std::vector<std::pair<BackendStore::Upload, std::string>> unreadable;
    for (const auto &upload : store_.uploads(tenant.business)) {
        Json row;
        if (auto reason = unreadableUpload(upload, row)) {
            unreadable.emplace_back(upload, std::move(*reason));
            continue;
        }
        const QString localId = QString::fromStdString(upload.localId);
        tenant.sync->restore(UploadStore::Kind(upload.kind),
                             UploadStore::Stored{upload.id, localId, std::move(row), upload.deliveries});
    }
    if (!unreadable.empty()) {
        store_.transaction([&] {
            for (const auto &[upload, reason] : unreadable) {
                store_.setAside(tenant.business, "uploads:" + std::to_string(upload.kind) + ":" + upload.localId,
                                upload.json, reason);
                store_.removeUpload(tenant.business, upload.kind, upload.localId);
            }
        });
        for (const auto &[upload, reason] : unreadable)
            logSetAside("upload", reason);
    }
}

void LocalBackend::storeUploads(Tenant &tenant)
{
    // Only the records the request stored or changed: the cost of a request does not grow with
    // the business's history. Should the write fail, the business is read again from the file
    // (see forward), so that memory never holds a change the file does not.
    nextUploadId_ = std::max(nextUploadId_, tenant.sync->nextId());
    store_.transaction([&] {
        for (const auto &[kind, position] : tenant.sync->takeChanged()) {
            const auto &record = tenant.sync->records(kind)[position];
            store_.putUpload(tenant.business, {int(kind), record.localId.toStdString(), record.id, record.deliveries,
                                               record.row.dump()});
        }
        store_.setSetting("next_id", std::to_string(nextUploadId_));
    });
}

void LocalBackend::primeStock(Tenant &tenant, const Request &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("variations") || !body["variations"].is_array())
        return;
    // What the stored sales took of each variation, less what came back.
    std::map<std::string, std::int64_t> sold;
    // Each transaction once: a suspended sale and the sale that completed it take the stock once.
    for (const auto *sale : tenant.sync->current(UploadStore::Kind::sale)) {
        const auto lines = sale->row.find("sell_lines");
        if (lines == sale->row.end() || !lines->is_array())
            continue;
        for (const auto &line : *lines) {
            const auto number = [&line](const char *key) {
                const auto found = line.find(key);
                if (found == line.end())
                    return 0.0;
                if (found->is_number())
                    return found->get<double>();
                return found->is_string() ? QString::fromStdString(found->get<std::string>()).toDouble() : 0.0;
            };
            const auto variation = line.find("variation_id");
            if (variation == line.end() || variation->is_null())
                continue;
            const std::string id = variation->is_string() ? variation->get<std::string>() : variation->dump();
            // Quantities are bounded when they arrive; the sum still stops at the ends of the
            // range rather than wrapping.
            const double quantity = number("quantity") - number("quantity_returned");
            const std::int64_t scaled = std::isfinite(quantity) ? std::llround(std::clamp(quantity, -kLargestAmount,
                                                                                          kLargestAmount) * 10000)
                                                                : 0;
            std::int64_t &total = sold[id];
            if (__builtin_add_overflow(total, scaled, &total))
                total = scaled > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
        }
    }
    const std::int64_t products = productCount(tenant.business);
    for (const auto &requested : body["variations"]) {
        if (!requested.is_object() || !requested.contains("variation_id"))
            continue;
        const Json &id = requested["variation_id"];
        const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
        bool ok = false;
        const qlonglong variationId = QString::fromStdString(text).toLongLong(&ok);
        const auto opening = ok ? SampleBusiness::openingStock(variationId, products) : std::nullopt;
        if (!opening)
            continue;
        const auto taken = sold.find(text);
        std::int64_t stock = 0;
        if (__builtin_sub_overflow(*opening, taken == sold.end() ? 0 : taken->second, &stock))
            stock = taken->second > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        tenant.sync->setStock(QString::fromStdString(text), stock);
    }
}

} // namespace quillomar::backend
