#pragma once

#include "features/failure/failure.h"
#include "packages/pos_caching/box_index.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

class CatalogueRow;
class VariationModel;

// The catalogue's packed texts read a slice at a time, in their order, so that no one turn of
// the interface walks a large store. A change to the store while it is read is noticed: the
// texts read so far are then read again, from the start, by the next slice.
class CatalogueTextsReader {
public:
    virtual ~CatalogueTextsReader() = default;
    // Reads the texts of at most `records` more records: true once every text is read, false
    // while some remain, nothing when the store cannot be read.
    virtual std::optional<bool> readMore(std::size_t records) = 0;
    // The store changed since the reading began (the texts read are no longer its texts).
    virtual bool changed() const = 0;
    // The texts read, taken.
    virtual std::vector<QString> take() = 0;
    // The keys the store keeps the texts read under, in their order, taken.
    virtual std::vector<BoxKey> takeKeys() = 0;
    // Where the store's log of changes stood when the texts read began to be read: whatever
    // changed after is asked of BaseVariationRepository::catalogueChangesSince.
    virtual IndexMark mark() const = 0;
};

// Where the catalogue reads the sellable rows kept in the box "variations". Every call reads
// the open box anew, in key order; an error of the local store comes back as a
// BusinessFailure carrying its text, never raised.
class BaseVariationRepository {
public:
    using Variations = std::vector<std::shared_ptr<const VariationModel>>;

    virtual ~BaseVariationRepository() = default;
    // Every row that is not a modifier (a row without a type counts as a product).
    virtual Outcome<Variations> getVariations() const = 0;
    // Every modifier row whose product id is one of the given ids (compared as texts).
    virtual Outcome<Variations> getProductModifiers(const QStringList &productIds) const = 0;
    // What the catalogue reads of every row that is not a modifier, in the order of
    // getVariations. By default packed from getVariations.
    virtual Outcome<std::vector<CatalogueRow>> getCatalogueRows() const;
    // The same rows, taking from previous (rows this repository gave before) every row whose
    // stored text has not changed since, instead of reading it again. By default
    // getCatalogueRows.
    virtual Outcome<std::vector<CatalogueRow>> getCatalogueRows(const std::vector<CatalogueRow> &previous) const;
    // A row stored anew at a position of the rows given before, as it reads now.
    using RowChange = std::pair<std::uint32_t, CatalogueRow>;
    // The rows stored now that differ from previous (rows this repository gave before), when
    // no row came or went: empty when previous is what is stored. Nothing when rows came or
    // went, a changed row does not read, or this repository cannot tell without reading every
    // row (by default).
    virtual std::optional<std::vector<RowChange>> changedCatalogueRows(const std::vector<CatalogueRow> &previous) const;
    // What the catalogue's rows lack since a mark: the rows stored anew at a position of
    // previous (rows read from this repository as of the mark, in its order, with their keys),
    // the positions whose rows are no longer stored, and the rows stored where none was, each
    // to go before the row at its position of previous (its size: after the last), in order.
    struct CatalogueChanges {
        std::vector<RowChange> changed;
        std::vector<std::uint32_t> removed;
        std::vector<RowChange> added;
        // Where the rows stand once the changes are taken.
        IndexMark mark;
        bool empty() const;
    };
    // Where the store's log of changes stands now: rows read now are as of this mark. Nothing
    // when this repository keeps no such log (by default).
    virtual std::optional<IndexMark> catalogueMark() const { return std::nullopt; }
    // The changes since the mark, read in proportion to them; nothing when the store cannot
    // tell (the mark is of an earlier opening of the store, or too old), a changed row does not
    // read, a row of previous lacks its key, or this repository keeps no log (by default).
    virtual std::optional<CatalogueChanges> catalogueChangesSince(const std::vector<CatalogueRow> &previous,
                                                                  const IndexMark &since) const;
    // The row under the variation id's key; nothing when there is none.
    virtual Outcome<std::shared_ptr<const VariationModel>> getVariation(const QString &variationId) const;
    // The packed texts of the rows getCatalogueRows gives, in its order, each readable with
    // CatalogueRow::unpack on any thread (the texts are immutable and shared, never copied),
    // read a slice at a time (see CatalogueTextsReader); nothing when this repository has no
    // such texts (by default) or the store cannot be read.
    virtual std::unique_ptr<CatalogueTextsReader> catalogueTextsReader() const { return nullptr; }
    // How many records the store holds, at least as many as the reader gives texts, without
    // reading them; nothing when this repository has no such texts (by default).
    virtual std::optional<std::size_t> storedCount() const { return std::nullopt; }
};

// Holds nothing, so one object serves every look-up.
class VariationRepositoryImpl final : public BaseVariationRepository {
public:
    Outcome<Variations> getVariations() const override;
    Outcome<Variations> getProductModifiers(const QStringList &productIds) const override;
    // Read from the box's catalogue index: no row is decoded.
    Outcome<std::vector<CatalogueRow>> getCatalogueRows() const override;
    // A stored text the box has kept since it was read is the very same text (the box shares
    // it): those rows are copied, and only the rows written since are read.
    Outcome<std::vector<CatalogueRow>> getCatalogueRows(const std::vector<CatalogueRow> &previous) const override;
    // Compares the texts the box holds with the rows' own, by address: only the rows whose
    // text differs are read, and nothing is copied.
    std::optional<std::vector<RowChange>> changedCatalogueRows(const std::vector<CatalogueRow> &previous) const override;
    // The box's log of index changes: only the keys it names are read.
    std::optional<IndexMark> catalogueMark() const override;
    std::optional<CatalogueChanges> catalogueChangesSince(const std::vector<CatalogueRow> &previous,
                                                          const IndexMark &since) const override;
    Outcome<std::shared_ptr<const VariationModel>> getVariation(const QString &variationId) const override;
    // The box's catalogue index values.
    std::unique_ptr<CatalogueTextsReader> catalogueTextsReader() const override;
    std::optional<std::size_t> storedCount() const override;

    // The index the box "variations" keeps for the catalogue: each product row's packed
    // catalogue text (CatalogueRow::pack).
    static constexpr const char *kCatalogueIndex = "catalogue";
    static BoxIndex catalogueIndex();
};

} // namespace quillomar
