// The recent-transactions controller over a real sales box: tabs, search, pages, the server
// look-up, busy marks and the preparation of a return.
#include "features/variations/data/variation_model.h"
#include "recent_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// Adds nothing to the shared fixture but its own suite name; these tests drive the controller with
// no dialog.
class RecentController : public RecentFixture {};

TEST_F(RecentController, TabsAndSearchAsATable)
{
    store({QStringLiteral("INV-1")});
    store({QStringLiteral("INV-2"), QStringLiteral("final"), QStringLiteral("2026-03-02 09:00:00"),
           QStringLiteral("30"), QStringLiteral("7"), 1}); // a credit sale
    // The lower-case number is deliberate: it separates a case-sensitive prefix from one that
    // ignores case.
    store({QStringLiteral("inv-3"), QStringLiteral("final"), QStringLiteral("2026-03-03 09:00:00")});
    store({QStringLiteral("D-4"), QStringLiteral("draft"), QStringLiteral("2026-03-04 09:00:00")});
    store({QStringLiteral("Q-5"), QStringLiteral("quotation")});
    // Its number does not start with INV but its contact id does, so it can only match that search
    // through the contact. It is also the oldest sale and comes last.
    store({QStringLiteral("X-6"), QStringLiteral("final"), QStringLiteral("2026-02-01 09:00:00"),
           QStringLiteral("5"), QStringLiteral("INV-contact")});
    makeController();

    // The cases share one controller, so their order matters. A case with no query leaves the
    // search as it is, and those cases come first, before any search has been made.
    const struct {
        const char *name;
        SellRequestType type;
        std::optional<QString> query;
        QStringList expected;
    } cases[] = {
        {"final, newest first", SellRequestType::finalInvoice, std::nullopt,
         {"inv-3", "INV-2", "INV-1", "X-6"}},
        {"a credit sale is on the credit tab too", SellRequestType::creditSaleInvoice, std::nullopt, {"INV-2"}},
        {"drafts", SellRequestType::draftInvoice, std::nullopt, {"D-4"}},
        {"quotations by their own kind", SellRequestType::quotationInvoice, std::nullopt, {"Q-5"}},
        {"the prefix is case-sensitive; a contact id counts", SellRequestType::finalInvoice, QStringLiteral("INV"),
         {"INV-2", "INV-1", "X-6"}},
        {"lower case finds only lower case", SellRequestType::finalInvoice, QStringLiteral("inv"), {"inv-3"}},
        {"a leading blank matches nothing", SellRequestType::finalInvoice, QStringLiteral(" INV"), {}},
        {"the credit tab searches too", SellRequestType::creditSaleInvoice, QStringLiteral("INV-1"), {}},
    };
    // For example, INV on the final tab finds INV-2 and INV-1 by number and X-6 by contact, and
    // leaves out inv-3. INV-1 on the credit tab finds nothing, because the only sale there is
    // INV-2.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->onSelect(c.type);
        if (c.query)
            controller->onSearch(*c.query);
        // The lists are compared with their order, so this checks the sorting, newest first, along
        // with the filter.
        EXPECT_EQ(shownInvoices(), c.expected);
    }
    // The trimmed query is what the empty state offers to look up.
    controller->onSearch(QStringLiteral("  INV-9 "));
    // Only this accessor trims. The filter works on the text as typed, which is why the leading
    // blank in the table above matched nothing.
    EXPECT_EQ(controller->query(), QStringLiteral("INV-9"));
}

// The three sales have falling dates, so rows 0, 1 and 2 are INV-1, INV-2 and INV-3, and the
// checks can go by index.
TEST_F(RecentController, RowsCarryTheSaleOrTheReturn)
{
    store({QStringLiteral("INV-1"), QStringLiteral("final"), QStringLiteral("2026-03-01 09:00:00"),
           QStringLiteral("20")});
    // Two faults in one sale: an amount that is not a number, shown as a dash, and a contact that
    // is not among the customers, shown as the translated placeholder.
    store({QStringLiteral("INV-2"), QStringLiteral("final"), QStringLiteral("2026-03-01 08:00:00"),
           QStringLiteral("abc"), QStringLiteral("99")});
    // Three decimals, to show the rounding to two: 12.345 becomes 12.35.
    store({QStringLiteral("INV-3"), QStringLiteral("final"), QStringLiteral("2026-02-01 08:00:00"),
           QStringLiteral("12.345")});
    storeReturn(QStringLiteral("INV-1"), QStringLiteral("r1"), 1);
    makeController();

    const auto sales = controller->transactions().items();
    // Fatal, because the checks below index the rows.
    ASSERT_EQ(sales.size(), 3);
    EXPECT_EQ(sales[0].customerName, QStringLiteral("Mira Holt"));
    EXPECT_EQ(sales[0].amount, QStringLiteral("20.00"));
    EXPECT_EQ(sales[2].amount, QStringLiteral("12.35"));
    EXPECT_EQ(sales[0].type, QStringLiteral("final"));
    EXPECT_TRUE(sales[0].isPartiallyReturned);
    EXPECT_FALSE(sales[0].isFullyReturned);
    EXPECT_EQ(sales[1].amount, QStringLiteral("—"));
    EXPECT_EQ(sales[1].customerName, translate(QStringLiteral("unavailable_customer")));
    EXPECT_FALSE(sales[1].isPartiallyReturned || sales[1].isFullyReturned);

    controller->onSelect(SellRequestType::returnInvoice);
    const auto returns = controller->transactions().items();
    ASSERT_EQ(returns.size(), 1);
    // A return row carries the number of the sale it belongs to. Its customer id and type stay
    // empty, and the id of the return is what tells it apart.
    EXPECT_EQ(returns[0].invoiceNo, QStringLiteral("INV-1"));
    EXPECT_TRUE(returns[0].customerId.isEmpty());
    EXPECT_TRUE(returns[0].type.isEmpty());
    // One of the two units of a sale worth 20, hence 10.00.
    EXPECT_EQ(returns[0].amount, QStringLiteral("10.00"));
    EXPECT_TRUE(returns[0].returnModelId.has_value());

    // Returning the rest makes the sale fully returned.
    storeReturn(QStringLiteral("INV-1"), QStringLiteral("r2"), 1, QStringLiteral("2026-03-03 10:00:00"));
    // Going back to the final tab and fetching the rows again is needed, as the list read earlier
    // is a snapshot. The returns of 1 and 1 now add up to the 2 units sold.
    controller->onSelect(SellRequestType::finalInvoice);
    EXPECT_TRUE(controller->transactions().items()[0].isFullyReturned);
}

TEST_F(RecentController, PagesOfTenAndWhatLiesBeyond)
{
    // 23 sales, one a day: INV-01 is the oldest.
    for (int i = 1; i <= 23; ++i)
        store({QStringLiteral("INV-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("final"),
               QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate) + QStringLiteral(" 10:00:00")});
    makeController();
    auto page = controller->transactions();
    // 23 sales at ten a page make pages of 10, 10 and 3.
    EXPECT_EQ(page.totalPages(), 3);
    EXPECT_EQ(page.items().front().invoiceNo, QStringLiteral("INV-23"));

    // Page 3 skips the first 20 rows and shows the last three, which are the oldest sales.
    controller->onPageChanged(3);
    page = controller->transactions();
    EXPECT_EQ(page.currentPage(), 3);
    EXPECT_EQ(shownInvoices(), (QStringList{"INV-03", "INV-02", "INV-01"}));

    // A search always goes back to page 1, the tab is kept.
    controller->onSearch(QStringLiteral("INV-1"));
    // The search was made from page 3. Without the reset it would skip 20 rows of a result that
    // has only ten.
    EXPECT_EQ(controller->pagination().currentPage(), 1);
    // INV-10 to INV-19 match, ten in all; INV-01 does not, since a 0 follows its dash.
    EXPECT_EQ(controller->transactions().items().size(), 10);

    // A page that starts past the end is the empty page 1 of 1; one that starts at the end
    // keeps its number with no rows.
    controller->onSearch(QString());
    // Page 4 would start at row 30 of 23, which is past the end, so the result falls back to page
    // 1 of 1.
    controller->onPageChanged(4);
    page = controller->transactions();
    EXPECT_EQ(page.currentPage(), 1);
    EXPECT_EQ(page.totalPages(), 1);
    EXPECT_TRUE(page.items().isEmpty());
    // Deleting three leaves 20 sales. Page 3 then starts at row 20, exactly at the end and not
    // past it, so it keeps its number.
    for (int i = 21; i <= 23; ++i)
        box().deleteKey(BoxKey(QStringLiteral("INV-%1").arg(i)));
    controller->onPageChanged(3);
    page = controller->transactions();
    EXPECT_EQ(page.currentPage(), 3);
    EXPECT_TRUE(page.items().isEmpty());
}

// The steps share one controller and one scripted back-end: stored here, unknown to the server,
// found on the server, and offline. The counts of requests and errors build up until they are
// cleared.
TEST_F(RecentController, LookingUpAnInvoiceThatIsNotHere)
{
    store({QStringLiteral("INV-1")});
    store({QStringLiteral("D-7"), QStringLiteral("draft")});
    goOnline();
    makeController();
    // An empty data list is how the back-end says it does not know the number; the reply itself is
    // a normal one.
    backend.on("GET", QStringLiteral("connector/api/sell/*"),
               ScriptedReply::json(nlohmann::ordered_json{{"data", nlohmann::ordered_json::array()}}));

    // A sale stored here: no request, no banner, the final sales are searched for it.
    runTask(controller->findOnServer(QStringLiteral(" INV-1 ")));
    // The number is matched after trimming, so the blanks around it do not cause a needless
    // request.
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(errors.isEmpty() && successes.isEmpty());
    EXPECT_EQ(controller->filter().query, QStringLiteral("INV-1"));

    // A number the back-end does not know.
    runTask(controller->findOnServer(QStringLiteral("INV-404")));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, QStringLiteral("connector/api/sell/INV-404"));
    EXPECT_EQ(errors, QStringList{translate(QStringLiteral("invoice_not_found_on_server"))});
    EXPECT_FALSE(controller->isLookingUp());

    // Found: stored as a synced final sale and searched for.
    nlohmann::ordered_json row = {{"id", 501},
                          {"invoice_no", "INV-500"},
                          {"type", "sell"},
                          {"status", "final"},
                          {"location_id", "1"},
                          {"contact_id", 7},
                          {"final_total", "20.0000"},
                          {"transaction_date", "2026-03-01 08:00:00"},
                          {"sell_lines",
                           {{{"id", 71}, {"product_id", 15}, {"variation_id", 31}, {"quantity", "2"},
                             {"unit_price", "10"}, {"unit_price_inc_tax", "10"}}}},
                          {"payment_lines", nlohmann::ordered_json::array()}};
    // Scripting the same route again changes the answer from here on; up to now it was the empty
    // list.
    backend.on("GET", QStringLiteral("connector/api/sell/*"),
               ScriptedReply::json(nlohmann::ordered_json{{"data", nlohmann::ordered_json::array({row})}}));
    runTask(controller->findOnServer(QStringLiteral("INV-500")));
    EXPECT_EQ(successes, QStringList{translate(QStringLiteral("invoice_found_on_server"))});
    // The sale is stored under its invoice number, not under the back-end's id 501.
    const auto stored = box().get<SellsRequest>(QStringLiteral("INV-500"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isSync);
    // The search now holds the found number, so the list shows that sale alone and leaves out the
    // stored INV-1.
    EXPECT_EQ(shownInvoices(), QStringList{"INV-500"});

    // Offline: refused without a request.
    backend.clearRequests();
    // Requests and errors from the earlier steps are wiped, so the last two checks see the offline
    // attempt alone.
    errors.clear();
    pushJob->online.set(false);
    runTask(controller->findOnServer(QStringLiteral("INV-999")));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(errors, QStringList{translate(QStringLiteral("invoice_lookup_offline"))});
}

TEST_F(RecentController, ALookUpEndingAfterTheCloseLeavesTheStateAlone)
{
    goOnline();
    makeController();
    backend.on("GET", QStringLiteral("connector/api/sell/*"), [](const RecordedRequest &) {
        return ScriptedReply::json(nlohmann::ordered_json{{"data", nlohmann::ordered_json::array()}});
    });
    // The look-up starts with the call itself, as the flag on the next line shows, and then waits
    // for its answer. That gap is where the close is placed.
    auto task = controller->findOnServer(QStringLiteral("INV-404"));
    EXPECT_TRUE(controller->isLookingUp());
    controller->close();
    // Runs the pending look-up to its end. The task is moved in, so it cannot be used again
    // afterwards.
    runTask(std::move(task));
    // The same answer on an open controller reports that the invoice was not found; after the
    // close it must stay silent.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(controller->isLookingUp()); // untouched after the close
}

// A mark ends in one of two ways, whichever comes first: a change in the box, which clears them
// all, or its own timer of ten seconds.
TEST_F(RecentController, BusyMarksEndWithAChangeOfTheBoxOrAfterTenSeconds)
{
    store({QStringLiteral("D-1"), QStringLiteral("draft")});
    store({QStringLiteral("D-2"), QStringLiteral("draft")});
    makeController();
    controller->markBusy(QStringLiteral("D-1"));
    clock.advance(6000);
    // On the test's clock the first mark of D-1 would end at 10000 and this one ends at 16000. The
    // check at 12000 lies between them, so it passes only if the old timer was dropped.
    controller->markBusy(QStringLiteral("D-1")); // the second mark replaces the first timer
    controller->markBusy(QStringLiteral("D-2"));
    // One timer for each invoice: marking D-1 a second time did not leave a third one running.
    EXPECT_EQ(controller->busyTimerCount(), 2u);
    clock.advance(6000); // the first timer would have fired by now
    EXPECT_TRUE(controller->busyInvoices().contains(QStringLiteral("D-1")));

    // A deletion stored in the box clears every mark.
    box().deleteKey(BoxKey(QStringLiteral("D-1")));
    // The box sends its notice on a later turn of the event loop, so the marks outlive the write
    // itself and go with the drain.
    EXPECT_TRUE(controller->busyInvoices().contains(QStringLiteral("D-2"))); // not inside the write
    drainEvents();
    EXPECT_TRUE(controller->busyInvoices().isEmpty());
    // The timers must go with the marks; one left running could later end a newer mark on the same
    // invoice too early.
    EXPECT_EQ(controller->busyTimerCount(), 0u);

    // With no change the mark goes after 10 seconds.
    controller->markBusy(QStringLiteral("D-2"));
    // One millisecond short of the limit, then the last one, so the exact moment is checked from
    // both sides.
    clock.advance(9999);
    EXPECT_TRUE(controller->busyInvoices().contains(QStringLiteral("D-2")));
    clock.advance(1);
    drainEvents();
    EXPECT_TRUE(controller->busyInvoices().isEmpty());
    EXPECT_EQ(controller->busyTimerCount(), 0u);

    // After the close, neither the box nor a timer touches the marks.
    controller->markBusy(QStringLiteral("D-2"));
    controller->close();
    store({QStringLiteral("D-3"), QStringLiteral("draft")});
    clock.advance(20000);
    drainEvents();
    // Both a box change and twice the time limit have passed, yet the mark stands, so the close
    // has cut off both sources.
    EXPECT_TRUE(controller->busyInvoices().contains(QStringLiteral("D-2")));
}

TEST_F(RecentController, PreparingAReturn)
{
    store({QStringLiteral("INV-1")});
    // The last field puts this sale in branch 2, whereas the table below mostly works from branch
    // 1.
    store({QStringLiteral("INV-2"), QStringLiteral("final"), QStringLiteral("2026-03-01 09:00:00"),
           QStringLiteral("20"), QStringLiteral("7"), 0, QStringLiteral("2")});
    store({QStringLiteral("INV-3")});
    storeReturn(QStringLiteral("INV-3"), QStringLiteral("r3"), 2);
    makeController();

    // A chosen branch must be that of the sale, but with none chosen the check does not apply:
    // INV-2 is refused from branch 1 and prepared from an empty branch. The error column holds
    // message keys, which are translated when compared.
    const struct {
        const char *name;
        QString branch;
        QString invoiceNo;
        QString error; // empty: prepared
    } cases[] = {
        {"missing", QStringLiteral("1"), QStringLiteral("INV-9"), QStringLiteral("invoice_not_found")},
        {"another branch", QStringLiteral("1"), QStringLiteral("INV-2"), QStringLiteral("select_invoice_branch")},
        {"no branch chosen", QString(), QStringLiteral("INV-2"), {}},
        {"fully returned", QStringLiteral("1"), QStringLiteral("INV-3"),
         returnBlockMessageKey(ReturnBlockReason::fullyReturned)},
        {"returnable", QStringLiteral("1"), QStringLiteral("INV-1"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // Set after the controller was made, so the controller must read the branch at each call
        // and not keep the one it started with.
        branch = c.branch;
        const auto data = runTask(controller->prepareReturn(c.invoiceNo));
        EXPECT_EQ(data.has_value(), c.error.isEmpty());
        // The whole list is compared, so a refusal gives exactly one banner and a success gives
        // none.
        EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{translate(c.error)});
    }
}

TEST_F(RecentController, LineNamesComeFromTheStoredVariations)
{
    // The variation name is added after a dash unless it is DUMMY. Without a product name there is
    // no line name, even when the variation has one.
    EXPECT_EQ(RecentTransactionController::lineName(QStringLiteral("Tea"), QStringLiteral("Large")),
              QStringLiteral("Tea - Large"));
    EXPECT_EQ(RecentTransactionController::lineName(QStringLiteral("Tea"), QStringLiteral("DUMMY")),
              QStringLiteral("Tea"));
    EXPECT_EQ(RecentTransactionController::lineName(std::nullopt, QStringLiteral("Large")), QString());

    // Builds a catalogue row in which the id and either name can be left out, as the cases below
    // need.
    const auto variation = [](std::optional<std::int64_t> id, std::optional<QString> product,
                              std::optional<QString> name) {
        auto row = std::make_shared<VariationModel>();
        row->variationId = id;
        row->productName = std::move(product);
        row->variationName = std::move(name);
        return row;
    };
    Box &variations = PosBoxManager::variationBox();
    // A catalogue around the sale's variations: the names come from the sale's own rows.
    for (int id = 1000; id < 1200; ++id)
        variations.put(BoxKey(QString::number(id)), variation(id, QStringLiteral("Other %1").arg(id), std::nullopt));
    variations.put(BoxKey(QStringLiteral("31")), variation(31, QStringLiteral("Cold brew"), QStringLiteral("DUMMY")));
    variations.put(BoxKey(QStringLiteral("32")), variation(32, QStringLiteral("Tea"), QStringLiteral("Large")));
    // The product name is empty while the variation has one, which must not give a name made of
    // the variation alone.
    variations.put(BoxKey(QStringLiteral("33")), variation(33, QString(), QStringLiteral("Large")));
    // Under a key that is not its id: not the variation the line sold.
    variations.put(BoxKey(QStringLiteral("34")), variation(35, QStringLiteral("Wrong row"), std::nullopt));
    // Made on this device and not yet uploaded: no id, stored under its name.
    variations.put(BoxKey(QStringLiteral("Scone_Local")), variation(std::nullopt, QStringLiteral("Scone"), std::nullopt));

    // The names are keyed by position, and a line without one leaves a gap: the result has entries
    // 0, 1, 6 and 7 only. Variation 32 appears twice to show that both of its lines are named.
    const struct {
        std::int64_t variationId;
        QString name; // empty: the line has no name
    } lines[] = {
        {31, QStringLiteral("Cold brew")},
        {32, QStringLiteral("Tea - Large")},
        {33, {}},   // no product name
        {34, {}},   // the row under its key is another variation's
        {99, {}},   // missing from the catalogue
        {0, {}},    // a line of a product without an id
        {32, QStringLiteral("Tea - Large")}, // the same variation on a second line
        {1100, QStringLiteral("Other 1100")},
    };
    auto sale = saleOf({QStringLiteral("INV-1")});
    // Copied by value before the list is cleared, since clearing may destroy the line it came
    // from.
    const auto first = *sale->products.front();
    sale->products.clear();
    std::map<int, QString> expected;
    for (const auto &line : lines) {
        // Each line needs a copy of its own; with one shared object, all of them would end up with
        // the last variation id.
        auto product = std::make_shared<ProductSellLine>(first);
        product->variationId = line.variationId;
        // Taken before the line is added, so the current size is the position the line is about to
        // get.
        if (!line.name.isEmpty())
            expected[int(sale->products.size())] = line.name;
        sale->products.push_back(product);
    }
    EXPECT_EQ(RecentTransactionController::lineNames(*sale), expected);

    // The return dialog's data names the lines the same way.
    variations.put(BoxKey(QStringLiteral("31")), variation(31, QStringLiteral("Iced tea"), QStringLiteral("Small")));
    // The default sale sells variation 31, whose row has just been replaced. The new name below
    // shows that names are read from the catalogue when the return is prepared.
    store({QStringLiteral("INV-7")});
    makeController();
    branch = QStringLiteral("1");
    const auto data = runTask(controller->prepareReturn(QStringLiteral("INV-7")));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->lineNames, (std::map<int, QString>{{0, QStringLiteral("Iced tea - Small")}}));
}

TEST_F(RecentController, WithoutTheBusManagerAReturnIsNotSaved)
{
    // Made by hand with just the customers and the repository, and so started by hand as well.
    controller = std::make_shared<RecentTransactionController>(customers, repository);
    controller->start();
    // Null in place of a key means that nothing was saved; the return dialog takes it as a refusal
    // and stays open for another attempt.
    EXPECT_EQ(runTask(controller->submitReturn(QStringLiteral("INV-1"), {{0, 1.0}}, std::nullopt)), std::nullopt);
    EXPECT_EQ(errors, QStringList{translate(QStringLiteral("return_save_failed"))});
}

// Uses no fixture, so it sets up the cache storage and the database itself and undoes both at the
// end.
TEST(SalesBoxWatch, OneNoticePerWriteOnALaterTurn)
{
    QTemporaryDir dir;
    CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
    runTask(openBoxDatabase(dir.filePath(QStringLiteral("db")), newProtectedStore()));
    Box &sales = PosBoxManager::sellsBox();
    int notices = 0;
    int ended = 0;
    auto watch = sales.watch([&] { ++notices; });
    // A second watcher on the same box, cancelled after the first write, shows that cancelling one
    // leaves the other working.
    auto gone = sales.watch([&] { ++ended; });
    sales.put(BoxKey(QStringLiteral("A")), RecentFixture::saleOf({QStringLiteral("A")}));
    gone.cancel(); // a notice already posted is dropped
    // Zero right after the write: the notice has been posted but not yet delivered.
    EXPECT_EQ(notices, 0);
    // One call gives one notice, however many keys it names; that one of the two is missing does
    // not matter.
    sales.deleteKeys({BoxKey(QStringLiteral("A")), BoxKey(QStringLiteral("missing"))});
    sales.deleteKeys({BoxKey(QStringLiteral("missing"))}); // nothing deleted, no notice
    // The box is already empty at this point, yet clearing it still counts as a write.
    sales.clear();
    drainEvents();
    // The put, the first deletion and the clear give one each; the deletion that found nothing
    // adds none.
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(ended, 0);
    // The database is closed before the temporary directory is removed at the end of the scope.
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

} // namespace
} // namespace quillomar::test
