// The upload store's count of what its sales took of each variation at each branch, returns put
// back: kept in the file's "stock_taken" table as each record arrives, in the same transaction.

#include "backend/upload_store.h"

#include "backend/date_times.h"
#include "backend/exact_amount.h"
#include "backend/json_values.h"
#include "upload_rows.h"

#include <functional>
#include <limits>
#include <map>
#include <utility>

namespace quillomar::backend {

using namespace upload_rows;

namespace {

using Query = BackendStore::Query;
// A variation id and a branch id (as text).
using Key = std::pair<std::int64_t, std::string>;

// The movements of a figure: their sum, and how many (the figure is there while any names it).
struct Moved {
    Exact quantity;
    std::int64_t movements = 0;
};
using Movements = std::map<Key, Moved>;

// Adds a movement of `quantity` (sign +1), or takes it back (sign -1).
void move(Movements &into, const Key &key, Exact quantity, int sign)
{
    Moved &moved = into[key];
    moved.quantity += sign > 0 ? quantity : -quantity;
    moved.movements += sign;
}

// What the returns put back, at their own branch, of each line of the sale they name.
void returnMovements(Movements &into, const Json &lines, const std::vector<UploadStore::Stored> &returns, int sign)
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
void saleMovements(Movements &into, const Json &sale, const std::vector<UploadStore::Stored> &returns, int sign)
{
    if (!UploadStore::takesStock(sale))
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

void UploadStore::followStock(Kind kind, const std::optional<Stored> &was, const Stored &now)
{
    Movements movements;
    if (kind == Kind::sale) {
        // The record that is the id's transaction now takes the stock in the place of the one
        // that was, and the returns against the id are matched against it.
        const std::vector<Stored> returns = returns_.returning(now.id);
        if (was)
            saleMovements(movements, was->row, returns, -1);
        saleMovements(movements, now.row, returns, +1);
    } else if (kind == Kind::saleReturn) {
        const auto parent = wholeOf(member(now.row, "return_parent_id"));
        const auto sale = parent ? sales_.currentWithId(*parent) : std::nullopt;
        if (sale && takesStock(sale->row) && member(sale->row, "sell_lines").is_array())
            returnMovements(movements, member(sale->row, "sell_lines"), {now}, +1);
    }
    write(file(), business_, movements);
}

namespace {

// Every figure, counted over the business's records now and the returns against them, one sale
// at a time, handed to `take` in pieces: whenever the figures counted name `piece` pairs of a
// variation and a branch, and at the end (each piece adds to those before it).
void countAll(const UploadStore &uploads, BackendStore &file, std::int64_t business, std::size_t piece,
              const std::function<void(const Movements &)> &take)
{
    Movements movements;
    Query sales(file, "SELECT id, json FROM uploads WHERE business = ? AND kind = ? AND is_current = 1");
    sales.bind(1, business).bind(2, std::int64_t(UploadStore::Kind::sale));
    while (sales.step()) {
        const Json row = Json::parse(sales.view(1), nullptr, false);
        if (row.is_object())
            saleMovements(movements, row, uploads.returnsOf(sales.integer(0)), +1);
        if (movements.size() >= piece) {
            take(movements);
            movements.clear();
        }
    }
    take(movements);
}

} // namespace

void UploadStore::recountStock()
{
    // Each piece of the count is added to the table as it fills: what the count holds does not
    // grow with the catalogue.
    constexpr std::size_t kPiece = 4096;
    Query(file(), "DELETE FROM stock_taken WHERE business = ?").bind(1, business_).run();
    countAll(*this, file(), business_, kPiece, [this](const Movements &counted) { write(file(), business_, counted); });
}

std::map<std::pair<std::int64_t, std::string>, Exact> UploadStore::countStockTaken() const
{
    std::map<std::pair<std::int64_t, std::string>, Exact> totals;
    countAll(*this, file(), business_, std::numeric_limits<std::size_t>::max(), [&totals](const Movements &counted) {
        for (const auto &[key, moved] : counted)
            if (moved.movements > 0)
                totals[key] = moved.quantity;
    });
    return totals;
}

} // namespace quillomar::backend
