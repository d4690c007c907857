#pragma once

#include "features/home/home_right_view/product_filter.h"
#include "features/variations/variations.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseProductRepository;
class BaseVariationRepository;
class BrandRepository;
class CategoryRepository;
class CatalogueTextsReader;
class Clock;
class VariationModel;

// Holds every stored product row of the catalogue and the catalogue's filter.
//
// The lists it answers are those of the rows and the filter at the moment of asking. Because a
// branch's sellable rows, its collected facets and the last filtered list do not change until
// the rows, the branch or the filter do, each is kept for the rows they were worked out from
// and worked out again after any of these changes: the answers are always the same as a fresh
// walk would give.
//
// A row that cannot become a catalogue item at a branch (a required field missing, a tax
// identity that is no positive whole number, a stock that is no number) is left out of every
// list of that branch and logged once per load and branch; the other rows stay.
class VariationListController : public LifecycleController {
    Q_OBJECT
public:
    using Positions = std::vector<std::uint32_t>;

    // Where each repository is found at each use (the registry builds some on demand).
    template <typename T>
    using Source = std::function<std::shared_ptr<const T>()>;

    VariationListController(std::shared_ptr<const BaseVariationRepository> variations,
                            std::shared_ptr<const BaseProductRepository> products,
                            std::shared_ptr<const BrandRepository> brands,
                            std::shared_ptr<const CategoryRepository> categories);
    VariationListController(Source<BaseVariationRepository> variations, Source<BaseProductRepository> products,
                            Source<BrandRepository> brands, Source<CategoryRepository> categories);
    ~VariationListController() override;

    // Every stored product row, in store order; replaced whole by each load.
    Observable<CatalogueRows> variationRows;
    // The current filter; every change notifies.
    Observable<ProductFilter> filter;

    // Loads the rows; a failure is posted as an error event and keeps the previous rows. A load
    // after the first reads only the rows the box has written since (the box's log of changes
    // names them), and changes what it must: nothing when no row changed; the rows alone, the
    // lists worked out from them kept, when only stock figures changed; everything otherwise.
    // The answers are those of a full load. A load that finds a large catalogue where none is
    // held (the first start-up download's, or the stored one at a later start) reads it on the
    // thread pool and announces the rows when they are read, unless another load came
    // meanwhile; until then the rows held stay.
    void onInit() override;
    // A load that finds at least this many rows where none are held reads them on the pool.
    static constexpr std::size_t kReadOnPoolFrom = 2000;
    // Such a read walks the store's texts in turns of the event loop, each at most
    // kRecordsPerSlice records (about three milliseconds on a quiet till) read kRecordsPerStep at
    // a time, and ended early once kReadSliceMs went by on the clock; the thread rests
    // kRestBetweenSlicesMs between two, so that on a busy two-core till it does not hold its core
    // as a busy thread would, and another thread (the X server) that takes the core meanwhile
    // takes it between two turns rather than in the middle of one.
    static constexpr std::size_t kRecordsPerSlice = 10000;
    static constexpr std::size_t kRecordsPerStep = 1000;
    static constexpr qint64 kReadSliceMs = 4;
    static constexpr int kRestBetweenSlicesMs = 1;
    // The slices walked are made into rows by this many tasks of the background pool: the walk
    // leaves its thread's core idle most of the time, and two cores are what a till has.
    static constexpr int kRowMakers = 2;
    // One such turn's reading: whether the walk is done, or nothing when the store does not read.
    static std::optional<bool> readTextsSlice(CatalogueTextsReader &texts, const Clock &clock);
    // A load reads on the pool now.
    bool isReading() const { return reading_; }
    // Some load has given the rows.
    bool hasLoaded() const { return loaded_; }

    void setFilter(const QString &query);
    void setCategory(std::optional<QString> categoryId);
    void setBrand(std::optional<QString> brandId);
    void clearCategoryAndBrand();
    void resetFilter();

    // Positions in variationRows of the rows sellable (and shown) at the location, in order.
    const Positions &sellableProductsForLocation(const QString &locationId) const;
    // Those that pass the current filter.
    const Positions &productsForLocation(const QString &locationId) const;
    std::vector<CatalogFacet> categoryFacetsForLocation(const QString &locationId) const;
    std::vector<CatalogFacet> brandFacetsForLocation(const QString &locationId) const;
    // The product's modifier rows sellable at the location, in store order; empty on any
    // failure of the stores.
    std::vector<std::shared_ptr<const VariationModel>> getProductModifiers(const QString &productId,
                                                                           const QString &locationId) const;
    // The stored row of the first loaded row with this variation id, sellable or not.
    std::shared_ptr<const VariationModel> byVariationId(const QString &variationId) const;

    const CatalogueRow &row(std::uint32_t position) const { return (*variationRows.value())[position]; }

    // The sellable rows of the location by their codes normalised as a scanner's code is:
    // the first row of each variation code, and every row of each product code.
    struct CodeIndex {
        QHash<QString, std::uint32_t> byVariationCode;
        // The first row of each product code; nextOfProductCode chains the others in order.
        QHash<QString, std::uint32_t> byProductCode;
        std::vector<std::uint32_t> nextOfProductCode; // by row position; kNone ends a chain
        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
        Positions productCodeRows(const QString &code) const;
    };
    const CodeIndex &codeIndexForLocation(const QString &locationId) const;
    // Starts building the location's code index on the thread pool, over the rows as they are
    // now, so that neither the first scan nor the screen waits for it; for a large catalogue
    // whose lists at the location are not worked out yet, its sellable rows and facets too.
    void prepareCodeIndex(const QString &locationId) const;
    // A code trimmed, with ASCII digits and in upper case.
    static QString normalizeCode(QStringView code);

private:
    // What a kept answer was worked out from: the rows' and the filter's generation (each
    // counts the changes announced) and the branch.
    struct Memo {
        std::uint64_t rowsGeneration = 0;
        QString locationId;
        std::uint64_t filterGeneration = 0;
    };
    void load(bool mayReadOnPool);
    // The load's rows read on the pool, for the load of that ticket: the store's texts taken a
    // slice a turn (readSlice), each slice made into rows on the pool while the next is taken.
    void readOnPool(std::uint64_t ticket);
    void readSlice(std::uint64_t ticket);
    // The slices of a load's walk, handed to the one pool task that makes them into rows.
    struct RowsFeed;
    // Starts that task, which gives the rows to this thread once the last slice is made; ends
    // the one of an earlier walk.
    void startMakingRows(std::uint64_t ticket, std::size_t expected);
    void stopFeeding();
    // The load's rows read on this thread.
    void loadHere();
    void setFilterValue(ProductFilter next);
    // Takes a reload's rows when they differ from the held ones in stock figures at most (see
    // onInit); false when they must replace the rows whole.
    bool takeChanges(std::vector<CatalogueRow> &fresh);
    // The same, given only the rows that differ from the held ones, by position.
    bool takeChanges(std::vector<BaseVariationRepository::RowChange> changed);
    // Takes what the store's log says changed since the rows were read: in place when it can
    // (see takeChanges), else into a copy of the rows.
    void takeLoggedChanges(BaseVariationRepository::CatalogueChanges changes);
    // A branch's sellable rows, its facets and the rows left out there, worked out together
    // with the rows they come from (on the pool, for the rows read there).
    struct WorkedOut {
        const std::vector<CatalogueRow> *rows = nullptr;
        QString locationId;
        Positions sellable;
        qsizetype skipped = 0;
        QString firstSkipped;
        std::optional<CatalogFacets::Collected> categories;
        std::optional<CatalogFacets::Collected> brands;
    };
    // The rows sellable at the branch, in order, and those left out as unmappable.
    static WorkedOut sellableIn(const std::vector<CatalogueRow> &rows, const QString &locationId, std::size_t begin,
                                std::size_t end);
    // Replaces the rows held (and announces them), with what was worked out from them already.
    void setRows(std::shared_ptr<std::vector<CatalogueRow>> rows, std::optional<WorkedOut> workedOut = std::nullopt);
    void ensureLocation(const QString &locationId) const;
    static CodeIndex buildCodeIndex(const std::vector<CatalogueRow> &rows, const Positions &sellable);
    // A branch's lists and code index, worked out on the pool.
    struct Prepared {
        WorkedOut worked;
        CodeIndex codeIndex;
    };

    Source<BaseVariationRepository> variations_;
    Source<BaseProductRepository> products_;
    Source<BrandRepository> brands_;
    Source<CategoryRepository> categories_;
    std::uint64_t rowsGeneration_ = 1;
    std::uint64_t filterGeneration_ = 1;
    ObservableSubscription rowsWatch_;
    ObservableSubscription filterWatch_;

    mutable Memo sellableFor_;
    mutable Positions sellable_;
    mutable std::optional<CatalogFacets::Collected> brandFacets_;
    mutable std::optional<CatalogFacets::Collected> categoryFacets_;
    // What the pool worked out with the rows it read, for the branch last asked for: taken by
    // the first ask for that branch over those rows.
    mutable std::optional<WorkedOut> workedOut_;
    mutable std::optional<CodeIndex> codeIndex_;
    // The code index of the kept sellable rows while the pool builds it.
    mutable QFuture<CodeIndex> codeIndexBuild_;
    // Everything a branch's screen asks of a large catalogue (its sellable rows, facets and
    // code index), worked out on the pool for the rows and branch of preparingFor_, so that the
    // screen drawn over rows read earlier (every later start) only takes it.
    mutable QFuture<Prepared> preparing_;
    mutable Memo preparingFor_;
    // Where the store's log of changes stood when the rows held were read: a reload reads only
    // what changed since. Nothing when the rows were not read from such a store.
    std::optional<IndexMark> mark_;
    // The rows held, as this controller made them: changed where they lie when nothing else
    // holds them.
    std::shared_ptr<std::vector<CatalogueRow>> ownRows_;
    bool loaded_ = false;
    // Counts the loads begun: a read on the pool is taken only while it is the latest.
    std::uint64_t loadTicket_ = 0;
    bool reading_ = false;
    // The texts of the load reading on the pool, taken a slice a turn of this timer: a turn
    // of a timer follows the posted work of its turn, so a slice never adds to a long one.
    std::shared_ptr<CatalogueTextsReader> texts_;
    QTimer sliceTimer_;
    std::uint64_t sliceTicket_ = 0;
    std::shared_ptr<RowsFeed> feed_;
    std::size_t walked_ = 0; // the texts given to feed_
    std::size_t slicesGiven_ = 0;
    // Set while rows that leave every worked-out list as it is are taken in.
    bool keepWorkedOut_ = false;
    mutable Memo filteredFor_;
    mutable Positions filtered_;
};

} // namespace quillomar
