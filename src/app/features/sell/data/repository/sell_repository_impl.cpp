/*
 * Keeps sales and their returns in one sales box, where both kinds of record sit side by side and
 * are told apart by their dynamic type. Page lists gather records through forEachOfKind, which
 * picks between the kind index and a walk of the whole box, then filter them and cut out one page.
 * The link from a return to its sale is worked out on each read by isReturnForSale. Writes of a
 * sale look at what already sits under its invoice number first, so a finished or synced sale is
 * not replaced. Standard exceptions raised while using the box end here, as a failed outcome or,
 * in getReturnsForSale, as an empty list.
 */
#include "features/sell/data/repository/sell_repository_impl.h"

#include "features/core/core.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/domain/recent_transaction_filter.h"
#include "features/sell_return/sell_return.h"
#include "localization/localization_service.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/typed_walks.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/backend_value.h"
#include "utils/error_text.h"
#include "utils/stored_date_time.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quillomar {

namespace {

Box &salesBox()
{
    return PosBoxManager::sellsBox();
}

// The key is a translation key, looked up at the moment of failure, so the outcome carries text in
// the language then in use.
template <typename T>
TextOutcome<T> failWith(const char *key)
{
    return TextOutcome<T>::failure(translate(QString::fromLatin1(key)));
}

// Newest first: dated before undated, later date first, then higher transaction id, then the
// greater invoice number text.
struct RecentSaleKey {
    std::optional<QDateTime> date;
    std::int64_t transactionId;
    QString invoiceNo;
    SellsRequestPtr sale;
};

bool comesBefore(const RecentSaleKey &a, const RecentSaleKey &b)
{
    // Past this test either both dates are set or neither is, so the next line needs to check only
    // one of them before reading both.
    if (a.date.has_value() != b.date.has_value())
        return a.date.has_value();
    if (a.date && *a.date != *b.date)
        return *a.date > *b.date;
    if (a.transactionId != b.transactionId)
        return a.transactionId > b.transactionId;
    // Compared as text, not as numbers: with equal dates and ids, "A9" comes before "A10".
    return a.invoiceNo > b.invoiceNo;
}

// Positions of page p among n rows, or nothing when the page does not exist.
std::optional<std::pair<qsizetype, qsizetype>> pageRange(qsizetype n, int p)
{
    const qsizetype per = PaginationDataModel<SellsRequestPtr>::kPerPage;
    if (p < 1)
        return std::nullopt;
    // Widened before the multiplication, so a very large page number does not overflow int.
    const qsizetype start = qsizetype(p - 1) * per;
    // A start equal to n is let through, which is what makes page 1 of an empty list an empty page
    // and not a failure.
    if (start > n)
        return std::nullopt;
    // The end is exclusive and capped at n: with 10 rows a page and 25 rows, page 3 covers 20 up
    // to 25.
    return std::make_pair(start, std::min(n, qsizetype(p) * per));
}

// Rounds up: at 10 rows a page, 25 rows give (25 + 9) / 10 = 3 pages, and 0 rows give 0.
int totalPagesOf(qsizetype n)
{
    const qsizetype per = PaginationDataModel<SellsRequestPtr>::kPerPage;
    return int((n + per - 1) / per);
}

const QString &returnKind()
{
    static const QString value = QStringLiteral("return");
    return value;
}

// The prefix keeps sale kinds apart from returnKind(): a sale whose status were "return" would be
// filed as "sale:return", not among the returns.
QString saleKind(const QString &status)
{
    return QStringLiteral("sale:") + status;
}

// Calls f(key, record) for every T that gives the value to the kind index, in key order. When the
// kind is a large part of the box (final sales, mostly), or the box keeps no such index, every
// T of the box is walked instead and f checks what it gets: a whole-box read decodes on the
// thread pool, one record at a time does not, so past about a quarter of the box the whole read
// is quicker.
template <typename T, typename F>
void forEachOfKind(const Box &box, const QString &value, F &&f)
{
    const QString index = QString::fromLatin1(SellRepositoryImpl::kKindIndex);
    // The index is used up to exactly a quarter: in a box of 1000 records, 250 of the kind give
    // 1000 > 1000, which is false, while 251 give 1004 and switch to the whole walk.
    if (!box.hasIndex(index) || box.indexCount(index, value) * 4 > box.length()) {
        forEachSharedOf<T>(box, [&](const BoxKey &key, std::shared_ptr<const T> record) { f(key, std::move(record)); });
        return;
    }
    for (const BoxKey &key : box.indexKeys(index, value)) {
        // A key that yields no T is passed over, so f never receives a null record.
        if (auto record = box.get<T>(key))
            f(key, std::move(record));
    }
}

// The invoice number a record of the sales box counts with for the next one: a sale's, not a
// return's.
std::optional<QString> invoiceNumberOf(const SellRequestModel &model)
{
    if (model.type() == SellRequestModelType::sellReturn)
        return std::nullopt;
    return model.modelId();
}

} // namespace

// Shares invoiceNumberOf with the unindexed branch of getLastInvoiceNo, so both ways of finding
// the last number count the same records. A change to the rule belongs in that helper.
BoxIndex SellRepositoryImpl::invoiceNumberIndex()
{
    return typedIndex<SellRequestModel>(QString::fromLatin1(kInvoiceNumberIndex),
                                          [](const BoxKey &, const SellRequestModel &record) {
                                              if (auto number = invoiceNumberOf(record))
                                                  return BoxIndex::Values{std::move(*number)};
                                              return BoxIndex::Values{};
                                          });
}

// The values made here must be spelled exactly as the ones getSells and the return lookups ask
// for, which is why both sides build them with saleKind and returnKind.
BoxIndex SellRepositoryImpl::kindIndex()
{
    return {QString::fromLatin1(kKindIndex), [](const BoxKey &, const StoredObject &record) {
                if (dynamic_cast<const SellReturnRequest *>(&record))
                    return BoxIndex::Values{returnKind()};
                const auto *sale = dynamic_cast<const SellsRequest *>(&record);
                // A sale without a status gets no entry, so a lookup through the index does not
                // reach it.
                if (!sale || !sale->status)
                    return BoxIndex::Values{};
                BoxIndex::Values values{saleKind(*sale->status)};
                const QString credit = sellRequestStatusText(SellRequestType::creditSaleInvoice);
                // An absent isCreditSale compares unequal to 1, so such a final sale is filed
                // under its status alone.
                if (*sale->status == sellRequestStatusText(SellRequestType::finalInvoice) && sale->isCreditSale == 1)
                    values.push_back(saleKind(credit));
                return values;
            }};
}

// The callback is kept and asked again at each delete, so a change of branch takes effect without
// a new repository. It may be empty; deleteSell checks for that.
SellRepositoryImpl::SellRepositoryImpl(std::function<QString()> currentLocationId)
    : currentLocationId_(std::move(currentLocationId))
{
}

// Ids take precedence over invoice numbers. Two ids of 7 match, two ids of 0 do not, and a return
// that has an id never matches a sale without one, even when their invoice numbers agree.
bool SellRepositoryImpl::isReturnForSale(const SellReturnRequest &ret, const SellsRequest &sale)
{
    if (ret.transactionId && sale.transactionId)
        return *ret.transactionId > 0 && *ret.transactionId == *sale.transactionId;
    if (!ret.transactionId)
        return !ret.isSync && ret.invoiceNo && sale.invoiceNo && *ret.invoiceNo == *sale.invoiceNo;
    return false;
}

Outcome<SellsRequestPtr> SellRepositoryImpl::getSellById(const QString &invoiceNo) const
{
    try {
        // A sale is kept under its invoice number, so the key finds it without decoding the box.
        if (auto direct = salesBox().get<SellsRequest>(invoiceNo); direct && direct->invoiceNo == invoiceNo)
            return SellsRequestPtr(std::move(direct));
        // Reached when the key gave no sale carrying this number. The walk compares the field
        // itself, so it also finds a sale stored under some other key; the first one met is kept.
        SellsRequestPtr found;
        forEachSharedOf<SellsRequest>(salesBox(), [&](const BoxKey &, SellsRequestPtr sale) {
            if (!found && sale->invoiceNo && *sale->invoiceNo == invoiceNo)
                found = std::move(sale);
        });
        if (found)
            return found;
    } catch (const std::exception &) {
        // Answered as not found; the reason stays in the log.
        warnCurrentError(u"Sales: a sale could not be looked up");
    }
    return Outcome<SellsRequestPtr>::failure(businessFailure(translate(QStringLiteral("no_sell_found"))));
}

// Takes sales and returns alike, stored under modelId(). Nothing is awaited between the check of
// the stored record and the put, so the coroutine does not give up control between the two.
QCoro::Task<TextOutcome<NoValue>> SellRepositoryImpl::cacheSell(SellRequestModelPtr record)
{
    try {
        if (!record)
            co_return failWith<NoValue>("invoice_could_not_be_saved");
        // Null for a return, which therefore skips both the invoice number check and the overwrite
        // check below.
        const auto *sale = dynamic_cast<const SellsRequest *>(record.get());
        // A sale is kept under its invoice number; without one it would sit under a
        // meaningless key and be refused by every later upload.
        if (sale && (!sale->invoiceNo || sale->invoiceNo->trimmed().isEmpty()))
            co_return failWith<NoValue>("invoice_could_not_be_saved");
        const QString key = record->modelId();
        Box &box = salesBox();
        if (sale) {
            if (const auto stored = box.get<SellsRequest>(key)) {
                // Only a draft not yet synced may be replaced, for instance when it is edited or
                // completed into a final sale. A final, suspended or synced sale under the same
                // number stays as it is.
                if (!stored->isDraft() || stored->isSync)
                    co_return failWith<NoValue>("saved_invoice_cannot_be_overwritten");
            }
        }
        box.put(key, record);
        co_return NoValue{};
    } catch (const StateError &error) {
        // A StateError answers with its own text, passed through translation; the handler after it
        // gives one general message.
        co_return TextOutcome<NoValue>::failure(translate(errorText(error)));
    } catch (const std::exception &) {
        co_return failWith<NoValue>("invoice_could_not_be_saved");
    }
}

// Removes a draft only while it is unsynced and belongs to the current branch; each refusal has
// its own message and leaves the box untouched.
QCoro::Task<TextOutcome<NoValue>> SellRepositoryImpl::deleteSell(QString invoiceNo)
{
    try {
        Box &box = salesBox();
        const auto stored = box.get<SellsRequest>(invoiceNo);
        if (!stored || !stored->isDraft() || stored->isSync)
            co_return failWith<NoValue>("draft_delete_local_only");
        // Without a callback the current branch is empty text, so a draft that names a branch is
        // refused.
        const QString current = currentLocationId_ ? currentLocationId_() : QString();
        if (!stored->locationId || *stored->locationId != current)
            co_return failWith<NoValue>("draft_delete_wrong_branch");
        box.deleteKey(invoiceNo);
        co_return NoValue{};
    } catch (const std::exception &) {
        co_return failWith<NoValue>("draft_delete_failed");
    }
}

// Works in three steps: gather and sort all matching sales, cut out the page, then mark the sales
// of that page as returned or not. The sort has to cover every match before the cut, or pages
// would overlap or miss sales.
TextOutcome<PaginationDataModel<SellsRequestPtr>>
SellRepositoryImpl::getSells(const PaginationDataModel<SellsRequestPtr> &page,
                             const RecentTransactionFilter &filter) const
{
    using Page = PaginationDataModel<SellsRequestPtr>;
    try {
        std::vector<RecentSaleKey> sales;
        std::vector<SellReturnRequestPtr> returns;
        const Box &box = salesBox();
        // Only the sales of the filter's kind are decoded (a credit sale is one of each kind).
        const QString kind = saleKind(sellRequestStatusText(filter.type));
        forEachOfKind<SellsRequest>(box, kind, [&](const BoxKey &, SellsRequestPtr sale) {
            if (!filter.applyFilter(*sale))
                return;
            const auto date = sale->transactionDate ? parseStoredDateTime(*sale->transactionDate) : std::nullopt;
            // Braced values are evaluated left to right, so the sale must stay last: moved any
            // earlier, it would be null when its other fields are read. A missing id counts as -1
            // and sorts after real ids of the same date.
            sales.push_back({date, sale->transactionId.value_or(-1),
                             sale->invoiceNo.value_or(QString()), std::move(sale)});
        });
        // Read once into memory, so marking the page compares against this list and does not go
        // back to the box for each sale.
        forEachOfKind<SellReturnRequest>(box, returnKind(), [&](const BoxKey &, SellReturnRequestPtr ret) {
            returns.push_back(std::move(ret));
        });
        std::stable_sort(sales.begin(), sales.end(), comesBefore);

        const auto range = pageRange(qsizetype(sales.size()), page.currentPage());
        if (!range) {
            qDebug() << "Recent sales: page" << page.currentPage() << "is out of range of" << sales.size() << "sales";
            return failWith<Page>("something_went_wrong");
        }
        QList<SellsRequestPtr> items;
        for (qsizetype i = range->first; i < range->second; ++i) {
            const SellsRequest &sale = *sales[std::size_t(i)].sale;
            const bool returned = std::any_of(returns.begin(), returns.end(),
                                              [&](const SellReturnRequestPtr &r) { return isReturnForSale(*r, sale); });
            // The stored record is shared and const, so the flag goes onto a copy. It is set even
            // when false, which replaces whatever flag was stored, and the copy is not written
            // back.
            SellsRequest::Changes changes;
            changes.isReturned = returned;
            items.append(sale.copyWith(changes));
        }
        return Page(page.currentPage(), totalPagesOf(qsizetype(sales.size())), std::move(items));
    } catch (const std::exception &error) {
        qDebug() << "Recent sales could not be read:" << error.what();
        return failWith<Page>("something_went_wrong");
    }
}

// Returns are not sorted here: pages follow the order in which forEachOfKind delivers them.
TextOutcome<PaginationDataModel<SellReturnRequestPtr>>
SellRepositoryImpl::getSellsReturn(const PaginationDataModel<SellReturnRequestPtr> &page,
                                   const RecentTransactionFilter &filter) const
{
    using Page = PaginationDataModel<SellReturnRequestPtr>;
    try {
        std::vector<SellReturnRequestPtr> returns;
        forEachOfKind<SellReturnRequest>(salesBox(), returnKind(), [&](const BoxKey &, SellReturnRequestPtr ret) {
            if (filter.applyFilter(*ret))
                returns.push_back(std::move(ret));
        });
        const auto range = pageRange(qsizetype(returns.size()), page.currentPage());
        if (!range)
            return failWith<Page>("something_went_wrong");
        QList<SellReturnRequestPtr> items(returns.begin() + range->first, returns.begin() + range->second);
        return Page(page.currentPage(), totalPagesOf(qsizetype(returns.size())), std::move(items));
    } catch (const std::exception &) {
        return failWith<Page>("something_went_wrong");
    }
}

std::vector<SellReturnRequestPtr> SellRepositoryImpl::getReturnsForSale(const SellsRequest &sale) const
{
    std::vector<SellReturnRequestPtr> returns;
    try {
        forEachOfKind<SellReturnRequest>(salesBox(), returnKind(), [&](const BoxKey &, SellReturnRequestPtr ret) {
            if (isReturnForSale(*ret, sale))
                returns.push_back(std::move(ret));
        });
    } catch (const std::exception &) {
        // Drops whatever was gathered before the error, so a caller gets the full list or none; an
        // empty result does not tell a failure from a sale without returns.
        return {};
    }
    // Oldest first, with dates compared as their stored text. A return without a date counts as
    // empty text and comes first, and equal dates keep the order of the walk.
    std::stable_sort(returns.begin(), returns.end(), [](const SellReturnRequestPtr &a, const SellReturnRequestPtr &b) {
        return a->transactionDate.value_or(QString()) < b->transactionDate.value_or(QString());
    });
    return returns;
}

// The id may be a sale's invoice number or a return's own identity. If a sale carries it, the
// first return linked to that sale is the answer.
TextOutcome<SellReturnRequestPtr> SellRepositoryImpl::getSellReturnById(const QString &id) const
{
    try {
        SellsRequestPtr sale;
        std::vector<SellReturnRequestPtr> returns;
        // One pass gathers both sides, and matching waits until it ends, because a return can be
        // met before its sale.
        salesBox().forEachRecord([&](const BoxKey &, const RecordPtr &record) {
            if (auto ret = std::dynamic_pointer_cast<const SellReturnRequest>(record)) {
                returns.push_back(std::move(ret));
                return;
            }
            auto candidate = std::dynamic_pointer_cast<const SellsRequest>(record);
            if (!sale && candidate && candidate->invoiceNo && *candidate->invoiceNo == id)
                sale = std::move(candidate);
        });
        for (const auto &ret : returns) {
            // With no such sale in the box, the id is tried as the return's own key, then as the
            // invoice number of a return not yet synced.
            const bool matches = sale ? isReturnForSale(*ret, *sale)
                                      : ret->modelId() == id || (!ret->isSync && ret->invoiceNo && *ret->invoiceNo == id);
            if (matches)
                return ret;
        }
    } catch (const std::exception &) {
        // Answered as not found; the reason stays in the log.
        warnCurrentError(u"Sales: a return could not be looked up");
    }
    return failWith<SellReturnRequestPtr>("no_sell_found");
}

Outcome<std::int64_t> SellRepositoryImpl::getLastInvoiceNo(const QString &prefix) const
{
    try {
        // The sale with the highest running number after the prefix is taken out; of equal
        // numbers (a number that does not read counts as 0), the last in key order. Its
        // number must read.
        std::optional<std::pair<std::int64_t, QString>> last;
        // With prefix "INV-", "INV-12" leaves "12" and counts as 12. The remaining text is kept
        // beside the number so that it can be read again at the end.
        const auto consider = [&](const QString &invoiceNo) {
            if (!invoiceNo.contains(prefix))
                return;
            QString rest = invoiceNo;
            // An empty prefix is contained in every number, so all of them are considered and left
            // whole.
            if (!prefix.isEmpty())
                rest.remove(prefix);
            const std::int64_t number = parseWholeNumber(rest).value_or(0);
            if (!last || number >= last->first)
                last.emplace(number, std::move(rest));
        };
        const Box &box = salesBox();
        const QString index = QString::fromLatin1(kInvoiceNumberIndex);
        if (box.hasIndex(index)) {
            box.forEachIndexValue(index, [&](const BoxKey &, const QString &invoiceNo) { consider(invoiceNo); });
        } else {
            box.forEachOf<SellRequestModel>([&](const BoxKey &, const SellRequestModel &record) {
                if (const auto number = invoiceNumberOf(record))
                    consider(*number);
            });
        }
        // No number with this prefix is a success with 0, not a failure.
        if (!last)
            return std::int64_t(0);
        // Read again because a kept 0 may stand for text that is no number. If "INV-x" is the only
        // match, "x" fails here and the throw below becomes the failed outcome; beside "INV-3" it
        // loses to 3 and does no harm.
        const auto number = parseWholeNumber(last->second);
        if (!number)
            throw std::invalid_argument("Invalid invoice number: " + last->second.toStdString());
        return *number;
    } catch (const std::exception &error) {
        return Outcome<std::int64_t>::failure(businessFailure(errorText(error)));
    }
}

// Accepts only a synced final sale that has both a transaction id and an invoice number; anything
// else is answered as not found.
QCoro::Task<TextOutcome<NoValue>> SellRepositoryImpl::cacheServerSale(SellsRequestPtr sale)
{
    try {
        if (!sale || !sale->isSync || sale->status.value_or(QString()) != QStringLiteral("final")
            || !sale->transactionId || !sale->invoiceNo || sale->invoiceNo->isEmpty())
            co_return failWith<NoValue>("invoice_not_found");
        Box &box = salesBox();
        // Whatever already sits under this number wins and the call still succeeds, so repeating
        // it changes nothing and a local record is not overwritten by the server's copy.
        if (box.containsKey(*sale->invoiceNo))
            co_return NoValue{};
        box.put(*sale->invoiceNo, sale);
        co_return NoValue{};
    } catch (const std::exception &) {
        co_return failWith<NoValue>("invoice_could_not_be_saved");
    }
}

} // namespace quillomar
