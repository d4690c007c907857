#include "stock_taken.h"

#include "json_values.h"
#include "upload_rows.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace quillomar::backend {

namespace {

using Json = nlohmann::ordered_json;
using Stored = UploadRecords::Stored;


// A row's text read where it is, without building it: whether it is exactly what this
// back-end writes (so that reading it whole and writing it again would give the same text),
// and where the members that carry the stock are. Anything else is left to a full reading.
class RowText {
public:
    struct Detail {
        std::string_view location; // the member's text as written
        bool locationIsText = false;
        std::string_view quantity; // the text's content, without its quotes
        std::size_t quantityAt = 0; // where the quoted text starts
        bool seen = false;          // both members there, the quantity a text
    };

    explicit RowText(std::string_view text)
        : s_(text)
    {
    }

    // Reads the whole row; false when it is not in the written form, or not a row of the list.
    bool read()
    {
        if (!object(0, Place::row) || at_ != s_.size())
            return false;
        return variationId_.has_value() && detailsFound_;
    }

    std::int64_t variationId() const { return *variationId_; }
    const std::vector<Detail> &details() const { return details_; }
    // The variation id when the row begins with it, as every row written here does.
    static std::optional<std::int64_t> leadingVariationId(std::string_view text)
    {
        static constexpr std::string_view lead = "{\"variation_id\":";
        if (text.substr(0, lead.size()) != lead)
            return std::nullopt;
        RowText scan(text);
        scan.at_ = lead.size();
        std::string_view digits;
        if (!scan.integer(digits) || scan.at_ >= text.size() || (text[scan.at_] != ',' && text[scan.at_] != '}'))
            return std::nullopt;
        return parsed(digits);
    }

private:
    enum class Place { row, details, detail, other };
    static constexpr int kDeepest = 64;

    static std::optional<std::int64_t> parsed(std::string_view digits)
    {
        std::int64_t value = 0;
        const bool negative = digits.front() == '-';
        for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i)
            value = value * 10 + (digits[i] - '0');
        return negative ? -value : value;
    }

    bool next(char c)
    {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // A whole number as written: no leading zero, no "-0", small enough to be read exactly.
    bool integer(std::string_view &digits)
    {
        const std::size_t from = at_;
        next('-');
        const std::size_t first = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9')
            ++at_;
        const std::size_t count = at_ - first;
        if (count == 0 || count > 18 || (s_[first] == '0' && (count > 1 || first > from)))
            return false;
        // A fraction or an exponent is written back in a form of its own.
        if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E'))
            return false;
        digits = s_.substr(from, at_ - from);
        return true;
    }

    // A text with only the escapes the writer makes, and well-formed UTF-8; `content` is what
    // lies between the quotes, `escaped` whether it holds an escape.
    bool string(std::string_view &content, bool &escaped)
    {
        if (!next('"'))
            return false;
        const std::size_t from = at_;
        escaped = false;
        while (at_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                content = s_.substr(from, at_ - from);
                ++at_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (at_ + 1 >= s_.size())
                    return false;
                switch (s_[at_ + 1]) {
                case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
                    at_ += 2;
                    continue;
                default:
                    return false; // "\/" and "\u" escapes are written otherwise
                }
            }
            if (c < 0x80) {
                ++at_;
                continue;
            }
            if (!utf8())
                return false;
        }
        return false;
    }

    bool utf8()
    {
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(s_[i]); };
        const unsigned char c = byte(at_);
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (at_ + std::size_t(extra) >= s_.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = byte(at_ + std::size_t(k));
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        at_ += std::size_t(extra) + 1;
        return true;
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    bool value(int depth, Place place)
    {
        if (at_ >= s_.size() || depth > kDeepest)
            return false;
        std::string_view ignored;
        bool escaped = false;
        switch (s_[at_]) {
        case '{': return object(depth + 1, place);
        case '[': return array(depth + 1, place);
        case '"': return string(ignored, escaped);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return integer(ignored);
        }
    }

    bool array(int depth, Place place)
    {
        next('[');
        if (next(']'))
            return true;
        do {
            if (!value(depth, place == Place::details ? Place::detail : Place::other))
                return false;
        } while (next(','));
        return next(']');
    }

    bool object(int depth, Place place)
    {
        if (!next('{'))
            return false;
        Detail detail;
        bool hasLocation = false, hasQuantity = false;
        // Its keys, to find one given twice (reading keeps only one of them).
        const std::size_t firstKey = keys_.size();
        if (!next('}')) {
            do {
                std::string_view key;
                bool escaped = false;
                if (!string(key, escaped) || !next(':'))
                    return false;
                keys_.push_back(key);
                const std::size_t from = at_;
                if (place == Place::row && key == "variation_id") {
                    std::string_view digits;
                    if (variationId_ || at_ >= s_.size() || !integer(digits))
                        return false;
                    variationId_ = parsed(digits);
                    continue;
                }
                if (place == Place::row && key == "variation_location_details") {
                    if (detailsFound_ || at_ >= s_.size() || s_[at_] != '[')
                        return false;
                    detailsFound_ = true;
                    if (!array(depth + 1, Place::details))
                        return false;
                    continue;
                }
                if (place == Place::detail && (key == "location_id" || key == "qty_available")) {
                    bool &had = key == "location_id" ? hasLocation : hasQuantity;
                    if (had)
                        return false;
                    had = true;
                    if (at_ < s_.size() && s_[at_] == '"') {
                        std::string_view content;
                        bool contentEscaped = false;
                        if (!string(content, contentEscaped) || contentEscaped)
                            return false;
                        if (key == "location_id") {
                            detail.location = content;
                            detail.locationIsText = true;
                        } else {
                            detail.quantity = content;
                            detail.quantityAt = from;
                        }
                        continue;
                    }
                    if (!value(depth, Place::other))
                        return false;
                    if (key == "location_id")
                        detail.location = s_.substr(from, at_ - from);
                    else
                        hasQuantity = false; // a quantity that is no text is left as it is
                    continue;
                }
                if (!value(depth, Place::other))
                    return false;
            } while (next(','));
            if (!next('}'))
                return false;
        }
        // The same text is the same key: the only escapes taken have no other way of being written.
        const auto from = keys_.begin() + std::ptrdiff_t(firstKey);
        std::sort(from, keys_.end());
        if (std::adjacent_find(from, keys_.end()) != keys_.end())
            return false;
        keys_.resize(firstKey);
        if (place == Place::detail) {
            detail.seen = hasLocation && hasQuantity;
            details_.push_back(detail);
        }
        return true;
    }

    std::string_view s_;
    std::size_t at_ = 0;
    std::optional<std::int64_t> variationId_;
    bool detailsFound_ = false;
    std::vector<Detail> details_;
    std::vector<std::string_view> keys_;
};

} // namespace

StockTaken::Totals StockTaken::totals() const
{
    BackendStore::Query query(records_->file(), "SELECT variation, location, quantity FROM stock_taken WHERE business = ?");
    query.bind(1, records_->business());
    Totals totals;
    while (query.step())
        totals[{query.integer(0), QString::fromStdString(query.text(1))}] =
            Exact::parseKept(query.view(2)).value_or(Exact());
    return totals;
}

bool StockTaken::none() const
{
    BackendStore::Query query(records_->file(), "SELECT 1 FROM stock_taken WHERE business = ? LIMIT 1");
    query.bind(1, records_->business());
    return !query.step();
}

StockTaken::Totals StockTaken::of(std::int64_t variationId) const
{
    BackendStore::Query query(records_->file(),
                              "SELECT location, quantity FROM stock_taken WHERE business = ? AND variation = ?");
    query.bind(1, records_->business()).bind(2, variationId);
    Totals totals;
    while (query.step())
        totals[{variationId, QString::fromStdString(query.text(0))}] = Exact::parseKept(query.view(1)).value_or(Exact());
    return totals;
}

StockTaken::InOrder::InOrder(const StockTaken &taken)
    : query_(taken.records_->file(), "SELECT variation, location, quantity FROM stock_taken WHERE business = ? "
                                     "ORDER BY variation, location")
{
    query_.bind(1, taken.records_->business());
    row_ = query_.step();
}

StockTaken::Totals StockTaken::InOrder::of(std::int64_t variationId)
{
    while (row_ && query_.integer(0) < variationId)
        row_ = query_.step();
    Totals totals;
    for (; row_ && query_.integer(0) == variationId; row_ = query_.step()) {
        const std::string_view location = query_.view(1);
        totals[{variationId, QString::fromUtf8(location.data(), qsizetype(location.size()))}] =
            Exact::parseKept(query_.view(2)).value_or(Exact());
    }
    return totals;
}

std::optional<std::string> StockTaken::servedRow(std::string_view stored) const
{
    // Most rows name a variation nothing was taken of: they go out as stored.
    const auto leading = RowText::leadingVariationId(stored);
    Totals taken;
    if (leading) {
        taken = of(*leading);
        if (taken.empty())
            return std::nullopt;
    }
    RowText row(stored);
    if (!row.read()) {
        if (!leading) {
            const Json whole = Json::parse(stored, nullptr, false);
            const auto id = whole.is_object() ? whole.find("variation_id") : whole.end();
            if (id == whole.end() || !id->is_number_integer())
                return std::nullopt;
            taken = of(id->get<std::int64_t>());
        }
        return rewrittenRow(std::string(stored), taken);
    }
    if (!leading)
        taken = of(row.variationId());
    if (taken.empty())
        return std::nullopt;
    // Each branch's quantity written anew in place, exactly as writing the whole row would.
    std::string served;
    served.reserve(stored.size() + 16);
    std::size_t copied = 0;
    for (const auto &detail : row.details()) {
        if (!detail.seen)
            continue;
        const auto found = taken.find({row.variationId(), QString::fromUtf8(detail.location.data(),
                                                                            qsizetype(detail.location.size()))});
        if (found == taken.end())
            continue;
        const Exact now = Exact::parse(detail.quantity).value_or(Exact()) - found->second;
        served.append(stored.substr(copied, detail.quantityAt - copied));
        served.push_back('"');
        served.append(now.text(4));
        served.push_back('"');
        copied = detail.quantityAt + detail.quantity.size() + 2;
    }
    served.append(stored.substr(copied));
    return served;
}

std::string StockTaken::rewrittenRow(const std::string &stored, const Totals &taken)
{
    Json row = Json::parse(stored, nullptr, false);
    const auto variation = row.find("variation_id");
    const auto details = row.find("variation_location_details");
    if (row.is_discarded() || variation == row.end() || !variation->is_number_integer() || details == row.end()
        || !details->is_array())
        return stored;
    bool changed = false;
    for (auto &detail : *details) {
        const auto location = detail.find("location_id");
        const auto quantity = detail.find("qty_available");
        if (location == detail.end() || quantity == detail.end() || !quantity->is_string())
            continue;
        const QString branch = location->is_string() ? QString::fromStdString(location->get<std::string>())
                                                     : QString::fromStdString(location->dump());
        const auto found = taken.find({variation->get<std::int64_t>(), branch});
        if (found == taken.end())
            continue;
        const Exact now = Exact::orZero(*quantity) - found->second;
        *quantity = now.text(4);
        changed = true;
    }
    return changed ? row.dump() : stored;
}

// ---- What the sales took, kept as each record is stored --------------------------------------

bool StockTaken::takesStock(const Json &row)
{
    return textOf(member(row, "status")) == QLatin1String("final");
}

namespace {

using Query = BackendStore::Query;
// A variation id and a branch id (as text), as the table keeps them.
using KeptKey = std::pair<std::int64_t, std::string>;

// The movements of a figure: their sum, and how many (the figure is there while any names it).
struct Moved {
    Exact quantity;
    std::int64_t movements = 0;
};
using Movements = std::map<KeptKey, Moved>;

// Adds a movement of `quantity` (sign +1), or takes it back (sign -1).
void move(Movements &into, const KeptKey &key, Exact quantity, int sign)
{
    Moved &moved = into[key];
    moved.quantity += sign > 0 ? quantity : -quantity;
    moved.movements += sign;
}

// What the returns put back, at their own branch, of each line of the sale they name.
void returnMovements(Movements &into, const Json &lines, const std::vector<Stored> &returns, int sign)
{
    for (const auto &back : returns) {
        const std::string at = text(back.row, "location_id").toStdString();
        const Json &returned = member(back.row, "return_lines");
        if (!returned.is_array())
            continue;
        for (const auto &item : returned) {
            const std::int64_t lineId = std::int64_t(number(item, "sell_line_id"));
            for (const auto &line : lines)
                if (line.is_object() && std::int64_t(number(line, "id")) == lineId)
                    move(into, {std::int64_t(number(line, "variation_id")), at},
                         -Exact::orZero(member(item, "quantity")), sign);
        }
    }
}

// What a sale record took (when it takes stock) and what the returns against its id put back.
void saleMovements(Movements &into, const Json &sale, const std::vector<Stored> &returns, int sign)
{
    if (!StockTaken::takesStock(sale))
        return;
    const std::string location = text(sale, "location_id").toStdString();
    const Json &lines = member(sale, "sell_lines");
    if (!lines.is_array())
        return;
    for (const auto &line : lines)
        if (line.is_object())
            move(into, {std::int64_t(number(line, "variation_id")), location}, Exact::orZero(member(line, "quantity")),
                 sign);
    returnMovements(into, lines, returns, sign);
}

void write(BackendStore &file, std::int64_t business, const Movements &movements)
{
    for (const auto &[key, moved] : movements) {
        Query read(file, "SELECT quantity, movements FROM stock_taken WHERE business = ? AND variation = ? AND location = ?");
        read.bind(1, business).bind(2, key.first).bind(3, key.second);
        Exact quantity = moved.quantity;
        std::int64_t count = moved.movements;
        if (read.step()) {
            quantity += Exact::parseKept(read.view(0)).value_or(Exact());
            count += read.integer(1);
        }
        if (count <= 0) {
            Query(file, "DELETE FROM stock_taken WHERE business = ? AND variation = ? AND location = ?")
                .bind(1, business)
                .bind(2, key.first)
                .bind(3, key.second)
                .run();
            continue;
        }
        Query(file, "INSERT OR REPLACE INTO stock_taken (business, variation, location, quantity, movements) "
                    "VALUES (?, ?, ?, ?, ?)")
            .bind(1, business)
            .bind(2, key.first)
            .bind(3, key.second)
            .bind(4, quantity.text(Exact::kScale))
            .bind(5, count)
            .run();
    }
}

} // namespace

void StockTaken::follow(Kind kind, const std::optional<Stored> &was, const Stored &now) const
{
    Movements movements;
    if (kind == Kind::sale) {
        // The record that is the id's transaction now takes the stock in the place of the one
        // that was, and the returns against the id are matched against it.
        const std::vector<Stored> returns = records_->returns().returning(now.id);
        if (was)
            saleMovements(movements, was->row, returns, -1);
        saleMovements(movements, now.row, returns, +1);
    } else if (kind == Kind::saleReturn) {
        const auto parent = upload_rows::wholeOf(member(now.row, "return_parent_id"));
        const auto sale = parent ? records_->sales().currentWithId(*parent) : std::nullopt;
        if (sale && takesStock(sale->row) && member(sale->row, "sell_lines").is_array())
            returnMovements(movements, member(sale->row, "sell_lines"), {now}, +1);
    }
    write(records_->file(), records_->business(), movements);
}

namespace {

// Every figure, counted over the business's records now and the returns against them, one sale
// at a time, handed to `take` in pieces: whenever the figures counted name `piece` pairs of a
// variation and a branch, and at the end (each piece adds to those before it).
void countAll(const UploadRecords &records, std::size_t piece, const std::function<void(const Movements &)> &take)
{
    Movements movements;
    const UploadRecords::Table returns = records.returns();
    Query sales(records.file(), "SELECT id, json FROM uploads WHERE business = ? AND kind = ? AND is_current = 1");
    sales.bind(1, records.business()).bind(2, std::int64_t(UploadRecords::Kind::sale));
    while (sales.step()) {
        const Json row = Json::parse(sales.view(1), nullptr, false);
        if (row.is_object())
            saleMovements(movements, row, returns.returning(sales.integer(0)), +1);
        if (movements.size() >= piece) {
            take(movements);
            movements.clear();
        }
    }
    take(movements);
}

} // namespace

void StockTaken::recount() const
{
    // Each piece of the count is added to the table as it fills: what the count holds does not
    // grow with the catalogue.
    constexpr std::size_t kPiece = 4096;
    BackendStore &file = records_->file();
    const std::int64_t business = records_->business();
    Query(file, "DELETE FROM stock_taken WHERE business = ?").bind(1, business).run();
    countAll(*records_, kPiece, [&](const Movements &counted) { write(file, business, counted); });
}

std::map<std::pair<std::int64_t, std::string>, Exact> StockTaken::counted() const
{
    std::map<std::pair<std::int64_t, std::string>, Exact> totals;
    countAll(*records_, std::numeric_limits<std::size_t>::max(), [&totals](const Movements &counted) {
        for (const auto &[key, moved] : counted)
            if (moved.movements > 0)
                totals[key] = moved.quantity;
    });
    return totals;
}

} // namespace quillomar::backend
