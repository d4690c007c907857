#pragma once

// What the push job's uploaders share: the run as they see it, and the reads of the boxes they
// send from. Included by the uploaders and the push job only.
#include "features/local_account/local_account.h"
#include "features/sell/sell.h"
#include "features/sell_return/sell_return.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/release_on_pool.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <compare>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class OnlineSyncableModel;

// The records of one category a run gathered (the push job's entitiesToSync holds one list per
// category).
using SyncableRecords = std::vector<std::shared_ptr<const OnlineSyncableModel>>;

// One push run as an uploader sees it. Copied into every step, so that a step can still ask after
// an await whether the job (and the uploader it holds) is there at all.
struct UploadRun {
    // The push job; null once it went.
    QPointer<QObject> job;
    // The run is still in the session it started in (false once the job went or was closed).
    std::function<bool()> current;

    bool alive() const { return !job.isNull(); }
};

namespace upload_kit {

// A record the back-end refused (a return, a sale, any record of a batch) is sent again only
// after this pause, doubling after every further refusal up to the longest pause: it is retried
// as the back-end may come to take it, without a request for it every run.
inline constexpr qint64 kFirstRefusalPauseMs = 60'000;
inline constexpr qint64 kLongestRefusalPauseMs = 30 * 60'000;

inline const QString kUnsent = QString::fromLatin1(LocalAccountBoxes::kUnsentValue);
inline const QString kPendingWork = QString::fromLatin1(LocalAccountBoxes::kPendingWorkIndex);

// How many records of the box are unsent: from the pending-work index when the box keeps it,
// else by gathering them.
template <typename Gather>
std::size_t unsentCount(const Box &box, Gather gather)
{
    return box.hasIndex(kPendingWork) ? std::size_t(box.indexCount(kPendingWork, kUnsent)) : gather().size();
}

// Whether the box holds an unsent record, from its pending-work index; nothing when it keeps none.
inline std::optional<bool> holdsUnsent(const Box &box)
{
    if (!box.hasIndex(kPendingWork))
        return std::nullopt;
    return box.indexContains(kPendingWork, kUnsent);
}

// The unsent records of a box kept in key order; from the pending-work index when the box
// keeps it, so that a large box is not decoded whole.
template <typename T>
std::vector<std::shared_ptr<const T>> unsentRecords(const Box &box)
{
    std::vector<std::shared_ptr<const T>> out;
    const auto keep = [&out](const RecordPtr &record) {
        auto typed = std::dynamic_pointer_cast<const T>(record);
        if (typed && !typed->isSynced())
            out.push_back(std::move(typed));
    };
    if (box.hasIndex(kPendingWork)) {
        for (const BoxKey &key : box.indexKeys(kPendingWork, kUnsent))
            keep(box.record(key));
    } else {
        box.forEachRecord([&keep](const BoxKey &, const RecordPtr &record) { keep(record); });
    }
    return out;
}

// The keys of the sales box's unsent returns, in ascending order, from its index of them;
// nothing when the box keeps that index or the pending-work index not.
inline std::optional<std::vector<BoxKey>> unsentReturnKeys(const Box &sales)
{
    static const QString unsentReturns = QString::fromLatin1(LocalAccountBoxes::kUnsentReturnsIndex);
    if (!sales.hasIndex(kPendingWork) || !sales.hasIndex(unsentReturns))
        return std::nullopt;
    return sales.indexKeys(unsentReturns, kUnsent);
}

// The records of the list that are of type T, in order.
template <typename T>
std::vector<std::shared_ptr<const T>> recordsOf(const SyncableRecords &records)
{
    std::vector<std::shared_ptr<const T>> out;
    for (const auto &record : records)
        if (auto typed = std::dynamic_pointer_cast<const T>(record))
            out.push_back(std::move(typed));
    return out;
}

// The box still holds, under the key, the very instance that was sent.
inline bool holdsSent(const Box &box, const BoxKey &key, const StoredObject *sent)
{
    return box.containsKey(key) && box.record(key).get() == sent;
}

inline QString invoiceText(const SellsRequest &sale) { return sale.invoiceNo.value_or(QString()); }

// The order in which this till made its sales, read from their invoice numbers (their keys in the
// sales box): the device's prefix, then its running counter as a number, so that "-9" comes
// before "-10" and "-99" before "-100", where the text order puts "-10" and "-100" right after
// "-1". The counter is the one sure witness of that order: it is stored with the device's
// configuration and never goes back (at start it is raised past the last number the box holds),
// it survives restarts, and a sale edited later keeps its number; the sale's time is only as
// good as the clock and counts seconds. Numbers of another form (no trailing digits) fall back
// to the text order among themselves.
inline std::strong_ordering makingOrder(QStringView a, QStringView b)
{
    const auto digitsFrom = [](QStringView text) {
        qsizetype start = text.size();
        while (start > 0 && text[start - 1] >= QLatin1Char('0') && text[start - 1] <= QLatin1Char('9'))
            --start;
        return start;
    };
    const auto significant = [](QStringView digits) {
        qsizetype first = 0;
        while (first < digits.size() && digits[first] == QLatin1Char('0'))
            ++first;
        return digits.mid(first);
    };
    const auto asOrder = [](int compared) {
        return compared < 0 ? std::strong_ordering::less
                            : compared > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    };
    const qsizetype aStart = digitsFrom(a);
    const qsizetype bStart = digitsFrom(b);
    if (const int prefix = a.left(aStart).compare(b.left(bStart)); prefix != 0)
        return asOrder(prefix);
    const QStringView aNumber = significant(a.mid(aStart));
    const QStringView bNumber = significant(b.mid(bStart));
    if (aNumber.size() != bNumber.size())
        return aNumber.size() < bNumber.size() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (const int number = aNumber.compare(bNumber); number != 0)
        return asOrder(number);
    return asOrder(a.compare(b));
}

// Box keys in that order: text keys (the sales box's) by their making order, numbers after them.
inline bool madeBefore(const BoxKey &a, const BoxKey &b)
{
    if (a.isText() && b.isText())
        return makingOrder(a.text(), b.text()) < 0;
    if (a.isText() != b.isText())
        return a.isText();
    return a < b;
}

// The returns in the order they were made: by the time each was recorded (returns stamp it to
// the microsecond), then by the making order of the sales they return.
inline bool returnMadeBefore(const SellReturnRequest &a, const SellReturnRequest &b)
{
    // "yyyy-MM-dd HH:mm:ss[.zzz...]", with a "T" or a blank: compared as text, the blank first.
    const auto when = [](const SellReturnRequest &r) {
        QString text = r.transactionDate.value_or(QString()).trimmed();
        if (text.size() > 10 && text[10] == QLatin1Char('T'))
            text[10] = QLatin1Char(' ');
        return text;
    };
    const QString aWhen = when(a);
    const QString bWhen = when(b);
    // A return without its time goes after those with one.
    if (aWhen.isEmpty() != bWhen.isEmpty())
        return bWhen.isEmpty();
    if (const int compared = aWhen.compare(bWhen); compared != 0)
        return compared < 0;
    if (const auto sales = makingOrder(a.invoiceNo.value_or(QString()), b.invoiceNo.value_or(QString())); sales != 0)
        return sales < 0;
    return makingOrder(a.modelId(), b.modelId()) < 0;
}

// The sale's record in the sales box under its invoice number, when it is a sale.
inline std::shared_ptr<const SellsRequest> storedSale(const QString &invoiceNo)
{
    Box &sales = PosBoxManager::sellsBox();
    if (invoiceNo.isEmpty() || !sales.containsKey(invoiceNo))
        return nullptr;
    return sales.get<SellsRequest>(invoiceNo);
}

} // namespace upload_kit

} // namespace quillomar
