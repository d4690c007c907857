// The batch body as the back-end receives it, and the records that cannot go into it.
#include "push_fixture.h"

#include <QUrlQuery>

namespace quillomar::test {
namespace {

std::shared_ptr<ExpenseRequest> bodyExpense()
{
    // The number passed in ends up in the body as local_id "1767600000000000 Expense". The date
    // and note are fixed here because the golden text holds them literally.
    auto expense = sampleExpense(1767600000000000);
    expense->transactionDate = QStringLiteral("2026-01-05 09:10:00");
    expense->additionalNotes = QStringLiteral("Ice");
    return expense;
}

std::shared_ptr<CustomerModel> bodyCustomer()
{
    // The fields left unset here appear as null in the golden body instead of being dropped, so
    // sending one more customer field changes the expected text. The modelUuid goes out as
    // local_id.
    auto customer = std::make_shared<CustomerModel>();
    customer->modelUuid = QStringLiteral("c-uuid-1");
    customer->businessId = QStringLiteral("7");
    customer->type = QStringLiteral("customer");
    customer->firstName = QStringLiteral("Lina");
    customer->name = QStringLiteral("Lina Haddad");
    customer->mobile = QStringLiteral("0100");
    return customer;
}

std::shared_ptr<ProductModel> bodyProduct()
{
    auto product = std::make_shared<ProductModel>();
    // This local id goes out twice in the golden body, as local_id and as id, since the product
    // has no server id yet.
    product->id = QStringLiteral("0191f3a0-local");
    product->name = QStringLiteral("Iced tea");
    product->type = QStringLiteral("single");
    product->enableStock = QStringLiteral("0");
    product->notForSelling = QStringLiteral("0");
    product->sku = QStringLiteral("IT-1");
    product->singleDsp = QStringLiteral("4.0");
    product->singleDspIncTax = QStringLiteral("4.0");
    return product;
}

// A sale, an expense, a customer and a product created on the till, as one batch.
constexpr const char *kGoldenBody =
    R"({"sell_requests":[{"sells":[{"location_id":"1","user_id":null,"contact_id":"7","selling_price_group_id":null,"products":[{"product_id":"15","variation_id":31,"quantity":2,"unit_price":10.0,"unit_price_inc_tax":10.0,"children_type":""}],"payments":[{"amount":20.0,"method":"cash","account_id":null}],"final_total":"20.0","transaction_date":"2026-01-05 09:00:00.000","invoice_no":"AB-7","status":"final","local_id":"AB-7"}]}])"
    R"(,"sell_return_requests":[])"
    R"(,"expense_requests":[{"local_id":"1767600000000000 Expense","location_id":1,"final_total":12.5,"transaction_date":"2026-01-05 09:10:00","tax_id":null,"expense_for":null,"additional_notes":"Ice","payment":null,"expense_category_id":3}])"
    R"(,"add_customer_requests":[{"local_id":"c-uuid-1","id":null,"synced":false,"business_id":"7","type":"customer","supplier_business_name":null,"name":"Lina Haddad","prefix":null,"first_name":"Lina","middle_name":null,"last_name":null,"email":null,"contact_status":null,"tax_number":null,"city":null,"state":null,"country":null,"address_line_1":null,"address_line_2":null,"zip_code":null,"dob":null,"mobile":"0100","landline":null,"alternate_number":null,"pay_term_number":null,"pay_term_type":null,"credit_limit":null,"converted_by":null,"converted_on":null,"balance":null,"total_rp":null,"total_rp_used":null,"total_rp_expired":null,"is_default":null,"shipping_address":null,"shipping_custom_field_details":null,"is_export":null,"position":null,"customer_group_id":null,"crm_source":null,"crm_life_stage":null,"opening_balance":null,"opening_balance_paid":null,"total_purchase":null,"total_purchase_return":null,"purchase_return_paid":null,"purchase_paid":null}])"
    R"(,"product_requests":[{"local_id":"0191f3a0-local","is_update":false,"single_dpp":null,"single_dpp_inc_tax":null,"profit_percent":null,"single_dsp":"4.0","single_dsp_inc_tax":"4.0","id":"0191f3a0-local","name":"Iced tea","business_id":null,"type":"single","unit_id":null,"sub_unit_ids":null,"brand_id":null,"category_id":null,"sub_category_id":null,"tax":null,"tax_type":null,"enable_stock":"0","alert_quantity":null,"sku":"IT-1","barcode_type":null,"expiry_period":null,"expiry_period_type":null,"enable_sr_no":null,"weight":null,"product_custom_field1":null,"product_custom_field2":null,"product_custom_field3":null,"product_custom_field4":null,"image":null,"woocommerce_media_id":null,"product_description":null,"created_by":null,"woocommerce_product_id":null,"woocommerce_disable_sync":null,"warranty_id":null,"is_inactive":null,"default_location_quantity":null,"not_for_selling":"0","product_buy_note":null,"created_at":null,"updated_at":null,"image_url":null,"sub_category":null,"product_tax":null,"stock":null}]})";

class BatchBody : public PushFixture {};

TEST_F(BatchBody, StoredRecordsGiveTheExactBody)
{
    storeSale(QStringLiteral("AB-7"));
    // The builder runs twice, once for the key and once for the record. That works because it uses
    // fixed values, so both results have the same modelId().
    PosBoxManager::expensesBox().put(bodyExpense()->modelId(), bodyExpense());
    PosBoxManager::customerBox().put(bodyCustomer()->modelId(), bodyCustomer());
    PosBoxManager::productBox().put(bodyProduct()->modelId(), bodyProduct());
    drainEvents();

    // As read back from the boxes (a fresh decode of what was stored).
    SyncManagerCompactRequest request;
    // Gathering does not mark anything as sent, so the run further down can send the same four
    // records and must produce the same text.
    for (const auto &sale : push->getUnSyncedSellRequests())
        request.sellRequests.push_back(sale);
    for (const auto &expense : push->getUnSyncedExpensesRequests())
        request.expenseRequests.push_back(expense);
    for (const auto &customer : push->getUnSyncedCustomersRequests())
        request.addCustomerRequests.push_back(customer);
    for (const auto &product : push->getUnSyncedProductRequests())
        request.productRequests.push_back(product);
    const std::string golden = std::string(kGoldenBody);
    // Compared as text, so key order, nulls and number forms such as 10.0 or "20.0" all count. A
    // change of order alone fails the test.
    EXPECT_EQ(request.toMap().dump(), golden);
    // The text written a record at a time is the same.
    EXPECT_EQ(request.toText().toStdString(), golden);

    // The same text reaches the back-end, with the last download's time stamp as "created_at".
    runTask(store_->write(PreferenceKeys::timeStamp, "2026-01-05 08:00:00"));
    acknowledgeEverything();
    runTask(push->syncNow());
    const auto sent = backend.lastRequest("POST", kBatchPath);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body.toStdString(), golden);
    EXPECT_EQ(sent->queryValue(QStringLiteral("created_at")), QStringLiteral("2026-01-05 08:00:00"));
}

TEST_F(BatchBody, SalesShareOneSellsObjectAndDraftsStayHome)
{
    SyncManagerCompactRequest none;
    // With no sales, sell_requests is an empty list and not a list holding an empty sells object.
    // The five keys are present even when there is nothing under them.
    EXPECT_EQ(none.toMap().dump(),
              R"({"sell_requests":[],"sell_return_requests":[],"expense_requests":[],"add_customer_requests":[],"product_requests":[]})");
    EXPECT_EQ(none.toText().toStdString(), none.toMap().dump());
    // Records of one kind only, and several of a kind: the text written a record at a time is
    // the document's.
    SyncManagerCompactRequest twoCustomers;
    // Two records in one list, followed by another list that is not empty, exercise the commas
    // between records and between lists in the text form.
    twoCustomers.addCustomerRequests = {bodyCustomer(), bodyCustomer()};
    twoCustomers.productRequests = {bodyProduct()};
    EXPECT_EQ(twoCustomers.toText().toStdString(), twoCustomers.toMap().dump());

    SyncManagerCompactRequest three;
    for (const char *invoice : {"AB-1", "AB-2", "AB-3"})
        three.sellRequests.push_back(pushSale(QString::fromLatin1(invoice)));
    const nlohmann::ordered_json body = three.toMap();
    EXPECT_EQ(three.toText().toStdString(), body.dump());
    // Three sales give a single element in sell_requests with three entries in its sells list, in
    // the order in which they were added.
    ASSERT_EQ(body["sell_requests"].size(), 1u);
    const auto &sells = body["sell_requests"][0]["sells"];
    ASSERT_EQ(sells.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Here back() is the last value of the entry, which in the golden body is local_id. It has
        // to equal the invoice number, so the first sale carries AB-1 in both places.
        EXPECT_EQ(sells[i].back(), sells[i]["invoice_no"]);
        EXPECT_EQ(sells[i]["local_id"], "AB-" + std::to_string(i + 1));
    }

    // Drafts are never sent; the walk-in customer neither.
    storeSale(QStringLiteral("AB-1"), QStringLiteral("draft"));
    // Apart from its name, this customer is set up like the new customer that does get sent in the
    // last test, so the name is what keeps it out.
    auto walkIn = std::make_shared<CustomerModel>();
    walkIn->modelUuid = QStringLiteral("w");
    walkIn->name = QStringLiteral("Walk-In Customer");
    PosBoxManager::customerBox().put(walkIn->modelId(), walkIn);
    EXPECT_TRUE(push->getUnSyncedSellRequests().empty());
    EXPECT_TRUE(push->getUnSyncedCustomersRequests().empty());
    // With nothing gathered, the run makes no request at all rather than posting a body of empty
    // lists.
    runTask(push->syncNow());
    EXPECT_TRUE(backend.requestsTo("POST", kBatchPath).empty());
}

TEST_F(BatchBody, SaleThatCannotBeSentIsLeftOutAndReported)
{
    struct Case {
        const char *what;
        // Damages a valid sale in one way. The first case leaves the optional without a value and
        // the second gives it an empty string; both must end in the same error.
        std::function<void(SellsRequest &)> spoil;
        const char *error;
    };
    const Case cases[] = {
        {"no invoice number", [](SellsRequest &sale) { sale.invoiceNo.reset(); },
         "An offline sale requires an invoice number."},
        {"empty invoice number", [](SellsRequest &sale) { sale.invoiceNo = QString(); },
         "An offline sale requires an invoice number."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto broken = pushSale(QStringLiteral("AB-9"));
        c.spoil(*broken);
        // Caught by hand because the message is checked too. ADD_FAILURE records a call that did
        // not throw and lets the remaining cases run.
        try {
            SyncManagerCompactRequest::saleEntries(*broken);
            ADD_FAILURE() << "no format error";
        } catch (const SyncRequestFormatError &error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }

    // Stored beside a good sale: the good one goes, the broken one stays and is named.
    auto broken = pushSale(QStringLiteral("AB-9"));
    // Having no invoice number, the sale is filed under a key of its own, AB-0-broken, and that
    // key is the name the status reports later.
    broken->invoiceNo.reset();
    sales().put(QStringLiteral("AB-0-broken"), broken);
    storeSale(QStringLiteral("AB-8"));
    acknowledgeEverything();
    runTask(push->syncNow());
    const auto sent = backend.lastRequest("POST", kBatchPath);
    ASSERT_TRUE(sent);
    const auto sells = sent->json()["sell_requests"][0]["sells"];
    ASSERT_EQ(sells.size(), 1u);
    EXPECT_EQ(sells[0]["invoice_no"], "AB-8");
    EXPECT_TRUE(storedSale(QStringLiteral("AB-8"))->isSynced());
    EXPECT_FALSE(sales().get<SellsRequest>(QStringLiteral("AB-0-broken"))->isSynced());
    // The good sale was acknowledged, yet the category does not count as succeeded: one sale left
    // out is enough to set the unsendable message.
    const SyncStatus status = push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey);
    EXPECT_FALSE(status.succeeded());
    EXPECT_EQ(status.messageKey(), QStringLiteral("sync_msg_unsendable"));
    EXPECT_EQ(status.params().at(QStringLiteral("names")), QStringLiteral("AB-0-broken"));

    // Alone it still does not fail a run: nothing is sent and it is reported.
    push->syncStatuses.set({});
    backend.clearRequests();
    runTask(push->syncNow());
    EXPECT_TRUE(backend.requestsTo("POST", kBatchPath).empty());
    EXPECT_EQ(push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey).messageKey(),
              QStringLiteral("sync_msg_unsendable"));
}

TEST_F(BatchBody, SaleWaitsForItsNewCustomerSentInTheSameBatch)
{
    auto customer = std::make_shared<CustomerModel>();
    customer->modelUuid = QStringLiteral("c-new");
    customer->name = QStringLiteral("Lina");
    PosBoxManager::customerBox().put(customer->modelId(), customer);
    auto sale = pushSale(QStringLiteral("AB-5"));
    // The sale names its customer by the local id, which means nothing to the back-end yet. It is
    // held back until the customer has been given a server id.
    sale->contactId = QStringLiteral("c-new");
    sales().put(QStringLiteral("AB-5"), sale);
    acknowledgeEverything();

    runTask(push->syncNow());
    auto first = backend.lastRequest("POST", kBatchPath)->json();
    // The first batch carries the customer beside an empty sale list. The sale itself is kept in
    // waitingSales and reported under a message key of its own, different from the one for
    // unsendable sales.
    EXPECT_EQ(first["sell_requests"], nlohmann::ordered_json::array());
    EXPECT_EQ(first["add_customer_requests"].size(), 1u);
    ASSERT_EQ(push->waitingSales.size(), 1u);
    const SyncStatus waiting = push->syncStatuses().at(PosPushToOnlineSyncer::sellRequestsKey);
    EXPECT_EQ(waiting.messageKey(), QStringLiteral("sync_msg_waiting_dependency"));
    EXPECT_EQ(waiting.params().at(QStringLiteral("names")), QStringLiteral("AB-5"));
    // The customer now lives under its server id; the sale that names its local identity goes
    // in the next run.
    EXPECT_TRUE(PosBoxManager::customerBox().containsKey(QStringLiteral("500")));
    EXPECT_FALSE(PosBoxManager::customerBox().containsKey(QStringLiteral("c-new")));
    // The test changes nothing in the sale between the runs: the customer's move from c-new to 500
    // is enough to release it, and the second batch holds that one sale.
    runTask(push->syncNow());
    EXPECT_EQ(backend.lastRequest("POST", kBatchPath)->json()["sell_requests"][0]["sells"].size(), 1u);
    EXPECT_TRUE(storedSale(QStringLiteral("AB-5"))->isSynced());
}

} // namespace
} // namespace quillomar::test
