/*
 * Packs the fields the catalogue needs from a variation row into one text and answers questions
 * from that text without the row. pack writes length-prefixed fields in the order of the enum
 * Field; unpack walks them once with Reader, notes where each starts, and prepares the numeric id
 * and the search text. The locations and the stock are packed lists inside a field, which
 * isSellableAt and stockAt walk with a Reader of their own. Writer and reader share only the order
 * and the length format, so a change to either must be made on both sides.
 */
#include "features/variations/domain/catalogue_row.h"

#include "features/variations/data/product_location.h"
#include "features/variations/data/variation_location_detail.h"
#include "features/variations/data/variation_model.h"
#include "utils/backend_value.h"
#include "utils/digit_normalization.h"
#include "utils/text_flags.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quillomar {

namespace {

// A packed field is its length in two UTF-16 units (high, low), then its units; the length
// 0xFFFFFFFF marks an absent field.
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

// "Tea" becomes the units 0, 3, T, e, a. An empty text is 0, 0 and an absent one 0xFFFF, 0xFFFF,
// so the two stay distinct. As lengths delimit the fields, a value may hold any character without
// escaping.
void put(QString &out, const std::optional<QString> &value)
{
    const std::uint32_t length = value ? std::uint32_t(value->size()) : kAbsent;
    out.append(QChar(char16_t(length >> 16)));
    out.append(QChar(char16_t(length & 0xFFFFu)));
    if (value)
        out.append(*value);
}

std::optional<QString> textOf(const nlohmann::json &value)
{
    // A value that backendText rejects by throwing gets a fixed text instead, so one odd value
    // does not keep the whole row from being packed.
    try {
        return backendText(value);
    } catch (const std::exception &) {
        return QStringLiteral("[nested]"); // no id, no name, no number
    }
}

// Walks the packed fields of a view: next() gives the start and length (-1 absent) of each.
class Reader {
public:
    explicit Reader(QStringView packed) : packed_(packed) {}
    bool atEnd() const { return at_ >= packed_.size(); }
    // Returns false when the text ends inside a length or a field; start and length are then not
    // set.
    bool next(std::int32_t &start, std::int32_t &length)
    {
        if (at_ + 2 > packed_.size())
            return false;
        const std::uint32_t raw = (std::uint32_t(packed_[at_].unicode()) << 16) | packed_[at_ + 1].unicode();
        at_ += 2;
        if (raw == kAbsent) {
            // An absent field still gets the position after its marker, because
            // CatalogueRow::length looks for the marker in the two units before the start.
            start = std::int32_t(at_);
            length = -1;
            return true;
        }
        // Compares with what is left instead of adding to at_, so a length beyond the end is
        // refused before the position moves.
        if (raw > std::uint32_t(packed_.size() - at_))
            return false;
        start = std::int32_t(at_);
        length = std::int32_t(raw);
        at_ += raw;
        return true;
    }
    std::optional<QStringView> view(std::int32_t start, std::int32_t length) const
    {
        if (length < 0)
            return std::nullopt;
        return packed_.mid(start, length);
    }

private:
    QStringView packed_;
    qsizetype at_ = 0;
};

// Appends the text trimmed, in lower case and with ASCII digits.
void appendSearchForm(QString &out, QStringView text)
{
    const QStringView trimmed = text.trimmed();
    bool ascii = true;
    for (const QChar ch : trimmed) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Text with any unit from 0x80 up needs Unicode lower-casing and digit conversion, which the
    // loop below does not do.
    if (!ascii) {
        out.append(asciiDigits(trimmed.toString().toLower()));
        return;
    }
    // Plain ASCII, the common case: the same result without the intermediate texts.
    for (const QChar ch : trimmed) {
        const char16_t unit = ch.unicode();
        out.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit));
    }
}

} // namespace

// The order of the put calls must be that of the enum Field, since unpack assigns fields by
// position alone. Each field is put even when absent; leaving one out would shift all that follow.
QString CatalogueRow::pack(const VariationModel &row)
{
    QString out;
    out.reserve(256);
    put(out, row.productId);
    put(out, row.variationId ? std::optional<QString>(QString::number(*row.variationId)) : std::nullopt);
    put(out, row.type);
    put(out, row.notForSelling);
    // An absent list is stored as absent and an empty one as length 0. A location with id 7 and
    // code "BL1" adds the units 0, 1, 7, 0, 3, B, L, 1.
    if (row.productLocations) {
        QString locations;
        for (const auto &location : *row.productLocations) {
            if (!location)
                continue;
            put(locations, location->id ? std::optional<QString>(QString::number(*location->id)) : std::nullopt);
            put(locations, location->locationId);
        }
        put(out, locations);
    } else {
        put(out, std::nullopt);
    }
    put(out, row.categoryId);
    put(out, textOf(row.subCategoryId));
    put(out, textOf(row.brandId));
    put(out, textOf(row.brandName));
    put(out, row.category);
    put(out, row.productName);
    put(out, row.sku);
    put(out, row.subSku);
    put(out, row.variationName);
    put(out, row.productImageUrl);
    put(out, row.productVariationId);
    put(out, row.defaultPurchasePrice);
    put(out, row.dppIncTax);
    put(out, row.defaultSellPrice);
    put(out, row.sellPriceIncTax);
    put(out, textOf(row.taxId));
    if (row.variationLocationDetails) {
        QString stock;
        // Entries keep their order, which matters because stockAt answers with the first match.
        for (const auto &detail : *row.variationLocationDetails) {
            if (!detail)
                continue;
            put(stock, detail->locationId);
            put(stock, detail->qtyAvailable);
        }
        put(out, stock);
    } else {
        put(out, std::nullopt);
    }
    return out;
}

std::optional<CatalogueRow> CatalogueRow::unpack(QString packed, std::optional<BoxKey> key)
{
    CatalogueRow row;
    row.packed_ = std::move(packed);
    row.key_ = std::move(key);
    // The reader views row.packed_, so it is made after the text has been moved in. Only offsets
    // are kept in the row, never views, so they stay valid when the row is copied or moved.
    Reader reader(row.packed_);
    for (int i = 0; i < FieldCount; ++i) {
        std::int32_t start = 0, length = 0;
        if (!reader.next(start, length))
            return std::nullopt;
        row.starts_[std::size_t(i)] = std::uint32_t(start);
    }
    // Units left over mean that the text holds more than FieldCount fields; together with the
    // check in the loop this refuses a text packed with a different number of fields.
    if (!reader.atEnd())
        return std::nullopt;
    if (const auto id = row.field(VariationId))
        row.variationId_ = parseWholeNumber(*id);
    QString search;
    search.reserve(row.text(ProductName).size() + row.text(Sku).size() + row.text(SubSku).size() + 2);
    bool first = true;
    // An absent field adds neither text nor separator: the name " Tea ", no Sku and the SubSku
    // "T-01" give "tea", the separator, "t-01". The separator keeps a search term from matching
    // across the end of one field and the start of the next.
    for (const Field which : {ProductName, Sku, SubSku}) {
        if (const auto value = row.field(which)) {
            if (!first)
                search.append(QChar(kSearchSeparator));
            appendSearchForm(search, *value);
            first = false;
        }
    }
    row.searchText_ = std::move(search);
    return row;
}

// The view points into packed_ and must not outlive the text that the row holds.
std::optional<QStringView> CatalogueRow::field(Field which) const
{
    const std::int32_t units = length(which);
    if (units < 0)
        return std::nullopt;
    return QStringView(packed_).mid(starts_[which], units);
}

bool CatalogueRow::isSellableAt(QStringView locationId) const
{
    const auto productId = parseWholeNumber(text(ProductId));
    // text() gives an empty view for an absent field, so has() is asked as well.
    if (!has(ProductId) || !productId || *productId <= 0)
        return false;
    if (!variationId_ || *variationId_ <= 0)
        return false;
    if (fields::handWrittenFlagOfText(text(NotForSelling)))
        return false;
    const auto locations = field(Locations);
    // No list and an empty list both mean that the row is not bound to certain locations.
    if (!locations || locations->isEmpty())
        return true;
    Reader reader(*locations);
    std::int32_t start = 0, length = 0;
    while (!reader.atEnd()) {
        // unpack checks the outer fields only, so the lengths inside the list are checked here; a
        // list cut short makes the row unsellable unless a match came earlier.
        if (!reader.next(start, length))
            return false;
        const auto id = reader.view(start, length);
        if (!reader.next(start, length))
            return false;
        const auto code = reader.view(start, length);
        // With the pair 7 and "BL1", both "7" and "BL1" match. An absent half matches nothing, not
        // even an empty locationId.
        if ((id && *id == locationId) || (code && *code == locationId))
            return true;
    }
    return false;
}

std::optional<std::optional<QStringView>> CatalogueRow::stockAt(QStringView locationId) const
{
    const auto stock = field(Stock);
    if (!stock)
        return std::nullopt;
    Reader reader(*stock);
    std::int32_t start = 0, length = 0;
    while (!reader.atEnd()) {
        if (!reader.next(start, length))
            return std::nullopt;
        const auto location = reader.view(start, length);
        if (!reader.next(start, length))
            return std::nullopt;
        const auto quantity = reader.view(start, length);
        // The outer optional is built explicitly so that an entry without a quantity comes back as
        // found but empty, not as "no entry".
        if (location && *location == locationId)
            return std::optional<std::optional<QStringView>>(quantity);
    }
    return std::nullopt;
}

// " 12 " gives "12". Only the lower-case "null" counts as none, and the result is a view into the
// caller's text.
std::optional<QStringView> catalogueId(std::optional<QStringView> value)
{
    if (!value)
        return std::nullopt;
    const QStringView trimmed = value->trimmed();
    if (trimmed.isEmpty() || trimmed == u"null")
        return std::nullopt;
    return trimmed;
}

} // namespace quillomar
