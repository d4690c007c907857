// Sales whose reply was lost are found on the back-end by invoice number; whatever the network
// does, the back-end ends up with every sale once and the till marks each synced.
#include "push_fixture.h"
#include "support/money_literal.h"

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

// Adds nothing to the push fixture; it only gives these tests their own suite name. GoogleTest
// builds a new fixture object for each TEST_F.
class Recovery : public PushFixture {};

// Each fault is set once, then three runs follow, so a later run can finish what the faulty one
// left open. The sale must end with the id the server gave it, not merely with a synced mark.
TEST_F(Recovery, EveryFaultEndsWithEachSaleOnceOnTheBackEndAndSyncedOnTheTill)
{
    using Fault = StoringBackend::Fault;
    const std::pair<const char *, Fault> faults[] = {
        {"lost reply", Fault::lostReply},       {"server error", Fault::serverError}, {"time-out", Fault::timeOut},
        {"partial acknowledgement", Fault::partialAck}, {"duplicate row", Fault::duplicateRow},
        {"unauthorised", Fault::unauthorised},
    };
    int round = 0;
    for (const auto &[what, fault] : faults) {
        SCOPED_TRACE(what);
        StoringBackend server(backend);
        QStringList invoices;
        for (int i = 0; i < 3; ++i) {
            // The round number keeps invoice numbers distinct across faults: the first round
            // stores R0-0 to R0-2, the next R1-0 to R1-2. A repeated number would mix one round's
            // sales with those of the round before.
            invoices << QStringLiteral("R%1-%2").arg(round).arg(i);
            storeSale(invoices.back());
        }
        ++round;
        server.next = fault;
        // The clock moves on while requests are out, so that one the back-end never answers
        // times out (1.5 s) as it would in real time.
        for (int run = 0; run < 3; ++run)
            runStepping(push->syncNow(), [this] { clock.advance(50); });
        int onDevice = 0;
        for (const QString &invoice : invoices) {
            const auto sale = storedSale(invoice);
            EXPECT_TRUE(sale->isSynced()) << invoice.toStdString();
            // An unsynced sale may have no entry on the server, and `at` would throw for it.
            // Skipping it lets the remaining sales and the count below still be checked.
            if (sale->isSynced()) {
                ++onDevice;
                EXPECT_EQ(sale->transactionId, server.stored.at(invoice.toStdString())["id"].get<std::int64_t>());
            }
        }
        // With all three sales synced this compares 3 with 3; an entry stored under any other key
        // would make the server's side larger.
        EXPECT_EQ(int(server.stored.size()), onDevice);
        EXPECT_TRUE(push->getUnSyncedSellRequests().empty());
        backend.clearRequests();
    }
}

// A batch answered 401 says that the session ended, in the cashier's words, not as a status.
TEST_F(Recovery, AnEndedSessionIsSaidAsTheOtherScreensSayIt)
{
    StoringBackend server(backend);
    storeSale(QStringLiteral("AB-1"));
    server.next = StoringBackend::Fault::unauthorised;
    // Just one run, because the state right after the 401 is what counts here. Further runs would
    // send the sale again and replace the status.
    runTask(push->syncNow());
    EXPECT_FALSE(storedSale(QStringLiteral("AB-1"))->isSynced());
    EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey),
              SyncStatus::failure(QStringLiteral("session_ended_banner")));
}

TEST_F(Recovery, LostReplyIsFoundInTheSameRunWithoutSendingAgain)
{
    StoringBackend server(backend);
    storeSale(QStringLiteral("AB-1"));
    server.next = StoringBackend::Fault::lostReply;
    runTask(push->syncNow());
    EXPECT_TRUE(storedSale(QStringLiteral("AB-1"))->isSynced());
    // One delivery plus one GET by invoice number shows that the sale was marked from the lookup
    // and not from a second upload.
    EXPECT_EQ(server.deliveries, 1);
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("connector/api/sell/AB-1")).size(), 1u);
    // Found by recovery, so not reported as kept; the failed request stays the last status.
    const SyncStatus status = push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey);
    EXPECT_FALSE(status.succeeded());
    EXPECT_NE(status.messageKey(), QStringLiteral("sync_msg_rejected_kept"));
}

// `lookedUp` tells apart two ways to recover nothing: the first two sales cause no request at all,
// while the modifier sale is asked for and then turned down on comparison.
TEST_F(Recovery, SalesThatAreNeverLookedUpOrNeverMatch)
{
    struct Case {
        const char *what;
        std::function<void(SellsRequest &)> change;
        bool lookedUp;
    };
    const Case cases[] = {
        {"invoice with a comma", [](SellsRequest &sale) { sale.invoiceNo = QStringLiteral("AB,1"); }, false},
        {"customer not yet on the server", [](SellsRequest &sale) { sale.contactId = QStringLiteral("c-local"); }, false},
        {"a modifier line",
         [](SellsRequest &sale) {
             // The line is copied before it is changed, since the sale holds its lines by shared
             // pointer and editing in place would alter the original object too.
             auto line = std::make_shared<ProductSellLine>(*sale.products[0]);
             line->modifier = QStringList{QStringLiteral("44")};
             sale.products = {line};
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto sale = pushSale(QStringLiteral("AB-1"));
        c.change(*sale);
        // The server holds the sale as sent.
        Json entry = SyncManagerCompactRequest::saleEntries(*sale).front();
        // The row names customer 7 in every case, even where the sale itself carries c-local.
        entry["contact_id"] = "7";
        const Json row = storedServerSale(entry, 701);
        backend.clearRequests();
        // Any invoice lookup gets this same row, so an empty result after a request comes from the
        // comparison and not from a missing answer.
        backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json({{"data", Json::array({row})}}));
        const auto found = runTask(repository->recoverAlreadySyncedSales({sale}));
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(!backend.requests().empty(), c.lookedUp);
    }
}

// A numeric id is normalised ("007" gives "7") and "0" resolves to nothing. A local id depends on
// the customer box: c-local has no answer while its customer is unsynced, and gives "41" once the
// stored customer is synced with that id.
TEST_F(Recovery, ContactIdsResolveToTheServerId)
{
    EXPECT_EQ(PosSellRepositoryImpl::_resolvedContactId(QStringLiteral("007")), QStringLiteral("7"));
    EXPECT_FALSE(PosSellRepositoryImpl::_resolvedContactId(QStringLiteral("0")));
    auto customer = offlineCustomer(QStringLiteral("c-local"), QStringLiteral("Lina"));
    PosBoxManager::customerBox().put(customer->modelId(), customer);
    EXPECT_FALSE(PosSellRepositoryImpl::_resolvedContactId(QStringLiteral("c-local")));
    CustomerChanges changes;
    changes.synced = true;
    auto synced = std::make_shared<CustomerModel>(*customer->copyWith(changes));
    synced->id = 41;
    PosBoxManager::customerBox().put(synced->modelId(), synced);
    EXPECT_EQ(PosSellRepositoryImpl::_resolvedContactId(QStringLiteral("c-local")), QStringLiteral("41"));
}

// Compares lines and payments only, not one against the other: two lines of 3 at 3.3333 come to
// 19.9998, yet the sale paid with 100 less 20 change still matches.
TEST_F(Recovery, LinesPaymentsAndChangeMustAgree)
{
    // A cash sale of 80 paid with 100, 20 given back.
    auto sale = pushSale(QStringLiteral("AB-1"));
    auto line = std::make_shared<ProductSellLine>(*sale->products[0]);
    line->quantity = 3;
    line->unitPrice = 3.3333_money;
    auto second = std::make_shared<ProductSellLine>(*line);
    second->productId = QStringLiteral("16");
    second->variationId = 32;
    sale->products = {line, second};
    auto payment = std::make_shared<PaymentSellLine>(*sale->payments[0]);
    payment->amount = 100_money;
    sale->payments = {payment};
    sale->changeReturn = 20_money;
    // The rows stand in reverse order and mix numbers with text, and each uses a different price
    // key. The price 3.33333 is 0.00003 off the sale's 3.3333 and still has to match.
    const Json serverLines = Json::array({{{"product_id", 16}, {"variation_id", 32}, {"quantity", "3.0000"},
                                           {"unit_price_before_discount", "3.33333"}},
                                          {{"product_id", "15"}, {"variation_id", "31"}, {"quantity", 3},
                                           {"unit_price", 3.3333}, {"line_discount_amount", "0.00"}}});
    const Json cash = {{"amount", "100.0000"}, {"method", "cash"}, {"account_id", nullptr}};
    const Json change = {{"amount", "20.0000"}, {"method", "cash"}, {"is_return", 1}};
    // A change row is one whose "is_return" is true or whose text is "1", as the sale record reads it.
    const auto changeMarked = [&change](Json mark) {
        Json row = change;
        row["is_return"] = std::move(mark);
        return row;
    };
    struct Case {
        const char *what;
        Json row;
        bool same;
    };
    // A row not recognised as change counts as a further payment, so the server would show 100 and
    // 20 paid where the till has 100 paid and 20 given back. Leaving the change row out fails as
    // well, because the sale's `changeReturn` then has no counterpart.
    const Case cases[] = {
        {"lines in another order, change row", {{"sell_lines", serverLines}, {"payment_lines", {cash, change}}}, true},
        {"change row marked true", {{"sell_lines", serverLines}, {"payment_lines", {cash, changeMarked(true)}}}, true},
        {"change row marked \"1\"", {{"sell_lines", serverLines}, {"payment_lines", {cash, changeMarked("1")}}}, true},
        {"a row marked \"true\" is a payment",
         {{"sell_lines", serverLines}, {"payment_lines", {cash, changeMarked("true")}}}, false},
        {"a row marked 0 is a payment", {{"sell_lines", serverLines}, {"payment_lines", {cash, changeMarked(0)}}}, false},
        {"no change row", {{"sell_lines", serverLines}, {"payment_lines", {cash}}}, false},
        {"a line missing", {{"sell_lines", {serverLines[0]}}, {"payment_lines", {cash, change}}}, false},
        {"payment lines not a list", {{"sell_lines", serverLines}, {"payment_lines", Json::object()}}, false},
        {"another price", [&] {
             // Works on a copy, as the other cases share `serverLines`. A difference of 0.0001
             // (3.3334 against 3.3333) is already another price.
             Json lines = serverLines;
             lines[0]["unit_price_before_discount"] = "3.3334";
             return Json{{"sell_lines", lines}, {"payment_lines", {cash, change}}};
         }(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PosSellRepositoryImpl::_sameLinesAndPayments(*sale, c.row), c.same);
    }
}

} // namespace
} // namespace quillomar::test
