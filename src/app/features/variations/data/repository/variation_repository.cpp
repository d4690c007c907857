/*
 * Reads the box of variations as whole models or as packed catalogue rows, and works out how the
 * stored rows differ from rows a caller already holds. The base class supplies plain fallbacks
 * over getVariations; the box-backed class replaces them with walks of the catalogue index. Those
 * walks depend on texts being shared with the box, so the same address and length mean an
 * unchanged row. For incremental use a caller takes a mark, reads the rows, and later passes both
 * to catalogueChangesSince, whose result carries the next mark.
 */
#include "features/variations/data/repository/variation_repository.h"

#include "features/core/core.h"
#include "features/variations/domain/catalogue_row.h"
#include "features/variations/data/variation_model.h"
#include "features/variations/domain/variation_model_ex.h"
#include "packages/pos_caching/typed_walks.h"
#include "runtime/parallel_slices.h"
#include "utils/error_text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quillomar {

Outcome<BaseVariationRepository::Variations> VariationRepositoryImpl::getVariations() const
{
    return box_reads::readAll<VariationModel>(
        &PosBoxGetter::variationBox, [](const VariationModel &row) { return VariationModelEX::isProduct(row); });
}

Outcome<BaseVariationRepository::Variations>
VariationRepositoryImpl::getProductModifiers(const QStringList &productIds) const
{
    // A set makes the test one hash look-up per modifier however many ids are asked for; repeated
    // ids collapse, and an empty list matches no row.
    const QSet<QString> wanted(productIds.begin(), productIds.end());
    return box_reads::readAll<VariationModel>(&PosBoxGetter::variationBox, [&](const VariationModel &row) {
        // The product id is tested for presence before it is dereferenced, so a modifier without
        // one is left out.
        return VariationModelEX::isModifier(row) && row.productId && wanted.contains(*row.productId);
    });
}

Outcome<std::vector<CatalogueRow>> BaseVariationRepository::getCatalogueRows() const
{
    auto rows = getVariations();
    if (!rows)
        return Outcome<std::vector<CatalogueRow>>::failure(rows.error());
    std::vector<CatalogueRow> out;
    out.reserve(rows.value().size());
    for (const auto &row : rows.value())
        out.push_back(CatalogueRow::of(*row));
    return out;
}

Outcome<std::vector<CatalogueRow>> BaseVariationRepository::getCatalogueRows(const std::vector<CatalogueRow> &) const
{
    return getCatalogueRows();
}

std::optional<std::vector<BaseVariationRepository::RowChange>>
BaseVariationRepository::changedCatalogueRows(const std::vector<CatalogueRow> &) const
{
    return std::nullopt;
}

bool BaseVariationRepository::CatalogueChanges::empty() const
{
    // The mark is left out of the test: a row written and then written back yields no changes, yet
    // the mark has moved on and is still worth keeping.
    return changed.empty() && removed.empty() && added.empty();
}

std::optional<BaseVariationRepository::CatalogueChanges>
BaseVariationRepository::catalogueChangesSince(const std::vector<CatalogueRow> &, const IndexMark &) const
{
    return std::nullopt;
}

Outcome<std::shared_ptr<const VariationModel>> BaseVariationRepository::getVariation(const QString &variationId) const
{
    // The fallback scans every product row, and as getVariations leaves modifiers out, a
    // modifier's id finds nothing here.
    auto rows = getVariations();
    if (!rows)
        return Outcome<std::shared_ptr<const VariationModel>>::failure(rows.error());
    for (const auto &row : rows.value()) {
        // The comparison is of decimal texts, so "7" finds the id 7 and "007" does not.
        if (row->variationId && QString::number(*row->variationId) == variationId)
            return row;
    }
    // A successful outcome holding a null pointer means no such row, which callers must tell apart
    // from a failure.
    return std::shared_ptr<const VariationModel>();
}

// Gives each product exactly one index value and a modifier none. The other methods rely on this:
// the nth value of an index walk is the nth catalogue row, and a key without a value is not in the
// catalogue.
BoxIndex VariationRepositoryImpl::catalogueIndex()
{
    return typedIndex<VariationModel>(QString::fromLatin1(kCatalogueIndex),
                                        [](const BoxKey &, const VariationModel &row) {
                                            if (!VariationModelEX::isProduct(row))
                                                return BoxIndex::Values{};
                                            return BoxIndex::Values{CatalogueRow::pack(row)};
                                        });
}

Outcome<std::vector<CatalogueRow>> VariationRepositoryImpl::getCatalogueRows() const
{
    return getCatalogueRows(std::vector<CatalogueRow>());
}

// Walks the index and the previous rows side by side. With A, B, C held and A, B2, C stored, where
// B2 is B rewritten, the result is one change at position 1. With A, C stored, position 1 shows
// another variation, so the answer is nothing and the caller has to read the rows another way.
std::optional<std::vector<BaseVariationRepository::RowChange>>
VariationRepositoryImpl::changedCatalogueRows(const std::vector<CatalogueRow> &previous) const
{
    try {
        const Box &box = PosBoxManager::variationBox();
        // A row whose text the box still holds is unchanged (see getCatalogueRows): only the
        // others are read.
        // A row of another variation where one was held means rows came or went: the rest is
        // not read.
        std::vector<RowChange> changed;
        std::size_t at = 0;
        bool inPlace = true;
        box.forEachIndexValue(QString::fromLatin1(kCatalogueIndex), [&](const BoxKey &key, const QString &text) {
            // The walk is not stopped from here, so once the rows are out of step the remaining
            // entries are merely counted.
            if (inPlace && at < previous.size()) {
                const CatalogueRow &held = previous[at];
                if (held.packed().constData() != text.constData() || held.packed().size() != text.size()) {
                    auto row = CatalogueRow::unpack(text, key);
                    if (row && row->variationId() == held.variationId())
                        changed.emplace_back(std::uint32_t(at), std::move(*row));
                    else
                        inPlace = false;
                }
            }
            ++at;
        });
        // The count catches what the comparison cannot: rows added after the last held one leave
        // it too high, and rows missing from the end leave it too low.
        if (!inPlace || at != previous.size())
            return std::nullopt;
        return changed;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<IndexMark> VariationRepositoryImpl::catalogueMark() const
{
    try {
        return PosBoxManager::variationBox().indexMark();
    } catch (...) {
        return std::nullopt;
    }
}

// Looks up each changed key by binary search in the previous rows, then compares what is held with
// what the index gives now. This needs previous to be sorted by key and to stand as of the given
// mark; otherwise the positions returned point at the wrong rows.
std::optional<BaseVariationRepository::CatalogueChanges>
VariationRepositoryImpl::catalogueChangesSince(const std::vector<CatalogueRow> &previous, const IndexMark &since) const
{
    try {
        const Box &box = PosBoxManager::variationBox();
        const auto keys = box.indexChangesSince(since);
        if (!keys)
            return std::nullopt;
        CatalogueChanges out;
        // Taken together with the list of keys, so that the next call begins where this list ends.
        out.mark = box.indexMark();
        const QString index = QString::fromLatin1(kCatalogueIndex);
        // The rows are in key order: each changed key is found by its key (a row without one
        // was not read from the box, and nothing can be said of it).
        bool keyed = true;
        const auto before = [&keyed](const CatalogueRow &row, const BoxKey &key) {
            // The comparator cannot abandon the search, so it raises a flag and gives any answer;
            // the position found is discarded just after the search.
            if (!row.key()) {
                keyed = false;
                return false;
            }
            return *row.key() < key;
        };
        for (const BoxKey &key : *keys) {
            const auto at = std::lower_bound(previous.begin(), previous.end(), key, before);
            if (!keyed)
                return std::nullopt;
            // With keys 2, 5 and 9 held, key 5 gives position 1 and is held; key 7 gives position
            // 2, to go before 9; key 12 gives position 3, after the last row.
            const auto position = std::uint32_t(at - previous.begin());
            const bool held = at != previous.end() && at->key() == key;
            std::optional<QString> text;
            box.forIndexValuesOf(index, key, [&text](const QString &value) { text = value; });
            if (!text) {
                // Deleted, or no longer a row of the catalogue (a modifier now).
                if (held)
                    out.removed.push_back(position);
                // A key that is neither held nor indexed needs no entry: the row came and went
                // since the mark, or is a modifier.
                continue;
            }
            if (held && at->packed().constData() == text->constData() && at->packed().size() == text->size())
                continue; // written and written back
            auto row = CatalogueRow::unpack(*text, key);
            // One unreadable row voids the whole answer, as a partial list would look complete to
            // the caller.
            if (!row)
                return std::nullopt;
            if (held)
                out.changed.emplace_back(position, std::move(*row));
            else
                out.added.emplace_back(position, std::move(*row));
        }
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// Keeps its place in the index between slices and starts over when the box reports a change. The
// subscription's callback holds this object's address, so the object must stay where it was built;
// it is handed out by pointer only.
class BoxCatalogueTextsReader final : public CatalogueTextsReader {
public:
    BoxCatalogueTextsReader() : watch_(PosBoxManager::variationBox().watch([this] { changed_ = true; })) {}

    std::optional<bool> readMore(std::size_t records) override
    {
        try {
            const Box &box = PosBoxManager::variationBox();
            if (changed_ || !started_) {
                // Cleared before the slice is read, so a change reported from here on makes the
                // next slice start over.
                changed_ = false;
                started_ = true;
                after_.reset();
                texts_.clear();
                texts_.reserve(std::size_t(box.length()));
                keys_.clear();
                keys_.reserve(std::size_t(box.length()));
                // Taken before the first text, so that a change made between two slices falls
                // after the mark and is not lost to a later question about changes.
                mark_ = box.indexMark();
            }
            // An empty after_ starts at the first record; the walk returns where to go on, or
            // nothing at the end. The limit counts records, and modifiers have no text, so a slice
            // may add fewer texts than its limit.
            after_ = box.forEachIndexValueAfter(QString::fromLatin1(VariationRepositoryImpl::kCatalogueIndex), after_,
                                                records, [this](const BoxKey &key, const QString &text) {
                                                    keys_.push_back(key);
                                                    texts_.push_back(text);
                                                });
            // At the end after_ is empty again, which is also how a walk starts, so a caller takes
            // the texts on true instead of asking for another slice.
            return !after_.has_value();
        } catch (...) {
            return std::nullopt;
        }
    }
    bool changed() const override { return changed_; }
    // Texts and keys pair up by position. Each list is moved out, so each can be taken once per
    // reading.
    std::vector<QString> take() override { return std::move(texts_); }
    std::vector<BoxKey> takeKeys() override { return std::move(keys_); }
    IndexMark mark() const override { return mark_; }

private:
    ObservableSubscription watch_;
    std::optional<BoxKey> after_;
    std::vector<QString> texts_;
    std::vector<BoxKey> keys_;
    IndexMark mark_;
    bool started_ = false;
    bool changed_ = false;
};

} // namespace

std::unique_ptr<CatalogueTextsReader> VariationRepositoryImpl::catalogueTextsReader() const
{
    try {
        // Building the reader already touches the box, so a box that cannot be reached shows up
        // here as a null pointer and not at the first slice.
        return std::make_unique<BoxCatalogueTextsReader>();
    } catch (...) {
        return nullptr;
    }
}

std::optional<std::size_t> VariationRepositoryImpl::storedCount() const
{
    try {
        return std::size_t(PosBoxManager::variationBox().length());
    } catch (...) {
        return std::nullopt;
    }
}

// Works in three steps: collect the texts and keys from the index, take over the previous rows
// whose text and key are the same, then unpack the rest in parallel. Rows keep their index
// position throughout, so the result is in key order whichever slice finishes first. One
// unreadable text fails the whole call.
Outcome<std::vector<CatalogueRow>>
VariationRepositoryImpl::getCatalogueRows(const std::vector<CatalogueRow> &previous) const
{
    try {
        const Box &box = PosBoxManager::variationBox();
        // The packed texts are shared with the box, not copied.
        const QString index = QString::fromLatin1(kCatalogueIndex);
        std::vector<QString> packed;
        std::vector<BoxKey> keys;
        // The length counts modifiers too, so it is an upper bound and the lists do not regrow.
        packed.reserve(std::size_t(box.length()));
        keys.reserve(std::size_t(box.length()));
        box.forEachIndexValue(index, [&packed, &keys](const BoxKey &key, const QString &text) {
            keys.push_back(key);
            packed.push_back(text);
        });
        std::vector<CatalogueRow> out;
        out.reserve(packed.size());

        // A row whose text the box still holds is the previous row: the box hands out the very
        // text it keeps, a row written again unchanged keeps its text (a download rewrites every
        // row), and a changed text lies elsewhere (the box's arena only appends, and the previous
        // row keeps the old text's memory alive). Rows are matched in order;
        // only when a key came or went are the others looked up by their text.
        const auto same = [](const QString &a, const QString &b) {
            return a.constData() == b.constData() && a.size() == b.size();
        };
        std::optional<QHash<const QChar *, std::size_t>> byText;
        std::vector<std::size_t> unread;
        std::size_t next = 0;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            // The same text under the same key (a row read by another repository has none).
            if (next < previous.size() && same(previous[next].packed(), packed[i]) && previous[next].key() == keys[i]) {
                out.push_back(previous[next++]);
                continue;
            }
            // Built at the first mismatch only, so an unchanged catalogue is matched without any
            // hashing.
            if (!previous.empty() && !byText) {
                byText.emplace();
                byText->reserve(qsizetype(previous.size()));
                for (std::size_t at = 0; at < previous.size(); ++at)
                    byText->insert(previous[at].packed().constData(), at);
            }
            if (byText) {
                // The address alone is only the hash key; length and record key must agree as well
                // before a row is reused.
                if (const auto found = byText->constFind(packed[i].constData());
                    found != byText->cend() && same(previous[*found].packed(), packed[i])
                    && previous[*found].key() == keys[i]) {
                    out.push_back(previous[*found]);
                    // Matching in order resumes after the row found. With A, B, C held and A, B2,
                    // C stored, B2 is left to be read and next stays at B; C is then found by its
                    // text and next moves past it.
                    next = *found + 1;
                    continue;
                }
            }
            unread.push_back(i);
            // The placeholder keeps out aligned with packed and at its full size before the
            // threads start. Each index stands once in unread, so slices write to different
            // elements and need no lock.
            out.emplace_back(); // read below
        }

        // The others are read on the thread pool, slice by slice, while this thread waits, so
        // that a large catalogue is ready for the screen's first frame.
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        std::atomic<std::size_t> firstUnreadable{kNone};
        forEachSlice(unread.size(), 4096, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t u = begin; u < end; ++u) {
                const std::size_t i = unread[u];
                // The text and key are moved into the row, so neither list can be used for this
                // position afterwards.
                auto row = CatalogueRow::unpack(std::move(packed[i]), std::move(keys[i]));
                if (!row) {
                    std::size_t seen = firstUnreadable.load();
                    // Keeps the lowest failing position: if one slice fails at 5000 and another at
                    // 120, the result is 120 in either order. A failed exchange reloads seen, and
                    // the loop ends once a lower position is stored.
                    while (i < seen && !firstUnreadable.compare_exchange_weak(seen, i)) {
                    }
                    // Ends this slice only. Its positions ascend, so its first failure is also its
                    // lowest.
                    return;
                }
                out[i] = std::move(*row);
            }
        });
        // The key was moved away during unpacking, so the index is walked again to the same
        // position to name the row. The throw leaves the walk and becomes the failure returned
        // below.
        if (const std::size_t unreadable = firstUnreadable.load(); unreadable != kNone) {
            std::size_t at = 0;
            box.forEachIndexValue(index, [&](const BoxKey &key, const QString &) {
                if (at++ == unreadable)
                    throw std::runtime_error("The catalogue text of the variation " + key.toDisplayString().toStdString()
                                             + " cannot be read");
            });
        }
        return out;
    } catch (...) {
        return Outcome<std::vector<CatalogueRow>>::failure(businessFailure(currentErrorText()));
    }
}

Outcome<std::shared_ptr<const VariationModel>> VariationRepositoryImpl::getVariation(const QString &variationId) const
{
    try {
        const Box &box = PosBoxManager::variationBox();
        auto row = box.get<VariationModel>(BoxKey(variationId));
        // The id inside the row is checked too, so a row found under this key that has no id, or
        // another one, is not given out.
        if (row && row->variationId && QString::number(*row->variationId) == variationId)
            return std::shared_ptr<const VariationModel>(std::move(row));
        // A row with an id is stored under it (VariationModel::modelId).
        return std::shared_ptr<const VariationModel>();
    } catch (...) {
        return Outcome<std::shared_ptr<const VariationModel>>::failure(businessFailure(currentErrorText()));
    }
}

} // namespace quillomar
