/*
 * Checks the repository's rules for storing, deleting, listing and numbering sales against a real
 * box database. Sales and returns share one box: a sale lies under its invoice number, a return
 * under "RN-" and the invoice number, with "#" and a return key added if it has one. The tests put
 * records into the box, call the repository and compare its answer or the box afterwards. Refusals
 * come back as outcomes with a text, not as exceptions. Tables that need a fresh state clear the
 * box before a row, while the steps for the last invoice number build on one another.
 */
#include "sale_engine_fixture.h"

#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/recent_transaction_filter.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/box.h"
#include "sale_records/sale_support.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// A sale of the sample shape with the given number, status, sync state and branch.
std::shared_ptr<SellsRequest> saleNumbered(const QString &invoiceNo, const QString &status = QStringLiteral("final"),
                                           bool synced = false, std::optional<QString> location = QStringLiteral("2"))
{
    auto sale = std::make_shared<SellsRequest>(*sampleSale());
    sale->invoiceNo = invoiceNo;
    sale->status = status;
    sale->isSync = synced;
    sale->locationId = std::move(location);
    return sale;
}

// The transaction id is that of the returned sale, not of the return itself: returns are matched
// to a sale by comparing it with the sale's own transactionId.
std::shared_ptr<SellReturnRequest> returnOf(const QString &invoiceNo, std::optional<std::int64_t> transactionId,
                                            bool synced, const QString &date = QStringLiteral("2026-03-02 10:00:00"))
{
    auto ret = std::make_shared<SellReturnRequest>();
    ret->invoiceNo = invoiceNo;
    ret->transactionId = transactionId;
    ret->isSync = synced;
    ret->transactionDate = date;
    return ret;
}

class SellRepositoryTest : public SaleEngineTest {
protected:
    Box &box() { return PosBoxManager::sellsBox(); }
    // Writes past the repository and its checks, so a test can build states that cacheSell would
    // refuse, under the key the record gives for itself.
    void store(const std::shared_ptr<const SellRequestModel> &record) { box().put(record->modelId(), record); }
    // Runs the task to its end and folds the outcome into one text: empty for success, the
    // refusal's text otherwise. The tables use the same form, so an empty expected value means
    // that the call has to succeed.
    QString failureOf(QCoro::Task<TextOutcome<NoValue>> &&task)
    {
        const auto outcome = runTask(std::move(task));
        return outcome.isFailure() ? outcome.error() : QString();
    }

    QString location = QStringLiteral("2");
    SellRepositoryImpl repository{[this] { return location; }};
};

TEST_F(SellRepositoryTest, AStoredSaleIsReplacedOnlyWhileItIsAnUnsyncedDraft)
{
    const QString refused = QStringLiteral("saved_invoice_cannot_be_overwritten");
    const struct {
        const char *name;
        std::shared_ptr<SellsRequest> stored; // null: nothing stored
        QString expected;                     // empty: saved
    } cases[] = {
        {"nothing stored", nullptr, {}},
        {"unsynced draft", saleNumbered(QStringLiteral("AB-1"), QStringLiteral("draft")), {}},
        {"synced draft", saleNumbered(QStringLiteral("AB-1"), QStringLiteral("draft"), true), refused},
        {"unsynced final", saleNumbered(QStringLiteral("AB-1")), refused},
        {"unsynced suspended", saleNumbered(QStringLiteral("AB-1"), QStringLiteral("suspend")), refused},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        box().clear();
        if (c.stored)
            store(c.stored);
        // The incoming sale is a final one in all rows, so the decision rests on the stored record
        // alone.
        auto incoming = saleNumbered(QStringLiteral("AB-1"));
        incoming->salesNote = QStringLiteral("incoming");
        EXPECT_EQ(failureOf(repository.cacheSell(incoming)), c.expected);
        const auto kept = box().get<SellsRequest>(QStringLiteral("AB-1"));
        ASSERT_TRUE(kept);
        // Checked in both directions: the note must be the incoming one after a save and must not
        // be after a refusal, so a refusal that still wrote would fail.
        EXPECT_EQ(kept->salesNote == QStringLiteral("incoming"), c.expected.isEmpty());
    }
}

TEST_F(SellRepositoryTest, ASaleWithoutAnInvoiceNumberIsNeverStored)
{
    // Absent, empty and blank numbers are treated alike. The number serves as the key in the box,
    // so sales without one would compete for the same key.
    for (const std::optional<QString> &number : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("  "))}) {
        auto sale = saleNumbered(QString());
        sale->invoiceNo = number;
        EXPECT_EQ(failureOf(repository.cacheSell(sale)), QStringLiteral("invoice_could_not_be_saved"));
    }
    EXPECT_TRUE(box().isEmpty());
}

TEST_F(SellRepositoryTest, AReturnIsAlwaysWritten)
{
    auto first = returnOf(QStringLiteral("AB-1"), 7, true);
    store(first);
    // Differs from the first only in its sync state, which shows below that it took the place of
    // the synced one; a sale in that state would have been refused.
    auto again = returnOf(QStringLiteral("AB-1"), 7, false);
    EXPECT_EQ(failureOf(repository.cacheSell(again)), QString());
    EXPECT_FALSE(box().get<SellReturnRequest>(QStringLiteral("RN-AB-1"))->isSync);
    // A return's key is not a sale's.
    EXPECT_TRUE(repository.getSellById(QStringLiteral("RN-AB-1")).isFailure());
    // Nor does the return answer for the invoice number it belongs to, since no sale was stored.
    EXPECT_TRUE(repository.getSellById(QStringLiteral("AB-1")).isFailure());
}

TEST_F(SellRepositoryTest, OnlyAnUnsyncedDraftOfTheCurrentBranchIsDeleted)
{
    const QString localOnly = QStringLiteral("draft_delete_local_only");
    const QString wrongBranch = QStringLiteral("draft_delete_wrong_branch");
    // A draft without a branch is treated like one of another branch. A missing record gets the
    // same answer as a synced or final one.
    const struct {
        const char *name;
        std::shared_ptr<SellsRequest> stored;
        QString expected;
    } cases[] = {
        {"missing", nullptr, localOnly},
        {"synced draft", saleNumbered(QStringLiteral("D-1"), QStringLiteral("draft"), true), localOnly},
        {"final", saleNumbered(QStringLiteral("D-1")), localOnly},
        {"other branch", saleNumbered(QStringLiteral("D-1"), QStringLiteral("draft"), false, QStringLiteral("3")),
         wrongBranch},
        {"no branch", saleNumbered(QStringLiteral("D-1"), QStringLiteral("draft"), false, std::nullopt), wrongBranch},
        {"this branch", saleNumbered(QStringLiteral("D-1"), QStringLiteral("draft")), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        box().clear();
        if (c.stored)
            store(c.stored);
        EXPECT_EQ(failureOf(repository.deleteSell(QStringLiteral("D-1"))), c.expected);
        // The key must remain exactly when something was stored and the call was refused; for the
        // missing row there was no key to begin with.
        EXPECT_EQ(box().containsKey(QStringLiteral("D-1")), c.stored && !c.expected.isEmpty());
    }
}

TEST_F(SellRepositoryTest, PagesHoldTenSalesAndAPagePastTheEndFails)
{
    // A page fails when its start lies beyond the number of sales, with ten to a page. 23 sales:
    // page 3 starts after 20 and holds 3, page 4 would start after 30 and fails. 20 sales: page 3
    // starts after 20, exactly at the end, and is an empty page, as is page 1 of no sales. Page 0
    // fails as well.
    const struct {
        int sales;
        int page;
        bool fails;
        int rows;
        int totalPages;
    } cases[] = {
        {23, 3, false, 3, 3}, {23, 4, true, 0, 0}, {20, 3, false, 0, 2}, {0, 1, false, 0, 0}, {5, 0, true, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sales << " sales, page " << c.page);
        box().clear();
        for (int i = 1; i <= c.sales; ++i)
            store(saleNumbered(QStringLiteral("P-%1").arg(i, 2, 10, QLatin1Char('0'))));
        // A draft does not pass the filter of final sales.
        store(saleNumbered(QStringLiteral("P-99"), QStringLiteral("draft")));
        const auto page = repository.getSells(PaginationDataModel<SellsRequestPtr>(c.page, 1, {}),
                                              RecentTransactionFilter());
        ASSERT_EQ(page.isFailure(), c.fails);
        if (c.fails) {
            EXPECT_EQ(page.error(), QStringLiteral("something_went_wrong"));
            continue;
        }
        EXPECT_EQ(page.value().items().size(), c.rows);
        EXPECT_EQ(page.value().totalPages(), c.totalPages);
        EXPECT_EQ(page.value().currentPage(), c.page);
        EXPECT_EQ(page.value().perPage(), 10);
    }
}

TEST_F(SellRepositoryTest, RecentSalesListNewestFirstAndUndatedLast)
{
    const struct {
        const char *invoice;
        std::optional<QString> date;
        std::optional<std::int64_t> transactionId;
    } rows[] = {
        {"A-1", std::nullopt, 5},
        {"A-2", QStringLiteral("2026-03-01 09:00:00"), std::nullopt},
        {"A-3", QStringLiteral("2026-03-02 08:00:00.250"), std::nullopt},
        {"A-4", QStringLiteral("not a date"), 9},
        {"A-5", std::nullopt, 5},
        {"A-6", std::nullopt, std::nullopt},
        {"A-7", QStringLiteral("2026-03-01 09:00:00"), 4},
    };
    for (const auto &row : rows) {
        auto sale = saleNumbered(QString::fromLatin1(row.invoice));
        sale->transactionDate = row.date;
        sale->transactionId = row.transactionId;
        store(sale);
    }
    const auto page = repository.getSells(PaginationDataModel<SellsRequestPtr>(), RecentTransactionFilter());
    ASSERT_TRUE(page.isValue());
    QStringList order;
    for (const auto &sale : page.value().items())
        order << *sale->invoiceNo;
    // Newer dates come first; of equal dates the higher transaction id wins and a missing id goes
    // last, so A-7 stands before A-2. A date that does not read counts as none: A-4 joins the
    // undated sales and leads them with id 9. A-5 and A-1 tie at id 5, and the later key goes
    // first.
    EXPECT_EQ(order, QStringList({"A-3", "A-7", "A-2", "A-4", "A-5", "A-1", "A-6"}));
}

TEST_F(SellRepositoryTest, TheFilterPicksTheKindOfSaleAndTheSearchText)
{
    auto credit = saleNumbered(QStringLiteral("K-1"));
    credit->isCreditSale = 1;
    credit->contactId = QStringLiteral("55");
    store(credit);
    store(saleNumbered(QStringLiteral("K-2")));
    store(saleNumbered(QStringLiteral("Q-1"), QStringLiteral("quotation")));
    store(returnOf(QStringLiteral("K-1"), std::nullopt, false));
    store(returnOf(QStringLiteral("Z-9"), std::nullopt, false));

    // The final filter takes credit sales too, while the credit filter takes them alone. Returns
    // are not narrowed by the type, just by the text: even the draft filter finds RN-Z-9. An empty
    // search text counts as no search.
    const struct {
        SellRequestType type;
        std::optional<QString> query;
        QStringList sales;
        QStringList returns;
    } cases[] = {
        {SellRequestType::finalInvoice, std::nullopt, {"K-2", "K-1"}, {"RN-K-1", "RN-Z-9"}},
        {SellRequestType::creditSaleInvoice, QString(), {"K-1"}, {"RN-K-1", "RN-Z-9"}},
        {SellRequestType::finalInvoice, QStringLiteral("K-2"), {"K-2"}, {}},
        {SellRequestType::finalInvoice, QStringLiteral("5"), {"K-1"}, {}}, // the contact id
        {SellRequestType::finalInvoice, QStringLiteral("k"), {}, {}},      // case-sensitive
        {SellRequestType::quotationInvoice, QStringLiteral("Q"), {"Q-1"}, {}},
        {SellRequestType::draftInvoice, QStringLiteral("Z"), {}, {"RN-Z-9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.value_or(QStringLiteral("(none)")).toStdString());
        const RecentTransactionFilter filter(c.type, c.query);
        const auto sales = repository.getSells(PaginationDataModel<SellsRequestPtr>(), filter);
        const auto returns = repository.getSellsReturn(PaginationDataModel<SellReturnRequestPtr>(), filter);
        ASSERT_TRUE(sales.isValue() && returns.isValue());
        QStringList saleKeys, returnKeys;
        for (const auto &sale : sales.value().items())
            saleKeys << sale->modelId();
        for (const auto &ret : returns.value().items())
            returnKeys << ret->modelId();
        EXPECT_EQ(saleKeys, c.sales);
        EXPECT_EQ(returnKeys, c.returns);
    }
}

TEST_F(SellRepositoryTest, AnUnsyncedReturnWithoutTransactionIdMarksItsSaleReturned)
{
    store(saleNumbered(QStringLiteral("R-1")));
    auto byNumber = returnOf(QStringLiteral("R-1"), std::nullopt, false);
    store(byNumber);
    // The mark is worked out from the returns while the list is made, so it has to be read from a
    // listed sale.
    const auto returnedMark = [this] {
        const auto page = repository.getSells(PaginationDataModel<SellsRequestPtr>(), RecentTransactionFilter());
        return page.value().items().at(0)->isReturned;
    };
    EXPECT_TRUE(returnedMark());
    EXPECT_EQ(repository.getReturnsForSale(*saleNumbered(QStringLiteral("R-1"))).size(), 1u);

    // Once synced, a return without a transaction id has nothing left to match by: the invoice
    // number links such a return to its sale just while the return is unsynced.
    byNumber->isSync = true;
    store(byNumber);
    EXPECT_FALSE(returnedMark());
    EXPECT_TRUE(repository.getReturnsForSale(*saleNumbered(QStringLiteral("R-1"))).empty());
    // The stored sale itself never carries the mark.
    EXPECT_FALSE(box().get<SellsRequest>(QStringLiteral("R-1"))->isReturned);
}

TEST_F(SellRepositoryTest, ReturnsOfASaleAreMatchedByTransactionIdOldestFirst)
{
    auto sale = saleNumbered(QStringLiteral("T-1"), QStringLiteral("final"), true);
    sale->transactionId = 41;
    store(sale);
    auto later = returnOf(QStringLiteral("X-2"), 41, true, QStringLiteral("2026-03-05 10:00:00"));
    // The return key becomes part of the record's own key, RN-X-2#b, so several returns of one
    // invoice can lie side by side in the box.
    later->returnKey = QStringLiteral("b");
    auto earlier = returnOf(QStringLiteral("X-1"), 41, true, QStringLiteral("2026-03-04 10:00:00"));
    // Carries the sale's number but another transaction id. It must not be counted as a return of
    // T-1, although it is unsynced: the differing transaction id outweighs the equal number.
    auto otherSale = returnOf(QStringLiteral("T-1"), 42, false);
    // A transaction id of 0 neither joins the returns of sale 41 nor keeps the return from being
    // found by its invoice number below.
    auto zero = returnOf(QStringLiteral("X-3"), 0, false);
    for (const auto &ret : {later, earlier, otherSale, zero})
        store(ret);

    const auto returns = repository.getReturnsForSale(*sale);
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[0]->modelId(), QStringLiteral("RN-X-1"));
    EXPECT_EQ(returns[1]->modelId(), QStringLiteral("RN-X-2#b"));

    const struct {
        QString id;
        QString expected; // model id of the answer, empty: no_sell_found
    } lookups[] = {
        {QStringLiteral("T-1"), QStringLiteral("RN-X-1")},   // through the sale, first in key order
        {QStringLiteral("RN-X-2#b"), QStringLiteral("RN-X-2#b")}, // the return's own identity
        {QStringLiteral("X-3"), QStringLiteral("RN-X-3")},   // unsynced, by its invoice number
        {QStringLiteral("X-1"), QString()},                  // synced: only its identity finds it
    };
    for (const auto &l : lookups) {
        SCOPED_TRACE(l.id.toStdString());
        const auto found = repository.getSellReturnById(l.id);
        EXPECT_EQ(found.isValue() ? found.value()->modelId() : found.error(),
                  l.expected.isEmpty() ? QStringLiteral("no_sell_found") : l.expected);
    }
}

TEST_F(SellRepositoryTest, LastInvoiceNumberIsTheHighestRunningNumberOfThePrefix)
{
    // Numbers are compared as numbers: 10 beats 9 although "AB-9" sorts after "AB-10" as text. No
    // sale with the prefix gives 0, while AB-X alone is a failure, since the rest after the prefix
    // does not read; beside AB-5 it is passed over.
    const struct {
        QStringList stored;
        std::optional<std::int64_t> expected; // nothing: a failure
    } cases[] = {
        {{"AB-9", "AB-10", "XY-99"}, 10},
        {{}, 0},
        {{"XY-3"}, 0},
        {{"AB-X"}, std::nullopt},
        {{"AB-X", "AB-5"}, 5},
        {{"AB-2", "RN-AB-70"}, 2}, // a return does not count
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.join(QLatin1Char(',')).toStdString());
        box().clear();
        for (const QString &number : c.stored) {
            // The table gives the full key, and the return's record adds "RN-" itself, so the
            // three characters are cut off first.
            if (number.startsWith(QStringLiteral("RN-")))
                store(returnOf(number.mid(3), std::nullopt, false));
            else
                store(saleNumbered(number));
        }
        const auto last = repository.getLastInvoiceNo(QStringLiteral("AB-"));
        ASSERT_EQ(last.isValue(), c.expected.has_value());
        if (c.expected)
            EXPECT_EQ(last.value(), *c.expected);
        else
            EXPECT_FALSE(last.errorMessage().isEmpty());
    }
}

// The number follows every write of the box: each step changes the box, then the last number
// for the prefix is asked.
TEST_F(SellRepositoryTest, LastInvoiceNumberFollowsEveryWriteOfTheBox)
{
    enum class Op { putSale, putReturn, remove, clear };
    // The box is not cleared between steps, so a row's expected number depends on the rows above
    // it, and moving one can change the others. After AB-7 and AB-12 the answer is 12; when a
    // return takes the place of AB-12 it falls to 7, and it rises again when the sale is back.
    // CD-40 and 99 stay until the later clear and must not count for "AB-".
    const struct {
        Op op;
        const char *key; // the invoice number put or the key deleted
        const char *prefix;
        std::optional<std::int64_t> expected; // nothing: a failure
    } steps[] = {
        {Op::clear, "", "AB-", 0},
        {Op::putSale, "AB-7", "AB-", 7},
        {Op::putSale, "AB-12", "AB-", 12},
        {Op::putSale, "CD-40", "AB-", 12},
        {Op::putSale, "CD-40", "CD-", 40},
        {Op::putSale, "AB-12", "", std::nullopt}, // without a prefix, "AB-12" is no number
        {Op::putSale, "99", "", 99},
        {Op::putReturn, "AB-50", "AB-", 12},         // a return does not count
        {Op::putReturn, "AB-12", "AB-", 7},          // a sale replaced by a return no longer counts
        {Op::putSale, "AB-12", "AB-", 12},           // and counts again once a sale is put back
        {Op::remove, "AB-12", "AB-", 7},
        {Op::remove, "AB-50", "AB-", 7},
        {Op::putSale, "AB-X", "AB-", 7},             // a number that does not read counts as 0
        {Op::remove, "AB-7", "AB-", std::nullopt},   // ... and fails once it is the last
        {Op::putSale, "AB-0", "AB-", std::nullopt},  // of equal numbers the last key counts: "AB-X"
        {Op::remove, "AB-X", "AB-", 0},
        {Op::putReturn, "AB-Z", "AB-", 0},           // a return's number is not even read
        {Op::remove, "AB-Z", "AB-", 0},
        {Op::remove, "AB-0", "AB-", 0},
        {Op::putSale, "AB-AB-3", "AB-", 3},          // the prefix is taken out wherever it stands
        {Op::putSale, "AB-9AB-", "AB-", 9},
        {Op::remove, "AB-9AB-", "AB-", 3},
        {Op::clear, "", "AB-", 0},
        {Op::putSale, "AB-5", "AB-", 5},
    };
    for (const auto &step : steps) {
        const QString key = QString::fromLatin1(step.key);
        SCOPED_TRACE(testing::Message() << int(step.op) << " " << step.key << " prefix " << step.prefix);
        switch (step.op) {
        case Op::putSale:
            store(saleNumbered(key));
            break;
        case Op::putReturn: // under the number itself, so that it may take a sale's place
            box().put(key, returnOf(key, std::nullopt, false));
            break;
        case Op::remove:
            box().deleteKey(key);
            break;
        case Op::clear:
            box().clear();
            break;
        }
        // Asked after each step, so an answer kept from before the write would show as a wrong
        // number.
        const auto last = repository.getLastInvoiceNo(QString::fromLatin1(step.prefix));
        ASSERT_EQ(last.isValue(), step.expected.has_value()) << (last.isValue() ? QString() : last.errorMessage()).toStdString();
        if (step.expected)
            EXPECT_EQ(last.value(), *step.expected);
    }
}

TEST_F(SellRepositoryTest, AServerSaleIsStoredOnlyOnce)
{
    auto server = saleNumbered(QStringLiteral("S-1"), QStringLiteral("final"), true);
    server->transactionId = 77;
    auto local = saleNumbered(QStringLiteral("S-1"));
    local->salesNote = QStringLiteral("local");
    store(local);
    // The number is already taken by a local sale: the call reports success but leaves the local
    // record and its note as they are.
    EXPECT_EQ(failureOf(repository.cacheServerSale(server)), QString());
    EXPECT_EQ(box().get<SellsRequest>(QStringLiteral("S-1"))->salesNote, QStringLiteral("local"));

    auto fresh = saleNumbered(QStringLiteral("S-2"), QStringLiteral("final"), true);
    fresh->transactionId = 78;
    EXPECT_EQ(failureOf(repository.cacheServerSale(fresh)), QString());
    EXPECT_TRUE(box().containsKey(QStringLiteral("S-2")));

    auto unsynced = saleNumbered(QStringLiteral("S-3"));
    unsynced->transactionId = 79;
    auto noId = saleNumbered(QStringLiteral("S-4"), QStringLiteral("final"), true);
    auto draft = saleNumbered(QStringLiteral("S-5"), QStringLiteral("draft"), true);
    draft->transactionId = 80;
    // A server sale has to be synced, carry a transaction id and not be a draft; these three sales
    // miss one condition each.
    for (const auto &refused : {unsynced, noId, draft})
        EXPECT_EQ(failureOf(repository.cacheServerSale(refused)), QStringLiteral("invoice_not_found"));
    // S-1 and S-2 remain; none of the refused sales left a record.
    EXPECT_EQ(box().length(), 2);
}

} // namespace
} // namespace quillomar::test
