// Reading the batch reply: which rows acknowledge something and which do not.
#include "push_fixture.h"

#include "localization/localization_service.h"
#include "localization/localization_state.h"

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

// The inner `data` of an accepted sale row, which `acceptedRow` wraps. It must stay valid in every
// field: the negative cases below spoil one thing at a time, and a second flaw here would let them
// pass for the wrong reason.
Json saleData()
{
    return {{"type", "sell"},         {"id", 812},         {"local_id", "AB-7"}, {"invoice_no", "AB-7"},
            {"location_id", "1"},     {"status", "final"}, {"final_total", "20.0000"}};
}

// A row acknowledges a sale only if all its parts hold, and a row that fails is dropped without an
// exception. The check of the untouched row at the end proves that the cases fail through their
// one change and not through the base data.
TEST(SyncReply, NegativeRowsAcknowledgeNothing)
{
    struct Case {
        const char *what;
        std::function<void(Json &row)> change;
    };
    // Types count as well as values: the code must be the number 200 and the sync status the
    // number 0, so "200", 201 and "0" are all turned down. The total must be a plain decimal
    // within range, which rules out "1,5" and "1e21".
    const Case cases[] = {
        {"status code as text", [](Json &row) { row["status_code"] = "200"; }},
        {"status code 201", [](Json &row) { row["status_code"] = 201; }},
        {"sync status as text", [](Json &row) { row["sync_status"] = "0"; }},
        {"sync status 1", [](Json &row) { row["sync_status"] = 1; }},
        {"status error", [](Json &row) { row["status"] = "error"; }},
        {"a return row", [](Json &row) { row["data"]["type"] = "sell_return"; }},
        {"id 0", [](Json &row) { row["data"]["id"] = 0; }},
        {"id not a number", [](Json &row) { row["data"]["id"] = "x"; }},
        {"empty location", [](Json &row) { row["data"]["location_id"] = ""; }},
        {"no local id", [](Json &row) { row["data"].erase("local_id"); }},
        {"no final total", [](Json &row) { row["data"].erase("final_total"); }},
        {"final total not a decimal", [](Json &row) { row["data"]["final_total"] = "1,5"; }},
        {"final total too large", [](Json &row) { row["data"]["final_total"] = "1e21"; }},
        {"no status in data", [](Json &row) { row["data"].erase("status"); }},
        {"data not an object", [](Json &row) { row["data"] = Json::array(); }},
        {"row not an object", [](Json &row) { row = Json::array({1}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's damage does not carry over into the next.
        Json row = acceptedRow(saleData());
        c.change(row);
        EXPECT_TRUE(TransactionSyncAcknowledgment::parseRows(Json::array({row}), QStringLiteral("sell")).empty());
    }
    // The untouched row is read whole.
    const auto rows = TransactionSyncAcknowledgment::parseRows(Json::array({acceptedRow(saleData())}), QStringLiteral("sell"));
    // An assertion that ends the test, because the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 812);
    EXPECT_EQ(rows[0].localId, QStringLiteral("AB-7"));
    // The total stays text with its trailing zeros rather than becoming a number.
    EXPECT_EQ(rows[0].finalTotal, QStringLiteral("20.0000"));
    EXPECT_EQ(rows[0].invoiceNo, QStringLiteral("AB-7"));
    EXPECT_FALSE(rows[0].returnParentId);
    // Something other than a list yields no rows here, whereas `SyncManagerData::fromJson` throws
    // when the expense, customer or product entry is an object.
    EXPECT_TRUE(TransactionSyncAcknowledgment::parseRows(Json::object(), QStringLiteral("sell")).empty());
}

// The three lists follow different rules. An expense needs only a local id. A customer may count
// as accepted without a usable record. A product needs a positive id and a name.
TEST(SyncReply, CustomersProductsAndExpenses)
{
    const Json data = {
        {"expense_requests", Json::array({acceptedRow({{"local_id", "11 Expense"}}), acceptedRow({{"local_id", ""}}),
                                          Json{{"status_code", 200}, {"status", "success"}, {"sync_status", "0"},
                                               {"data", {{"local_id", "12 Expense"}}}}})},
        {"add_customer_requests",
         Json::array({acceptedRow({{"local_id", "c-1"}, {"id", 41}, {"name", "Lina"}}),
                      Json{{"status_code", 200}, {"status", "error"}, {"sync_status", 1}, {"local_id", "c-2"}},
                      Json{{"status_code", 409}, {"status", "error"}, {"sync_status", 1}, {"local_id", "c-3"}},
                      acceptedRow({{"local_id", "c-4"}})})},
        {"product_requests", Json::array({acceptedRow({{"local_id", "p-1"}, {"id", "61"}, {"name", "First"}}),
                                          acceptedRow({{"local_id", "p-1"}, {"id", 62}, {"name", "Second"}}),
                                          acceptedRow({{"local_id", "p-2"}, {"id", 0}, {"name", "Zero"}}),
                                          acceptedRow({{"local_id", "p-3"}, {"id", 63}, {"name", ""}})})},
    };
    const SyncManagerData read = SyncManagerData::fromJson(data);
    // "12 Expense" is missing because its sync status is the text "0", and the row with an empty
    // local id names no expense.
    EXPECT_EQ(read.acceptedExpenseIds, (std::set<QString>{QStringLiteral("11 Expense")}));
    // c-2 counts as accepted although its row says error: code 200 with sync status 1 is enough
    // for a customer, while the same row with 409 (c-3) is not. c-4 has neither id nor name and is
    // left out.
    EXPECT_EQ(read.acceptedCustomerIds, (std::set<QString>{QStringLiteral("c-1"), QStringLiteral("c-2")}));
    // Only c-1 brought a full record, so the accepted ids may outnumber the customers read. The
    // local id lives on as `modelUuid` while `modelId` becomes the server's.
    ASSERT_EQ(read.serverCustomers.size(), 1u);
    EXPECT_EQ(read.serverCustomers[0]->modelUuid, QStringLiteral("c-1"));
    EXPECT_EQ(read.serverCustomers[0]->modelId(), QStringLiteral("41"));
    ASSERT_EQ(read.serverProducts.size(), 1u);
    // Of two rows for p-1 the first wins, and its id may be text ("61").
    EXPECT_EQ(read.serverProducts.at(QStringLiteral("p-1"))->name, QStringLiteral("First"));

    for (const char *key : {"expense_requests", "add_customer_requests", "product_requests"}) {
        SCOPED_TRACE(key);
        // A list of the wrong shape fails the whole read, unlike a single bad row, which is merely
        // skipped. Null is taken as nothing sent.
        EXPECT_THROW(SyncManagerData::fromJson(Json{{key, Json::object()}}), SyncReplyFormatError);
        EXPECT_NO_THROW(SyncManagerData::fromJson(Json{{key, nullptr}}));
    }
    EXPECT_THROW(SyncResponse::fromJson(Json::array()), SyncReplyFormatError);
    EXPECT_THROW(SyncResponse::fromJson(Json{{"data", "x"}}), SyncReplyFormatError);
    EXPECT_FALSE(SyncResponse::fromJson(Json{{"data", nullptr}}).data);
}

// Covers the strict reading of a list as one refusal: exactly one row, with numeric codes and no
// data. Everything else gives nullopt, meaning that nothing definite was said about the record.
TEST(SyncReply, DefiniteRejection)
{
    const Json refused = {{"status_code", 422}, {"status", "error"}, {"sync_status", 2}, {"message", "  Quantity too high  "}};
    struct Case {
        const char *what;
        Json value;
        std::optional<QString> reason;
    };
    // Replaces one field in a copy of the refusal, so each case differs from the accepted form in
    // a single point.
    const auto with = [&refused](const char *key, Json value) {
        Json row = refused;
        row[key] = std::move(value);
        return Json::array({row});
    };
    // The reason is trimmed, and a blank or absent message falls back to a fixed text, so a
    // refusal always has words to show. Null data is the same as none, but an empty object already
    // stops the row from being a refusal.
    const Case cases[] = {
        {"a refusal", Json::array({refused}), QStringLiteral("Quantity too high")},
        {"empty message", with("message", "  "), QStringLiteral("Rejected by the server.")},
        {"no message", [&] { Json row = refused; row.erase("message"); return Json::array({row}); }(),
         QStringLiteral("Rejected by the server.")},
        {"null data", with("data", nullptr), QStringLiteral("Quantity too high")},
        {"with data", with("data", Json::object()), std::nullopt},
        {"status 500", with("status_code", 500), std::nullopt},
        {"status as text", with("status_code", "422"), std::nullopt},
        {"sync status 1", with("sync_status", 1), std::nullopt},
        {"status success", with("status", "success"), std::nullopt},
        {"two rows", Json::array({refused, refused}), std::nullopt},
        {"not a list", refused, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SyncManagerData::_definiteRejection(c.value), c.reason);
    }
}

// A sale the back-end refuses on its own is known by the local id of its refusal row, with the
// reason; rows that are no definite refusal, or name no sale, refuse nothing.
TEST(SyncReply, SalesRefusedOneByOne)
{
    const Json refusal = {{"status_code", 422}, {"status", "error"}, {"sync_status", 2}, {"message", " Too large to book. "}};
    // The refusal row of `localId`, with one field set (or taken away, given null).
    const auto row = [&refusal](const char *localId, const char *key = nullptr, Json value = Json()) {
        // Without a key the row stays a plain refusal; a key with no value erases that field, so
        // this helper cannot produce a field that is present but null.
        Json out = refusal;
        out["local_id"] = localId;
        if (key && value.is_null())
            out.erase(key);
        else if (key)
            out[key] = std::move(value);
        return out;
    };
    const Json rows = Json::array({
        acceptedRow(saleData()),
        row("CK-3"),
        row("CK-4", "status_code", 409),
        row("CK-5", "message", "  "),
        row("CK-6", "message"),
        row(""),
        row("CK-7", "sync_status", 1),
        row("CK-8", "status_code", "422"),
        row("CK-9", "status_code", 500),
        row("CK-10", "data", Json::object()),
        row("CK-11", "status", "success"),
        "CK-12",
    });
    const SyncManagerData data = SyncManagerData::fromJson(Json{{"sell_requests", rows}});
    // Both 422 and 409 refuse a sale, while 500 and the text "422" do not. The map is compared
    // whole, so an ignored row such as CK-7 turning up in it would fail the test.
    const std::map<QString, QString> expected = {{QStringLiteral("CK-3"), QStringLiteral("Too large to book.")},
                                                 {QStringLiteral("CK-4"), QStringLiteral("Too large to book.")},
                                                 {QStringLiteral("CK-5"), QStringLiteral("Rejected by the server.")},
                                                 {QStringLiteral("CK-6"), QStringLiteral("Rejected by the server.")}};
    EXPECT_EQ(data.refusedSales, expected);
    // Accepted and refused rows may share one list: AB-7 is still read as accepted, and the
    // refused or ignored rows add nothing beside it.
    ASSERT_EQ(data.sellRequests.size(), 1u);
    EXPECT_EQ(data.sellRequests.front().localId, QStringLiteral("AB-7"));
}

// At most three names are written out and the rest are counted. Empty and missing names are
// dropped before counting: seven values with four real names give "A, B, C +1", not +4.
TEST(SyncReply, NamesOfKeptRecords)
{
    const auto text = [](std::initializer_list<const char *> names) {
        std::vector<std::optional<QString>> values;
        // A null pointer stands for a record with no name at all, as distinct from one whose name
        // is empty.
        for (const char *name : names)
            values.push_back(name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt);
        return PosPushToOnlineSyncer::_names(values);
    };
    EXPECT_EQ(text({"A", "B", "C", "D", "E"}), QStringLiteral("A, B, C +2"));
    EXPECT_EQ(text({"A", "B"}), QStringLiteral("A, B"));
    EXPECT_EQ(text({"A", "B", "C"}), QStringLiteral("A, B, C"));
    EXPECT_EQ(text({"", "A", nullptr, "B", "C", "", "D"}), QStringLiteral("A, B, C +1"));
    EXPECT_EQ(text({}), QString());
}

TEST(SyncReply, StatusMessagesInTheCashiersLanguage)
{
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    EXPECT_EQ(SyncStatus::success().message(), QString());
    EXPECT_EQ(SyncStatus::failure(QStringLiteral("sync_msg_rejected_kept"), {{QStringLiteral("names"), QStringLiteral("A, B")}})
                  .message(),
              QStringLiteral("Not accepted by the server; kept on this device: A, B"));
    EXPECT_EQ(SyncStatus::failure(QStringLiteral("sync_msg_expenses_rejected"), {{QStringLiteral("count"), QStringLiteral("3")}})
                  .message(),
              QStringLiteral("3 expense(s) were not confirmed by the server and are kept on this device."));
    // The client's own message after a failed request shows as it is.
    EXPECT_EQ(SyncStatus::failure(QStringLiteral("Something Went Wrong!")).message(), QStringLiteral("Something Went Wrong!"));
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    // In the right-to-left text the name is wrapped in Unicode isolate marks (U+2068 and U+2069),
    // so that AB-1 keeps its own direction; the English messages above carry no such marks.
    EXPECT_EQ(SyncStatus::failure(QStringLiteral("sync_msg_unsendable"), {{QStringLiteral("names"), QStringLiteral("AB-1")}})
                  .message(),
              QStringLiteral("غير مكتمل، لذا لم يُرسل؛ محفوظ على هذا الجهاز: \u2068AB-1\u2069"));
    // The locale is set through a static call and would outlast this test, so English is put back
    // for those that run after it. The checks above are EXPECTs, so a failed one still reaches
    // this line.
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
}

} // namespace
} // namespace quillomar::test
