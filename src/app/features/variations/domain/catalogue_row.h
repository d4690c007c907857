#pragma once

#include "packages/pos_caching/box_key.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class VariationModel;

// What the catalogue reads of one stored variation row, packed into one text: the fields that
// decide where it may be sold, the filter, the facets and the tile. The box "variations" keeps
// this text beside each row (an index of the box), so the catalogue lists 100,000 products
// without decoding them; a row read here answers every question exactly as the stored row
// would. Immutable once made; copies share the text.
class CatalogueRow {
public:
    enum Field : std::uint8_t {
        ProductId,
        VariationId, // decimal text
        Type,
        NotForSelling,
        Locations, // packed list of (id in decimal, location_id) pairs
        CategoryId,
        SubCategoryId, // the stored value written as text
        BrandId,       // the stored value written as text
        BrandName,     // the stored value written as text
        CategoryName,
        ProductName,
        Sku,
        SubSku,
        VariationName,
        ImageUrl,
        ProductVariationId,
        DefaultPurchasePrice,
        DppIncTax,
        DefaultSellPrice,
        SellPriceIncTax,
        TaxId, // the stored value written as text
        Stock, // packed list of (location_id, qty_available) pairs
        FieldCount
    };

    CatalogueRow() = default;
    // The packed text of a stored row.
    static QString pack(const VariationModel &row);
    // Reads a packed text; nothing when it is not one. The key is the one the box keeps the
    // row under, when it was read from a box.
    static std::optional<CatalogueRow> unpack(QString packed, std::optional<BoxKey> key = std::nullopt);
    static CatalogueRow of(const VariationModel &row) { return *unpack(pack(row)); }

    // The field's text, or nothing when the stored row has none.
    std::optional<QStringView> field(Field which) const;
    QStringView text(Field which) const { return field(which).value_or(QStringView()); }
    bool has(Field which) const { return length(which) >= 0; }

    std::optional<std::int64_t> variationId() const { return variationId_; }
    // The key the box keeps the row under (rows read from a box are in its key order); nothing
    // for a row made otherwise.
    const std::optional<BoxKey> &key() const { return key_; }
    bool isModifier() const { return text(Type) == u"modifier"; }
    // VariationModelEX::isSellableAt on the stored row.
    bool isSellableAt(QStringView locationId) const;
    // The first stock entry of the location: its quantity text (nothing when the entry has
    // none); absent when no entry is for the location.
    std::optional<std::optional<QStringView>> stockAt(QStringView locationId) const;
    // The product name, product code and variation code, each trimmed, in lower case and with
    // ASCII digits, joined by kSearchSeparator: the haystack of the search.
    const QString &searchText() const { return searchText_; }
    // The packed text (shared with the box that keeps it).
    const QString &packed() const { return packed_; }
    static constexpr char16_t kSearchSeparator = u'\uFFFF';

private:
    // The field's length from the two units before its start; -1 when it is absent.
    std::int32_t length(Field which) const
    {
        const std::uint32_t start = starts_[which];
        if (start < 2) // a row made empty
            return -1;
        const QChar *units = packed_.constData();
        const std::uint32_t raw = (std::uint32_t(units[start - 2].unicode()) << 16) | units[start - 1].unicode();
        return raw == 0xFFFFFFFFu ? -1 : std::int32_t(raw);
    }

    QString packed_;
    // Where each field's units start in the packed text (its length stands just before); a
    // catalogue holds a row per product, so a row keeps no more than this.
    std::array<std::uint32_t, FieldCount> starts_{};
    std::optional<std::int64_t> variationId_;
    std::optional<BoxKey> key_;
    QString searchText_;
};

using CatalogueRows = std::shared_ptr<const std::vector<CatalogueRow>>;

// Ids as the filter and the facets compare them: trimmed; the empty text and "null" are none.
std::optional<QStringView> catalogueId(std::optional<QStringView> value);

} // namespace quillomar
