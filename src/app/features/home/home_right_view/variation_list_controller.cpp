#include "features/home/home_right_view/variation_list_controller.h"
#include "runtime/background_priority.h"
#include "runtime/clock.h"

#include "features/brand/brand.h"
#include "features/category/category.h"
#include "features/home/home_right_view/product_ui_mapping.h"
#include "features/products/products.h"
#include "features/variations/variations.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include "runtime/parallel_slices.h"
#include "utils/digit_normalization.h"

#include <QDebug>
#include <QFuture>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include <algorithm>
#include <utility>

namespace quillomar {

namespace {

std::vector<const CatalogueRow *> rowsAt(const std::vector<CatalogueRow> &rows,
                                         const VariationListController::Positions &positions)
{
    std::vector<const CatalogueRow *> out;
    out.reserve(positions.size());
    for (const std::uint32_t position : positions)
        out.push_back(&rows[position]);
    return out;
}

template <typename T>
VariationListController::Source<T> fixed(std::shared_ptr<const T> repository)
{
    return [repository = std::move(repository)] { return repository; };
}

template <typename T>
std::shared_ptr<const T> from(const VariationListController::Source<T> &source)
{
    return source ? source() : nullptr;
}

} // namespace

VariationListController::VariationListController(std::shared_ptr<const BaseVariationRepository> variations,
                                                 std::shared_ptr<const BaseProductRepository> products,
                                                 std::shared_ptr<const BrandRepository> brands,
                                                 std::shared_ptr<const CategoryRepository> categories)
    : VariationListController(fixed(std::move(variations)), fixed(std::move(products)), fixed(std::move(brands)),
                              fixed(std::move(categories)))
{
}

VariationListController::VariationListController(Source<BaseVariationRepository> variations,
                                                 Source<BaseProductRepository> products,
                                                 Source<BrandRepository> brands, Source<CategoryRepository> categories)
    : variationRows(std::make_shared<const std::vector<CatalogueRow>>()),
      variations_(std::move(variations)),
      products_(std::move(products)),
      brands_(std::move(brands)),
      categories_(std::move(categories))
{
    // Every announced change, whoever made it, retires the answers kept for the old value.
    rowsWatch_ = variationRows.subscribe([this](const CatalogueRows &) {
        if (!keepWorkedOut_)
            ++rowsGeneration_;
    });
    filterWatch_ = filter.subscribe([this](const ProductFilter &) { ++filterGeneration_; });
    sliceTimer_.setSingleShot(true);
    sliceTimer_.setInterval(kRestBetweenSlicesMs);
    connect(&sliceTimer_, &QTimer::timeout, this, [this] { readSlice(sliceTicket_); });
}

void VariationListController::onInit()
{
    load(true);
}

void VariationListController::load(bool mayReadOnPool)
{
    const auto variations = from(variations_);
    if (!variations)
        return;
    const std::uint64_t ticket = ++loadTicket_;
    reading_ = false;
    // A walk under way is left: its rows would be taken by no one.
    stopFeeding();
    // A large catalogue where none is held (the first download's, or the one a later start
    // finds stored): reading 100,000 rows here would hold the screen for a few hundred
    // milliseconds, so they are read on the pool (the texts are immutable and shared with the
    // box) and taken in one turn when they are read. Even the texts' walk over the box is left
    // to turns of its own: the load comes with the sync's reload of every panel.
    if (mayReadOnPool && variationRows.value()->empty()) {
        if (const auto stored = variations->storedCount(); stored && *stored >= kReadOnPoolFrom) {
            reading_ = true;
            QMetaObject::invokeMethod(
                this,
                [this, ticket] {
                    if (ticket == loadTicket_)
                        readOnPool(ticket);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    loadHere();
}

// The slices of a large catalogue's texts, handed from the walk on the interface thread to the
// pool tasks that make them into rows as they come, each slice at its own place in one list
// sized once: the rows are made while the texts are still walked, by as many threads as there
// are cores the walk leaves idle, and every page of the list is written by one of them.
//
// The hand-off takes no lock the interface thread waits on: the pool's threads run at a lowered
// priority, and on a busy two-core till a lock one of them held when it lost its core would keep
// the interface thread waiting until it got one again. The walk pushes each slice onto a list
// atomically and wakes the tasks; a task takes the whole list at once (a lock among the pool's
// tasks alone keeps them from taking the same slice).
struct VariationListController::RowsFeed {
    struct Ask {
        QString locationId;
        CatalogFacets::Categories categories;
        CatalogFacets::Brands brands;
    };
    struct Slice {
        std::vector<QString> texts;
        std::vector<BoxKey> keys;
        std::size_t begin = 0; // the position of its first row
        std::size_t number = 0;
    };
    struct Read {
        std::shared_ptr<std::vector<CatalogueRow>> rows;
        std::optional<WorkedOut> workedOut;
    };

    // At most `expected` rows, and the branch whose sellable rows are worked out slice by slice.
    RowsFeed(std::size_t expected, std::optional<QString> sellableAt)
        : expected(expected), sellableAt(std::move(sellableAt))
    {
    }
    ~RowsFeed()
    {
        for (Node *node = given.exchange(nullptr); node;)
            delete std::exchange(node, node->next);
    }

    // On the interface thread.
    void give(Slice slice)
    {
        auto *node = new Node{std::move(slice), given.load(std::memory_order_relaxed)};
        while (!given.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
        }
        wake();
    }
    // The last slice was given, `rows` rows in all; the branch asked for, if any, is read by the
    // task that finishes.
    void end(std::size_t rows, std::optional<Ask> asked)
    {
        walkedRows = rows;
        ask = std::move(asked);
        state.fetch_or(kWalked, std::memory_order_release);
        wake();
    }
    void abandon()
    {
        state.fetch_or(kAbandoned, std::memory_order_release);
        wake();
    }
    bool abandoned() const { return (state.load(std::memory_order_acquire) & kAbandoned) != 0; }

    // On the pool: one of the tasks making rows. The last to finish works out what was asked.
    void makeRows()
    {
        while (std::optional<Slice> slice = next()) {
            if (unreadable.load(std::memory_order_relaxed))
                continue;
            // Sized by the first slice's task while the others wait: no row moves after.
            std::call_once(sized, [this] { rows->resize(expected); });
            std::vector<CatalogueRow> &list = *rows;
            for (std::size_t i = 0; i < slice->texts.size(); ++i) {
                auto row = CatalogueRow::unpack(std::move(slice->texts[i]), std::move(slice->keys[i]));
                // A row that does not read: the load on the interface thread names it.
                if (!row) {
                    unreadable.store(true, std::memory_order_relaxed);
                    break;
                }
                list[slice->begin + i] = std::move(*row);
            }
            if (sellableAt && !unreadable.load(std::memory_order_relaxed)) {
                WorkedOut part = sellableIn(list, *sellableAt, slice->begin, slice->begin + slice->texts.size());
                const std::lock_guard lock(partsMutex);
                parts.emplace(slice->number, std::move(part));
            }
        }
        if (makers.fetch_sub(1, std::memory_order_acq_rel) == 1)
            finish();
    }

    const std::size_t expected;
    const std::optional<QString> sellableAt;
    std::atomic<int> makers{0};
    // Once every task is done: the rows and what was asked, or nothing (abandoned, or a row
    // that does not read).
    std::optional<Read> read;

private:
    struct Node {
        Slice slice;
        Node *next;
    };
    static constexpr std::uint32_t kWalked = 1;
    static constexpr std::uint32_t kAbandoned = 2;
    void wake()
    {
        wakes.fetch_add(1, std::memory_order_release);
        wakes.notify_all();
    }
    // The next slice given and not yet taken by a task; nothing once every slice was taken or
    // the walk was abandoned.
    std::optional<Slice> next()
    {
        for (;;) {
            // Read before anything is looked at: a wake after this ends the wait below at once.
            const std::uint32_t seen = wakes.load(std::memory_order_acquire);
            if (abandoned())
                return std::nullopt;
            {
                const std::lock_guard lock(takenMutex);
                if (taken.empty()) {
                    const bool walked = (state.load(std::memory_order_acquire) & kWalked) != 0;
                    // Newest first: turned into the order given.
                    for (Node *node = given.exchange(nullptr, std::memory_order_acquire); node;) {
                        taken.push_front(std::move(node->slice));
                        delete std::exchange(node, node->next);
                    }
                    // Every slice was given before the walk's end was marked.
                    if (taken.empty() && walked)
                        return std::nullopt;
                    // More than this task takes now: the others are woken for the rest.
                    if (taken.size() > 1)
                        wake();
                }
                if (!taken.empty()) {
                    Slice slice = std::move(taken.front());
                    taken.pop_front();
                    return slice;
                }
            }
            wakes.wait(seen, std::memory_order_acquire);
        }
    }
    void finish()
    {
        if (abandoned() || unreadable.load(std::memory_order_relaxed))
            return;
        std::call_once(sized, [this] { rows->resize(expected); }); // a walk of no slice
        rows->resize(walkedRows);
        WorkedOut worked;
        for (auto &[number, part] : parts) {
            worked.sellable.insert(worked.sellable.end(), part.sellable.begin(), part.sellable.end());
            if (worked.skipped == 0)
                worked.firstSkipped = part.firstSkipped;
            worked.skipped += part.skipped;
        }
        std::optional<WorkedOut> workedOut;
        if (ask) {
            workedOut = sellableAt == ask->locationId ? std::move(worked)
                                                      : sellableIn(*rows, ask->locationId, 0, rows->size());
            workedOut->rows = rows.get();
            workedOut->locationId = ask->locationId;
            const auto sellable = rowsAt(*rows, workedOut->sellable);
            workedOut->categories = CatalogFacets::collectCategories(sellable, ask->categories);
            workedOut->brands = CatalogFacets::collectBrands(sellable, ask->brands);
        }
        read = Read{std::move(rows), std::move(workedOut)};
    }

    std::atomic<Node *> given{nullptr};
    std::atomic<std::uint32_t> state{0};
    std::atomic<std::uint32_t> wakes{0};
    std::size_t walkedRows = 0; // written before kWalked is set, read after it is seen
    std::optional<Ask> ask;     // likewise
    std::mutex takenMutex;      // the pool's tasks' own
    std::deque<Slice> taken;
    std::shared_ptr<std::vector<CatalogueRow>> rows = std::make_shared<std::vector<CatalogueRow>>();
    std::once_flag sized;
    std::atomic<bool> unreadable{false};
    std::mutex partsMutex; // likewise
    std::map<std::size_t, WorkedOut> parts; // the sellable rows of each slice, by its number
};

VariationListController::~VariationListController()
{
    // The pool's task making rows waits for slices that will never come.
    if (feed_)
        feed_->abandon();
}

void VariationListController::readOnPool(std::uint64_t ticket)
{
    const auto variations = from(variations_);
    texts_ = variations ? std::shared_ptr<CatalogueTextsReader>(variations->catalogueTextsReader()) : nullptr;
    if (!texts_) {
        stopFeeding();
        load(false);
        return;
    }
    startMakingRows(ticket, variations->storedCount().value_or(0));
    sliceTicket_ = ticket;
    readSlice(ticket);
}

std::optional<bool> VariationListController::readTextsSlice(CatalogueTextsReader &texts, const Clock &clock)
{
    // The time is the clock's, not the thread's: on a busy two-core till the X server, copying
    // the window's first frame just then, takes the core for tens of milliseconds at a time,
    // and a slice of a fixed count of records held its turn across three of them (90 ms for
    // 12 ms of reading).
    const qint64 start = clock.elapsedMs();
    std::size_t read = 0;
    for (;;) {
        const std::optional<bool> done = texts.readMore(kRecordsPerStep);
        read += kRecordsPerStep;
        if (!done || *done || read >= kRecordsPerSlice || clock.elapsedMs() - start >= kReadSliceMs)
            return done;
    }
}

void VariationListController::stopFeeding()
{
    if (feed_)
        feed_->abandon();
    feed_.reset();
    walked_ = 0;
    slicesGiven_ = 0;
}

void VariationListController::startMakingRows(std::uint64_t ticket, std::size_t expected)
{
    stopFeeding();
    // The branch the screen asked of the empty catalogue has its sellable rows worked out
    // slice by slice too.
    std::optional<QString> sellableAt;
    if (sellableFor_.rowsGeneration != 0)
        sellableAt = sellableFor_.locationId;
    auto feed = std::make_shared<RowsFeed>(expected, std::move(sellableAt));
    feed_ = feed;
    QList<QFuture<void>> makers;
    feed->makers = kRowMakers;
    for (int i = 0; i < kRowMakers; ++i)
        makers.append(runInBackground([feed] { feed->makeRows(); }));
    QtFuture::whenAll(makers.begin(), makers.end()).then(this, [this, ticket, feed](const QList<QFuture<void>> &) {
        // Another load began, or the walk began again over a store written meanwhile.
        if (ticket != loadTicket_ || feed != feed_)
            return;
        feed_.reset();
        // The store changed while its texts were read: read again.
        if (texts_ && texts_->changed()) {
            readOnPool(ticket);
            return;
        }
        reading_ = false;
        // Taken, not copied: a copy of 100,000 rows would cost this thread what the pool
        // spared it.
        std::optional<RowsFeed::Read> taken = std::move(feed->read);
        // A row that does not read: the load on this thread names it.
        if (!taken) {
            texts_.reset();
            load(false);
            return;
        }
        // What changed after the reading began is in the log: the next load takes it.
        mark_ = texts_->mark();
        texts_.reset();
        setRows(std::move(taken->rows), std::move(taken->workedOut));
        loaded_ = true;
    });
}

void VariationListController::readSlice(std::uint64_t ticket)
{
    if (ticket != loadTicket_ || !texts_ || !feed_)
        return;
    // A store written since the walk began is walked again from its start: the rows made so
    // far are of the old one.
    if (texts_->changed() && walked_ > 0) {
        const auto variations = from(variations_);
        startMakingRows(ticket, variations ? variations->storedCount().value_or(0) : 0);
    }
    const std::optional<bool> done = readTextsSlice(*texts_, Clock::current());
    // A store that does not read: the load on this thread reports it.
    std::vector<QString> texts = done ? texts_->take() : std::vector<QString>();
    std::vector<BoxKey> keys = done ? texts_->takeKeys() : std::vector<BoxKey>();
    if (!done || keys.size() != texts.size()) {
        texts_.reset();
        stopFeeding();
        load(false);
        return;
    }
    // More rows than the store held when the walk began (written meanwhile, its notice not yet
    // come): read here after all.
    if (walked_ + texts.size() > feed_->expected) {
        texts_.reset();
        stopFeeding();
        load(false);
        return;
    }
    // Each slice walked is made into rows on the pool while the next is walked here.
    if (!texts.empty()) {
        const std::size_t begin = walked_;
        walked_ += texts.size();
        feed_->give({std::move(texts), std::move(keys), begin, slicesGiven_++});
    }
    if (!*done) {
        sliceTimer_.start();
        return;
    }
    // Fewer rows than the store holds (modifiers): read here after all.
    if (walked_ < kReadOnPoolFrom) {
        texts_.reset();
        stopFeeding();
        load(false);
        return;
    }
    // The branch last asked for (the screen asks it of the empty catalogue) has its
    // sellable rows and facets worked out there too, so that the turn taking the rows in
    // only draws them. The stored categories and brands are read here, on this thread.
    std::optional<RowsFeed::Ask> ask;
    if (sellableFor_.rowsGeneration != 0) {
        ask.emplace();
        ask->locationId = sellableFor_.locationId;
        if (const auto categories = from(categories_))
            if (auto read = categories->getCategories())
                ask->categories = read.takeValue();
        if (const auto brands = from(brands_))
            if (auto read = brands->getBrands())
                ask->brands = read.takeValue();
    }
    feed_->end(walked_, std::move(ask));
}

void VariationListController::loadHere()
{
    const auto variations = from(variations_);
    // A reload that finds the very rows held changes nothing: the rows, the lists worked out
    // from them and the screen stay as they are (a push that wrote no product). One that finds
    // a few rows stored anew takes only those (a push's stock figures), so that a large
    // catalogue is neither read nor copied on this thread. The store's log names the rows
    // stored anew since the rows held were read: only those are read, whatever the catalogue's
    // size; without it (a store opened again since) every row's text is compared.
    if (loaded_ && !variationRows.value()->empty()) {
        if (mark_) {
            if (auto changes = variations->catalogueChangesSince(*variationRows.value(), *mark_)) {
                takeLoggedChanges(std::move(*changes));
                return;
            }
        }
        const auto mark = variations->catalogueMark();
        if (auto changed = variations->changedCatalogueRows(*variationRows.value());
            changed && takeChanges(std::move(*changed))) {
            mark_ = mark;
            return;
        }
    }
    // Every load after the first takes the rows the box has kept unchanged from the rows held.
    const auto mark = variations->catalogueMark();
    auto rows = loaded_ ? variations->getCatalogueRows(*variationRows.value()) : variations->getCatalogueRows();
    if (!rows) {
        EventBusDispatcher::fire(pos_event::OnError{pos_error::Message{rows.errorMessage()}});
        return;
    }
    mark_ = mark;
    if (loaded_ && takeChanges(rows.value()))
        return;
    setRows(std::make_shared<std::vector<CatalogueRow>>(rows.takeValue()));
    loaded_ = true;
}

void VariationListController::takeLoggedChanges(BaseVariationRepository::CatalogueChanges changes)
{
    mark_ = changes.mark;
    if (changes.removed.empty() && changes.added.empty() && takeChanges(changes.changed))
        return;
    // Rows came or went, or changed beyond their stock: the rows are made anew from the held
    // ones (copies sharing their texts) and the changes, and every list is worked out again.
    const std::vector<CatalogueRow> &held = *variationRows.value();
    auto rows = std::make_shared<std::vector<CatalogueRow>>();
    rows->reserve(held.size() + changes.added.size() - std::min(held.size(), changes.removed.size()));
    auto changed = changes.changed.begin();
    auto removed = changes.removed.begin();
    auto added = changes.added.begin();
    for (std::uint32_t position = 0; position <= held.size(); ++position) {
        for (; added != changes.added.end() && added->first == position; ++added)
            rows->push_back(std::move(added->second));
        if (position == held.size())
            break;
        if (removed != changes.removed.end() && *removed == position) {
            ++removed;
            continue;
        }
        if (changed != changes.changed.end() && changed->first == position) {
            rows->push_back(std::move(changed->second));
            ++changed;
            continue;
        }
        rows->push_back(held[position]);
    }
    setRows(std::move(rows));
}

void VariationListController::setRows(std::shared_ptr<std::vector<CatalogueRow>> rows,
                                      std::optional<WorkedOut> workedOut)
{
    ownRows_ = rows;
    workedOut_ = std::move(workedOut);
    variationRows.set(std::move(rows), true);
}

namespace {

bool samePacked(const CatalogueRow &a, const CatalogueRow &b)
{
    return (a.packed().constData() == b.packed().constData() && a.packed().size() == b.packed().size())
        || a.packed() == b.packed();
}

// The rows differ at most in their stock figures.
bool differOnlyInStock(const CatalogueRow &a, const CatalogueRow &b)
{
    if (a.variationId() != b.variationId())
        return false;
    for (int field = 0; field < CatalogueRow::FieldCount; ++field) {
        const auto which = CatalogueRow::Field(field);
        if (which != CatalogueRow::Stock && a.field(which) != b.field(which))
            return false;
    }
    return true;
}

bool mappableAt(const CatalogueRow &row, const QString &locationId)
{
    if (!row.isSellableAt(locationId))
        return false;
    try {
        ProductVariationUIExtension::requireMappable(row, locationId);
        return true;
    } catch (const CatalogueFormatError &) {
        return false;
    }
}

} // namespace

bool VariationListController::takeChanges(std::vector<CatalogueRow> &fresh)
{
    const std::vector<CatalogueRow> &held = *variationRows.value();
    if (fresh.size() != held.size())
        return false;
    std::vector<BaseVariationRepository::RowChange> changed;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (!samePacked(fresh[i], held[i]))
            changed.emplace_back(std::uint32_t(i), fresh[i]);
    }
    return takeChanges(std::move(changed));
}

bool VariationListController::takeChanges(std::vector<BaseVariationRepository::RowChange> changed)
{
    const std::vector<CatalogueRow> &held = *variationRows.value();
    // A row written again as it was is no change.
    std::erase_if(changed, [&held](const BaseVariationRepository::RowChange &change) {
        return change.first < held.size() && samePacked(change.second, held[change.first]);
    });
    // Nothing the catalogue reads has changed (a push that wrote no product): the rows, the
    // lists worked out from them and the screen stay as they are.
    if (changed.empty())
        return true;
    // What the pool worked out from the rows as they were is not taken over changed rows.
    workedOut_.reset();
    // Only stock figures changed (a push's stock reconciliation): which rows are sellable where,
    // the facets, the codes and the filter's matches do not depend on them, so every list kept
    // still holds, as long as each changed row is still shown exactly where it was.
    for (const auto &[position, row] : changed) {
        if (position >= held.size() || !differOnlyInStock(row, held[position]))
            return false;
    }
    // Lists worked out on the pool over the rows as they were: taken when they are ready (and
    // checked below), worked out again over the changed rows otherwise.
    if (preparing_.isValid() && preparingFor_.rowsGeneration == rowsGeneration_) {
        if (preparing_.isFinished())
            ensureLocation(preparingFor_.locationId);
        else
            preparing_ = {};
    }
    if (sellableFor_.rowsGeneration == rowsGeneration_) {
        for (const auto &[position, row] : changed) {
            const bool shown = std::binary_search(sellable_.begin(), sellable_.end(), position);
            if (shown != mappableAt(row, sellableFor_.locationId))
                return false;
        }
    }
    keepWorkedOut_ = true;
    // The rows held are changed where they lie when nothing else holds them (a code index built
    // on the pool holds them while it runs); otherwise a copy takes the changes.
    if (ownRows_ && ownRows_ == variationRows.value() && ownRows_.use_count() == 2) {
        for (auto &[position, row] : changed)
            (*ownRows_)[position] = std::move(row);
        variationRows.refresh();
    } else {
        auto rows = std::make_shared<std::vector<CatalogueRow>>(held);
        for (auto &[position, row] : changed)
            (*rows)[position] = std::move(row);
        setRows(std::move(rows));
    }
    keepWorkedOut_ = false;
    return true;
}

void VariationListController::setFilterValue(ProductFilter next)
{
    filter.set(std::move(next), true);
}

void VariationListController::setFilter(const QString &query)
{
    setFilterValue(filter.value().withQuery(query));
}

void VariationListController::setCategory(std::optional<QString> categoryId)
{
    setFilterValue(filter.value().withCategory(std::move(categoryId)));
}

void VariationListController::setBrand(std::optional<QString> brandId)
{
    setFilterValue(filter.value().withBrand(std::move(brandId)));
}

void VariationListController::clearCategoryAndBrand()
{
    setFilterValue(filter.value().withoutCategoryAndBrand());
}

void VariationListController::resetFilter()
{
    setFilterValue(ProductFilter());
}

VariationListController::WorkedOut VariationListController::sellableIn(const std::vector<CatalogueRow> &rows,
                                                                        const QString &locationId, std::size_t begin,
                                                                        std::size_t end)
{
    WorkedOut out;
    for (auto position = std::uint32_t(begin); position < end; ++position) {
        const CatalogueRow &row = rows[position];
        if (!row.isSellableAt(locationId))
            continue;
        try {
            ProductVariationUIExtension::requireMappable(row, locationId);
        } catch (const CatalogueFormatError &error) {
            // One broken row must not hide the rest of the catalogue.
            if (out.skipped++ == 0)
                out.firstSkipped = QStringLiteral("variation %1: %2")
                                       .arg(row.text(CatalogueRow::VariationId).toString(),
                                            QString::fromUtf8(error.what()));
            continue;
        }
        out.sellable.push_back(position);
    }
    return out;
}

void VariationListController::ensureLocation(const QString &locationId) const
{
    const auto &rows = *variationRows.value();
    if (sellableFor_.rowsGeneration == rowsGeneration_ && sellableFor_.locationId == locationId)
        return;
    sellable_.clear();
    brandFacets_.reset();
    categoryFacets_.reset();
    codeIndex_.reset();
    codeIndexBuild_ = {}; // a build under way finishes over its own copies, unread
    std::optional<WorkedOut> worked = std::exchange(workedOut_, std::nullopt);
    std::optional<CodeIndex> preparedIndex;
    if (preparing_.isValid() && preparingFor_.rowsGeneration == rowsGeneration_
        && preparingFor_.locationId == locationId) {
        // Worked out on the pool (see prepareCodeIndex): waited for when not done yet, which
        // takes no longer than working it out here.
        Prepared prepared = preparing_.takeResult();
        worked = std::move(prepared.worked);
        preparedIndex = std::move(prepared.codeIndex);
        worked->rows = &rows;
        worked->locationId = locationId;
    }
    preparing_ = {};
    if (worked && worked->rows == &rows && worked->locationId == locationId) {
        sellable_ = std::move(worked->sellable);
        categoryFacets_ = std::move(worked->categories);
        brandFacets_ = std::move(worked->brands);
        codeIndex_ = std::move(preparedIndex);
    } else {
        // Slice by slice on the thread pool (the rows are immutable), joined in order.
        constexpr std::size_t kRowsPerSlice = 8192;
        std::vector<WorkedOut> slices(sliceCount(rows.size(), kRowsPerSlice));
        forEachSlice(rows.size(), kRowsPerSlice, [&](std::size_t which, std::size_t begin, std::size_t end) {
            slices[which] = sellableIn(rows, locationId, begin, end);
        });
        worked.emplace();
        for (const WorkedOut &slice : slices) {
            sellable_.insert(sellable_.end(), slice.sellable.begin(), slice.sellable.end());
            if (worked->skipped == 0)
                worked->firstSkipped = slice.firstSkipped;
            worked->skipped += slice.skipped;
        }
    }
    const qsizetype skipped = worked->skipped;
    const QString &firstSkipped = worked->firstSkipped;
    if (skipped > 0)
        qWarning().noquote() << "Catalogue: left out" << skipped << "stored rows that cannot be shown at location"
                             << locationId << "(first:" << firstSkipped << ")";
    sellableFor_ = {rowsGeneration_, locationId, 0};
    filteredFor_ = {};
}

const VariationListController::Positions &
VariationListController::sellableProductsForLocation(const QString &locationId) const
{
    ensureLocation(locationId);
    return sellable_;
}

const VariationListController::Positions &VariationListController::productsForLocation(const QString &locationId) const
{
    ensureLocation(locationId);
    const ProductFilter &current = filter.value();
    if (current.isEmpty())
        return sellable_;
    const auto &rows = *variationRows.value();
    if (filteredFor_.rowsGeneration == rowsGeneration_ && filteredFor_.locationId == locationId
        && filteredFor_.filterGeneration == filterGeneration_)
        return filtered_;
    filtered_.clear();
    for (const std::uint32_t position : sellable_) {
        if (current.apply(rows[position]))
            filtered_.push_back(position);
    }
    filteredFor_ = {rowsGeneration_, locationId, filterGeneration_};
    return filtered_;
}

std::vector<CatalogFacet> VariationListController::categoryFacetsForLocation(const QString &locationId) const
{
    ensureLocation(locationId);
    if (!categoryFacets_) {
        CatalogFacets::Categories stored;
        if (const auto categories = from(categories_)) {
            if (auto read = categories->getCategories())
                stored = read.takeValue();
        }
        categoryFacets_ = CatalogFacets::collectCategories(rowsAt(*variationRows.value(), sellable_), stored);
    }
    return CatalogFacets::finish(*categoryFacets_, filter.value().categoryId());
}

std::vector<CatalogFacet> VariationListController::brandFacetsForLocation(const QString &locationId) const
{
    ensureLocation(locationId);
    if (!brandFacets_) {
        CatalogFacets::Brands stored;
        if (const auto brands = from(brands_)) {
            if (auto read = brands->getBrands())
                stored = read.takeValue();
        }
        brandFacets_ = CatalogFacets::collectBrands(rowsAt(*variationRows.value(), sellable_), stored);
    }
    return CatalogFacets::finish(*brandFacets_, filter.value().brandId());
}

std::vector<std::shared_ptr<const VariationModel>>
VariationListController::getProductModifiers(const QString &productId, const QString &locationId) const
{
    const auto products = from(products_);
    const auto variations = from(variations_);
    if (!products || !variations)
        return {};
    const auto ids = products->getProductModifiersIds(productId);
    if (!ids || ids.value().isEmpty())
        return {};
    const auto rows = variations->getProductModifiers(ids.value());
    if (!rows)
        return {};
    std::vector<std::shared_ptr<const VariationModel>> out;
    for (const auto &row : rows.value()) {
        if (row && VariationModelEX::isSellableAt(*row, locationId))
            out.push_back(row);
    }
    return out;
}

QString VariationListController::normalizeCode(QStringView code)
{
    const QStringView trimmed = code.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (const QChar ch : trimmed) {
        const char16_t unit = ch.unicode();
        if (unit >= 0x80)
            return asciiDigits(trimmed.toString()).toUpper();
        out.append(QChar(unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit));
    }
    return out; // plain ASCII, the common case
}

VariationListController::Positions VariationListController::CodeIndex::productCodeRows(const QString &code) const
{
    Positions out;
    auto found = byProductCode.constFind(code);
    for (std::uint32_t at = found == byProductCode.cend() ? kNone : *found; at != kNone; at = nextOfProductCode[at])
        out.push_back(at);
    return out;
}

VariationListController::CodeIndex VariationListController::buildCodeIndex(const std::vector<CatalogueRow> &rows,
                                                                          const Positions &sellable)
{
    CodeIndex index;
    index.byVariationCode.reserve(qsizetype(sellable.size()));
    index.byProductCode.reserve(qsizetype(sellable.size()));
    index.nextOfProductCode.assign(rows.size(), CodeIndex::kNone);
    QHash<std::uint32_t, std::uint32_t> chainEnd;
    for (const std::uint32_t position : sellable) {
        const CatalogueRow &row = rows[position];
        // An absent variation code is the empty text, which no code of 3 or more matches.
        QString code = normalizeCode(row.text(CatalogueRow::SubSku));
        if (!code.isEmpty() && !index.byVariationCode.contains(code))
            index.byVariationCode.insert(std::move(code), position);
        if (const auto productCode = row.field(CatalogueRow::Sku)) {
            QString key = normalizeCode(*productCode);
            const auto at = index.byProductCode.constFind(key);
            if (at == index.byProductCode.cend()) {
                index.byProductCode.insert(std::move(key), position);
            } else {
                const auto end = chainEnd.constFind(*at);
                const std::uint32_t last = end == chainEnd.cend() ? *at : *end;
                index.nextOfProductCode[last] = position;
                chainEnd.insert(*at, position);
            }
        }
    }
    return index;
}

const VariationListController::CodeIndex &VariationListController::codeIndexForLocation(const QString &locationId) const
{
    ensureLocation(locationId);
    if (!codeIndex_) {
        if (codeIndexBuild_.isValid()) {
            codeIndex_ = codeIndexBuild_.takeResult(); // waits for the pool's build when it is not done yet
            codeIndexBuild_ = {};
        } else {
            codeIndex_ = buildCodeIndex(*variationRows.value(), sellable_);
        }
    }
    return *codeIndex_;
}

void VariationListController::prepareCodeIndex(const QString &locationId) const
{
    const CatalogueRows &rows = variationRows.value();
    const bool worked = (sellableFor_.rowsGeneration == rowsGeneration_ && sellableFor_.locationId == locationId)
        || (workedOut_ && workedOut_->rows == rows.get() && workedOut_->locationId == locationId);
    // A large catalogue whose branch lists are not worked out yet (rows read at the start, or
    // changed by a reload): the sellable rows, both facets and the code index are all worked
    // out on the pool, over the rows (immutable and shared) and the stored categories and
    // brands read here, and the screen takes them when it asks.
    if (!worked && rows->size() >= kReadOnPoolFrom) {
        if (preparing_.isValid() && preparingFor_.rowsGeneration == rowsGeneration_
            && preparingFor_.locationId == locationId)
            return;
        CatalogFacets::Categories categories;
        if (const auto source = from(categories_))
            if (auto read = source->getCategories())
                categories = read.takeValue();
        CatalogFacets::Brands brands;
        if (const auto source = from(brands_))
            if (auto read = source->getBrands())
                brands = read.takeValue();
        preparingFor_ = {rowsGeneration_, locationId, 0};
        preparing_ = runInBackground([rows, locationId, categories = std::move(categories),
                                      brands = std::move(brands)] {
            Prepared prepared;
            prepared.worked = sellableIn(*rows, locationId, 0, rows->size());
            const auto sellable = rowsAt(*rows, prepared.worked.sellable);
            prepared.worked.categories = CatalogFacets::collectCategories(sellable, categories);
            prepared.worked.brands = CatalogFacets::collectBrands(sellable, brands);
            prepared.codeIndex = buildCodeIndex(*rows, prepared.worked.sellable);
            return prepared;
        });
        return;
    }
    ensureLocation(locationId);
    if (codeIndex_ || codeIndexBuild_.isValid())
        return;
    // The rows are immutable and shared; the positions are copied.
    codeIndexBuild_ = runInBackground([rows = variationRows.value(), sellable = sellable_] {
        return buildCodeIndex(*rows, sellable);
    });
}

std::shared_ptr<const VariationModel> VariationListController::byVariationId(const QString &variationId) const
{
    const auto variations = from(variations_);
    if (!variations)
        return nullptr;
    for (const CatalogueRow &row : *variationRows.value()) {
        if (row.variationId() && QString::number(*row.variationId()) == variationId) {
            auto stored = variations->getVariation(variationId);
            return stored ? stored.value() : nullptr;
        }
    }
    return nullptr;
}

} // namespace quillomar
