// Applying a batch reply: only the very records sent, with exactly one matching row each.
#include "push_fixture.h"
#include "support/money_literal.h"

#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include <QTimer>

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

// Stores the catalogue row an offline save of product "p-local" ("Iced tea") makes.
std::shared_ptr<VariationModel> storeLocalIcedTeaRow()
{
    // The fields are set before the put because the box key comes from modelId(). With just these
    // three set, the row lands under "Iced tea_Local", the key the tests below look for.
    auto row = std::make_shared<VariationModel>();
    row->localVariationId = QStringLiteral("lv-1");
    row->productId = QStringLiteral("p-local");
    row->productName = QStringLiteral("Iced tea");
    PosBoxManager::variationBox().put(row->modelId(), row);
    return row;
}

class Acknowledgement : public PushFixture {
protected:
    // Replies to the batch with the given sale rows.
    void replyWithSaleRows(Json rows)
    {
        backend.on("POST", kBatchPath, ScriptedReply::json({{"data", {{"sell_requests", std::move(rows)}}}}));
    }
    // The defaults agree with the sale that pushSale builds: total 20.0, status final, branch 1. A
    // test therefore passes just the value it wants to disagree, and a refusal can be put down to
    // that value.
    static Json row(std::int64_t id, const char *localId, const char *invoiceNo, const char *total = "20.0",
                    const char *status = "final", const char *location = "1")
    {
        return acceptedRow({{"type", "sell"},
                            {"id", id},
                            {"local_id", localId},
                            {"invoice_no", invoiceNo},
                            {"location_id", location},
                            {"status", status},
                            {"final_total", total}});
    }
};

TEST_F(Acknowledgement, SaleTakesItsTransactionIdAndScreensReload)
{
    storeSale(QStringLiteral("AB-7"));
    // The total comes back with four decimals while the sale holds "20.0". The row must still
    // match, because amounts are compared by value, and the stored text must stay "20.0"
    // afterwards, since the reply supplies the id and not the amount.
    replyWithSaleRows(Json::array({row(812, "AB-7", "AB-7", "20.0000")}));
    QStringList events;
    auto listening = EventBusDispatcher::stream().listen([&events](const PosEventState &event) { events << toString(event); });
    runTask(push->syncNow());
    drainEvents();
    const auto stored = storedSale(QStringLiteral("AB-7"));
    EXPECT_TRUE(stored->isSynced());
    EXPECT_EQ(stored->transactionId, 812);
    EXPECT_EQ(decimalText(stored->finalTotal), QStringLiteral("20.0"));
    EXPECT_EQ(events.count(QStringLiteral("PosEventState.onSyncComplete()")), 1) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).succeeded());
}

TEST_F(Acknowledgement, RowsMatchOnlyWhenEverythingAgrees)
{
    struct Case {
        const char *what;
        // Adjusts the sale before it is stored. An empty function leaves it as pushSale built it,
        // and the loop checks for that because calling an empty std::function throws.
        std::function<void(SellsRequest &)> sale;
        Json rows;
        bool synced;
    };
    // Two perfect rows are refused just as none is. Two cases relax a field: a row with id 77 may
    // carry invoice SUS-3 because the sale resumed transaction 77, and a suspended sale accepts a
    // final row, though a final sale refuses a draft. For totals, 10.0001 against 10.00005 differs
    // by 0.00005 and passes, while 10.00004 differs by 0.00006 and fails, so the limit lies at
    // half a unit of the fourth decimal.
    const Case cases[] = {
        {"two matching rows", {}, Json::array({row(1, "AB-7", "AB-7"), row(2, "AB-7", "AB-7")}), false},
        {"another local id", {}, Json::array({row(1, "AB-8", "AB-7")}), false},
        {"another invoice", {}, Json::array({row(1, "AB-7", "AB-70")}), false},
        {"another invoice, the suspended sale it completes",
         [](SellsRequest &sale) { sale.resumedTransactionId = 77; }, Json::array({row(77, "AB-7", "SUS-3")}), true},
        {"another branch", {}, Json::array({row(1, "AB-7", "AB-7", "20.0", "final", "2")}), false},
        {"suspended sale, final row", [](SellsRequest &sale) { sale.status = QStringLiteral("suspend"); },
         Json::array({row(1, "AB-7", "AB-7")}), true},
        {"final sale, draft row", {}, Json::array({row(1, "AB-7", "AB-7", "20.0", "draft")}), false},
        {"total within the fourth decimal", [](SellsRequest &sale) { sale.finalTotal = decimalMoney(QStringLiteral("10.0001")); },
         Json::array({row(1, "AB-7", "AB-7", "10.00005")}), true},
        {"total off at the fourth decimal", [](SellsRequest &sale) { sale.finalTotal = decimalMoney(QStringLiteral("10.0001")); },
         Json::array({row(1, "AB-7", "AB-7", "10.00004")}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto sale = pushSale(QStringLiteral("AB-7"));
        if (c.sale)
            c.sale(*sale);
        sales().put(QStringLiteral("AB-7"), sale);
        replyWithSaleRows(c.rows);
        // A sale the reply leaves unsent may be looked up on the back-end. The empty answer finds
        // nothing, so the synced flag depends on the batch row alone.
        backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json({{"data", Json::array()}}));
        runTask(push->syncNow());
        EXPECT_EQ(storedSale(QStringLiteral("AB-7"))->isSynced(), c.synced);
        sales().deleteKey(QStringLiteral("AB-7"));
    }
}

TEST_F(Acknowledgement, SaleEditedDuringTheFlightStaysUnsent)
{
    storeSale(QStringLiteral("AB-7"));
    // The cashier saves the sale again (same content) while the request is in flight.
    backend.on("POST", kBatchPath, [this](const RecordedRequest &) {
        // The put swaps in another object with equal content after the batch was sent and before
        // its reply is applied. The row below agrees with it in every compared field, so what
        // blocks the acknowledgement is that the box no longer holds the record that was sent.
        sales().put(QStringLiteral("AB-7"), pushSale(QStringLiteral("AB-7")));
        return ScriptedReply::json({{"data", {{"sell_requests", Json::array({row(812, "AB-7", "AB-7")})}}}});
    });
    backend.on("GET", QStringLiteral("connector/api/sell/*"), ScriptedReply::json({{"data", Json::array()}}));
    runTask(push->syncNow());
    EXPECT_FALSE(storedSale(QStringLiteral("AB-7"))->isSynced());
    const SyncStatus status = push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey);
    EXPECT_EQ(status.messageKey(), QStringLiteral("sync_msg_records_kept"));
    EXPECT_EQ(status.named(), (SyncStatus::Named{{QStringLiteral("AB-7"), std::nullopt}}));

    // The next run sends the new content.
    replyWithSaleRows(Json::array({row(813, "AB-7", "AB-7")}));
    // The second reply uses 813 instead of 812, so the stored id shows which reply was taken. Two
    // requests in all also prove that the first run did not resend the edited sale by itself.
    runTask(push->syncNow());
    EXPECT_EQ(backend.requestsTo("POST", kBatchPath).size(), 2u);
    EXPECT_EQ(storedSale(QStringLiteral("AB-7"))->transactionId, 813);
    EXPECT_TRUE(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).succeeded());
}

TEST_F(Acknowledgement, ExpensesCustomersAndProductsTakeTheirPlaces)
{
    // An unsent expense is keyed by its number plus a suffix, here "11 Expense", and the reply has
    // to repeat that as local_id. Once synced its modelId() is "11", so acknowledging it means
    // moving the record, not just setting a flag.
    auto expense = sampleExpense(11, 12.5, 1);
    PosBoxManager::expensesBox().put(expense->modelId(), expense);
    auto created = offlineCustomer(QStringLiteral("c-new"), QStringLiteral("Lina"));
    PosBoxManager::customerBox().put(created->modelId(), created);
    auto known = offlineCustomer(QStringLiteral("c-known"), QStringLiteral("Omar"));
    PosBoxManager::customerBox().put(known->modelId(), known);
    // An offline product with the catalogue row its save stored.
    const auto localRow = storeLocalIcedTeaRow();
    auto product = localProduct(QStringLiteral("p-local"), QStringLiteral("Iced tea"));
    product->attachPendingVariationIdentity(*localRow);
    PosBoxManager::productBox().put(product->modelId(), product);
    ASSERT_TRUE(PosBoxManager::variationBox().containsKey(QStringLiteral("Iced tea_Local")));

    // The reply is built from the request because serverProduct starts from the product as it was
    // sent and gives it id 90; its variation then has id 1090, the key checked further down. The
    // c-known row says "error" beside status_code 200 and sync_status 1 and brings no server id,
    // yet it must still sync that customer under its old key.
    backend.on("POST", kBatchPath, [](const RecordedRequest &request) {
        const Json body = Json::parse(request.body.toStdString());
        return ScriptedReply::json(
            {{"data",
              {{"expense_requests", Json::array({acceptedRow({{"local_id", "11 Expense"}})})},
               {"add_customer_requests",
                Json::array({acceptedRow({{"local_id", "c-new"}, {"id", 41}, {"name", "Lina"}}),
                             Json{{"status_code", 200}, {"status", "error"}, {"sync_status", 1}, {"local_id", "c-known"}}})},
               {"product_requests", Json::array({acceptedRow(serverProduct(body["product_requests"][0], 90))})}}}});
    });
    runTask(push->syncNow());

    // The expense moved to its synced key (its bare number), so key and modelId agree.
    EXPECT_FALSE(PosBoxManager::expensesBox().containsKey(QStringLiteral("11 Expense")));
    const auto storedExpense = PosBoxManager::expensesBox().get<ExpenseRequest>(QStringLiteral("11"));
    ASSERT_TRUE(storedExpense);
    EXPECT_TRUE(storedExpense->isSynced());
    EXPECT_EQ(storedExpense->modelId(), QStringLiteral("11"));
    // The new customer moved to its server id; the known one stays where it was, synced.
    Box &contacts = PosBoxManager::customerBox();
    EXPECT_FALSE(contacts.containsKey(QStringLiteral("c-new")));
    ASSERT_TRUE(contacts.containsKey(QStringLiteral("41")));
    EXPECT_TRUE(contacts.get<CustomerModel>(QStringLiteral("41"))->isSynced());
    EXPECT_TRUE(contacts.get<CustomerModel>(QStringLiteral("c-known"))->isSynced());
    // The product lives under its server id and the server's row replaced the local one.
    Box &products = PosBoxManager::productBox();
    EXPECT_FALSE(products.containsKey(QStringLiteral("p-local")));
    ASSERT_TRUE(products.containsKey(QStringLiteral("90")));
    Box &rows = PosBoxManager::variationBox();
    EXPECT_FALSE(rows.containsKey(QStringLiteral("Iced tea_Local")));
    ASSERT_TRUE(rows.containsKey(QStringLiteral("1090")));
    // The local row was stored without a sku, so SKU-1 can only come from the server's copy. The
    // productId has changed from p-local to 90, so the catalogue no longer points to the key the
    // product has left.
    const auto row = rows.get<VariationModel>(QStringLiteral("1090"));
    EXPECT_EQ(row->productName, QStringLiteral("Iced tea"));
    EXPECT_EQ(row->sku, QStringLiteral("SKU-1"));
    EXPECT_EQ(row->productId, QStringLiteral("90"));
    for (const QString &key : {PosPushToOnlineSyncer::expenseRequestsKey, PosPushToOnlineSyncer::customersRequestKey,
                               PosPushToOnlineSyncer::productRequestKey})
        EXPECT_TRUE(push->syncStatuses().at(key).succeeded()) << key.toStdString();
}

TEST_F(Acknowledgement, OfflineProductKeepsItsLocalRowUntilReplaced)
{
    storeLocalIcedTeaRow();
    // Saved without its variation group: the gathering gives it the local row's identity.
    auto product = localProduct(QStringLiteral("p-local"), QStringLiteral("Iced tea"));
    PosBoxManager::productBox().put(product->modelId(), product);

    // A failed request, then a server copy with two rows: no catalogue row can replace the
    // local one, so it stays.
    backend.on("POST", kBatchPath, ScriptedReply::json({{"message", "down"}}, 500));
    runTask(push->syncNow());
    // The product was stored with no variation identity, so finding lv-1 in the sent JSON shows
    // that the gathering took it from the catalogue row. Searching the whole text keeps the check
    // independent of where it is nested.
    const Json sent = backend.lastRequest("POST", kBatchPath)->json()["product_requests"][0];
    EXPECT_EQ(sent.dump().find("lv-1") != std::string::npos, true) << sent.dump();
    EXPECT_TRUE(PosBoxManager::variationBox().containsKey(QStringLiteral("Iced tea_Local")));

    backend.on("POST", kBatchPath, [](const RecordedRequest &request) {
        // The reference `rows` points into `server`, so the edits end up in the reply. Copying the
        // first row and renumbering the copy gives variations 1090 and 1091 for one local row,
        // which leaves no single replacement to choose.
        Json server = serverProduct(Json::parse(request.body.toStdString())["product_requests"][0], 90);
        auto &rows = server["product_variations"][0]["variations"];
        rows.push_back(rows[0]);
        rows[1]["variation_id"] = 1091;
        return ScriptedReply::json({{"data", {{"product_requests", Json::array({acceptedRow(server)})}}}});
    });
    runTask(push->syncNow());
    // The product itself is still acknowledged and moves to its server id; the ambiguity holds
    // back just the catalogue row.
    EXPECT_TRUE(PosBoxManager::productBox().containsKey(QStringLiteral("90")));
    EXPECT_TRUE(PosBoxManager::variationBox().containsKey(QStringLiteral("Iced tea_Local")));
}

TEST_F(Acknowledgement, ProductHeldUnderTwoKeysIsNotAcknowledged)
{
    auto product = localProduct(QStringLiteral("p-local"), QStringLiteral("Iced tea"));
    product->productVariations = ProductModel::Groups{};
    PosBoxManager::productBox().put(QStringLiteral("p-local"), product);
    // One object is filed under two keys, so its id p-local matches one key and not the other. The
    // scripted back-end accepts what it is sent, which leaves the double entry as the reason why
    // the product stays unsynced.
    PosBoxManager::productBox().put(QStringLiteral("p-copy"), product);
    acknowledgeEverything();
    runTask(push->syncNow());
    EXPECT_TRUE(PosBoxManager::productBox().containsKey(QStringLiteral("p-local")));
    EXPECT_FALSE(PosBoxManager::productBox().get<ProductModel>(QStringLiteral("p-local"))->isSynced());
    EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::productRequestKey).messageKey(),
              QStringLiteral("sync_msg_records_kept"));
}

// A long day's reply is written back a slice at a time, the interface taking its turn in
// between; a sale saved again or deleted meanwhile is not overwritten by its acknowledgement.
TEST_F(Acknowledgement, ALongReplyIsAppliedInSlicesThatEachCheckTheBox)
{
    constexpr std::size_t slice = PosPushToOnlineSyncer::kAcknowledgedSalesPerSlice;
    // Two and a half slices: a slice of 20 would give 50 sales, written as 20, 20 and 10. The
    // event loop then gets turns at which some sales are done and others still wait.
    const std::size_t count = 2 * slice + slice / 2;
    const auto invoice = [](std::size_t i) { return QStringLiteral("AB-%1").arg(i); };
    PosPushToOnlineSyncer::Records sent;
    std::vector<std::pair<BoxKey, RecordPtr>> day;
    Json rows = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        auto sale = pushSale(invoice(i));
        day.emplace_back(invoice(i), sale);
        // The same pointer goes into the box and into the list of sent records, so the
        // acknowledgement can tell the record that was sent from one saved later under the same
        // key.
        sent.push_back(sale);
        const std::string no = invoice(i).toStdString();
        rows.push_back(row(std::int64_t(5000 + i), no.c_str(), no.c_str()));
    }
    sales().putAll(day);
    // The reply is handed straight to _onSyncCompleted without a request, so the sent records it
    // is checked against are set by hand first.
    push->setEntitiesToSync({{PosPushToOnlineSyncer::sellRequestsKey, sent}});
    const SyncResponse reply = SyncResponse::fromJson(Json{{"data", {{"sell_requests", rows}}}});

    // At the first turn the interface gets once some sales are written back and others are not,
    // the cashier saves the next sale still waiting again and deletes the one after it.
    std::optional<std::size_t> edited;
    std::shared_ptr<const SellsRequest> savedAgain;
    QTimer cashier;
    // A timer with interval 0 fires whenever the event loop gets a turn, so it can run as soon as
    // one slice hands over control.
    cashier.setInterval(0);
    QObject::connect(&cashier, &QTimer::timeout, [&] {
        if (edited || !storedSale(invoice(0))->isSynced())
            return;
        std::size_t waiting = 0;
        while (waiting < count && storedSale(invoice(waiting))->isSynced())
            ++waiting;
        // Requires a sale beyond both the edited and the deleted one: with 50 sales and 20 done,
        // `waiting` is 20 and 22 is below 50. A failure here returns from the lambda alone and
        // leaves `edited` unset, so the ASSERT_TRUE after the run is what ends the test.
        ASSERT_LT(waiting + 2, count) << "the reply was written back in one go";
        edited = waiting;
        savedAgain = pushSale(invoice(waiting));
        sales().put(invoice(waiting), savedAgain);
        sales().deleteKey(invoice(waiting + 1));
    });
    cashier.start();
    runTask(push->_onSyncCompleted(reply));
    cashier.stop();
    ASSERT_TRUE(edited);
    const std::size_t deleted = *edited + 1;

    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(invoice(i).toStdString());
        if (i == deleted) {
            EXPECT_FALSE(sales().containsKey(invoice(i)));
            continue;
        }
        const auto stored = storedSale(invoice(i));
        ASSERT_TRUE(stored);
        if (i == *edited) {
            // Compares addresses rather than content: the box must still hold the very object the
            // cashier saved, not a copy carrying the acknowledgement.
            EXPECT_EQ(stored.get(), savedAgain.get());
            EXPECT_FALSE(stored->isSynced());
            continue;
        }
        EXPECT_TRUE(stored->isSynced());
        // Row i was given id 5000 + i, so a mix-up between neighbouring sales or at the border of
        // a slice would show.
        EXPECT_EQ(stored->transactionId, std::int64_t(5000 + i));
    }
}

TEST_F(Acknowledgement, FailedRequestWritesNothing)
{
    storeSale(QStringLiteral("AB-7"));
    // Plants an expense status from before the run. The failing batch carries just a sale, so this
    // entry must come through unchanged at the end.
    push->syncStatuses.set({{PosPushToOnlineSyncer::expenseRequestsKey, SyncStatus::failure(QStringLiteral("earlier"))}});
    backend.on("POST", kBatchPath, ScriptedReply::json({{"message", "down"}}, 500));
    QStringList events;
    auto listening = EventBusDispatcher::stream().listen([&events](const PosEventState &event) { events << toString(event); });
    runTask(push->syncNow());
    // Drained before the check for emptiness, so that an event still in the queue would be caught.
    drainEvents();
    EXPECT_FALSE(storedSale(QStringLiteral("AB-7"))->isSynced());
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(',')).toStdString();
    const SyncStatus status = push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey);
    EXPECT_FALSE(status.succeeded());
    EXPECT_FALSE(status.messageKey().isEmpty());
    EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::expenseRequestsKey).messageKey(), QStringLiteral("earlier"));
    // The sale is looked up in case the back-end stored it before failing; it is not there.
    EXPECT_EQ(backend.requestsTo("GET", QStringLiteral("connector/api/sell/AB-7")).size(), 1u);
}

// A batch that reached nobody: every category it carried says so plainly (an expense alone
// is not left without a word), and the next batch that goes through clears it.
TEST_F(Acknowledgement, AnUnreachableBackEndIsSaidForEveryCategoryOfTheBatch)
{
    auto expense = sampleExpense(11, 12.5, 1);
    PosBoxManager::expensesBox().put(expense->modelId(), expense);
    backend.on("POST", kBatchPath, ScriptedReply::dropped());
    runTask(push->syncNow());
    const SyncStatus failed = push->syncStatuses().at(PosPushToOnlineSyncer::expenseRequestsKey);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.messageKey(), QStringLiteral("sync_msg_unreachable"));
    EXPECT_EQ(failed.message(), translate(QStringLiteral("sync_msg_unreachable")));
    EXPECT_FALSE(push->syncStatuses().count(PosPushToOnlineSyncer::customersRequestKey)) << "carried nothing";

    // The expense is still unsent, so the second run sends it again. A row with no more than the
    // local_id is enough to match it, and the success replaces the failure status.
    backend.on("POST", kBatchPath, ScriptedReply::json(
        {{"data", {{"expense_requests", Json::array({acceptedRow({{"local_id", "11 Expense"}})})}}}}));
    runTask(push->syncNow());
    EXPECT_TRUE(push->syncStatuses().at(PosPushToOnlineSyncer::expenseRequestsKey).succeeded());
}

} // namespace
} // namespace quillomar::test
