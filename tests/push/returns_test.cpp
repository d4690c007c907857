// Returns: prepared against the back-end's sale, sent once under the journal, settled by the
// reply or by looking the sale up.
#include "push_fixture.h"

#include "features/core/data/repository/return_sync_journal.h"

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

// One string serves as the key of the return in the sales box, the key of its journal entry and
// the local_id in the back-end's rows. A change here must be repeated in returnAcknowledgement()
// and in the body check, which spell it out.
const QString kReturnKey = QStringLiteral("RN-AB-7#1");
// The same look-up answers two questions: what can still be returned before sending, and whether
// an open attempt arrived. Tests steer both by scripting this path again.
const QString kSalePath = QStringLiteral("connector/api/sell/AB-7");

std::shared_ptr<SellReturnProductRequest> returnLine(double quantity = 1, double price = 10)
{
    auto line = std::make_shared<SellReturnProductRequest>();
    line->quantity = quantity;
    line->unitPriceIncTax = Money::orZero(price);
    line->productId = QStringLiteral("15");
    line->variationId = QStringLiteral("31");
    return line;
}

// The total is passed apart from the lines and not computed from them, so a test can make the two
// disagree, as sellReturn(9.5) does. The default line is built anew at each call, so returns do
// not share it.
std::shared_ptr<SellReturnRequest> sellReturn(double total = 10, SellReturnRequest::Lines lines = {returnLine()})
{
    return std::make_shared<SellReturnRequest>(std::nullopt, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("AB-7"),
                                               std::nullopt, std::nullopt, std::move(lines), false, WholeOrReal<Money>::ofReal(Money::orZero(total)),
                                               QStringLiteral("Mira"), QStringLiteral("1"), QStringLiteral("1"));
}

// The back-end's sale AB-7 (id 812): 2 x variation 31 at 10, `returned` of them returned.
Json serverSale(const char *returned = "0.0000", Json extraLine = nullptr)
{
    // Quantities and prices are strings with four decimals, while ids are numbers. With the
    // default "0.0000" returned, 2 - 0 = 2 are still returnable, enough for the default return of
    // 1.
    Json lines = Json::array({{{"id", 5001},
                               {"product_id", 15},
                               {"variation_id", 31},
                               {"quantity", "2.0000"},
                               {"quantity_returned", returned},
                               {"unit_price_inc_tax", "10.0000"}}});
    // A second line is added just for the case where the sale holds the same variation twice. The
    // default nullptr becomes a JSON null and leaves the sale with one line.
    if (!extraLine.is_null())
        lines.push_back(extraLine);
    return {{"id", 812},      {"invoice_no", "AB-7"}, {"type", "sell"},
            {"status", "final"}, {"location_id", "1"}, {"sell_lines", lines}};
}

// The row names the return by local_id and its sale by return_parent_id 812. Its "data" part also
// stands in for the return's own row in a sale look-up, which is how an open attempt is proven
// received.
Json returnAcknowledgement(const char *total = "10.0000")
{
    return acceptedRow({{"type", "sell_return"},
                        {"id", 950},
                        {"local_id", "RN-AB-7#1"},
                        {"return_parent_id", 812},
                        {"location_id", "1"},
                        {"status", "final"},
                        {"final_total", total}});
}

class ReturnUpload : public PushFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because reset() fills the sales box and scripts the back-end that
        // come with it.
        PushFixture::SetUp();
        reset();
    }
    // The synced sale AB-7, its unsent return and the back-end's copy of the sale.
    void reset()
    {
        auto sale = pushSale(QStringLiteral("AB-7"));
        // A return waits until its sale is synced, so the sale is marked here and given the
        // back-end's id 812, the same as in serverSale(). Storing a plain pushSale() over it
        // brings back the waiting state.
        sale->isSync = true;
        sale->transactionId = 812;
        sales().put(QStringLiteral("AB-7"), sale);
        sales().put(kReturnKey, sellReturn());
        // Scripting the path again replaces the earlier reply, so a table test can call reset()
        // between cases. The POST reply and the journal are left as they are.
        backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({serverSale()})}}));
    }
    // Opens a journal of its own for the reading, not one held by the syncer. No value means that
    // no attempt is open.
    std::optional<Json> journalEntry() const { return ReturnSyncJournal().open().value(kReturnKey); }
    std::shared_ptr<const SellReturnRequest> storedReturn() const { return sales().get<SellReturnRequest>(kReturnKey); }
    SyncStatus returnStatus() const { return push->syncStatuses().at(PosPushToOnlineSyncer::sellReturnRequestsKey); }
    // Counts from the start of the test, so checks after several runs compare with a count taken
    // just before.
    std::size_t returnPosts() const { return backend.requestsTo("POST", kReturnPath).size(); }
};

TEST_F(ReturnUpload, JournalHoldsAttemptedBeforeThePostArrives)
{
    // The entry has to be read inside the POST handler: by the time syncNow() ends, the
    // acknowledgement has removed it, and a check made then could not tell whether it was ever
    // written.
    std::optional<Json> entryWhenPosted;
    backend.on("POST", kReturnPath, [&](const RecordedRequest &) {
        entryWhenPosted = journalEntry();
        return ScriptedReply::json(returnAcknowledgement());
    });
    runTask(push->syncNow());
    ASSERT_TRUE(entryWhenPosted);
    EXPECT_EQ(*entryWhenPosted, "attempted");
    // Acknowledged: synced with the sale's id, the entry gone, the step a success.
    const auto stored = storedReturn();
    EXPECT_TRUE(stored->isSynced());
    EXPECT_EQ(stored->transactionId, 812);
    EXPECT_FALSE(journalEntry());
    EXPECT_TRUE(returnStatus().succeeded());
    // The body: the prepared line tied to the server's sell line, with the return's identity.
    const Json body = Json::parse(backend.lastRequest("POST", kReturnPath)->body.toStdString());
    EXPECT_EQ(body["local_id"], "RN-AB-7#1");
    EXPECT_EQ(body["transaction_id"], 812);
    // The return line carries only product and variation. The id 5001 comes from the looked-up
    // sale, which shows that the prepared line was sent and not the stored one.
    EXPECT_EQ(body["products"][0]["sell_line_id"], 5001);
}

TEST_F(ReturnUpload, RejectionIsRetriedAfterADoublingPause)
{
    const Json refused = {{"status_code", 422}, {"status", "error"}, {"sync_status", 2}, {"message", "Too late to return"}};
    // The 422 is in the body alone and the reply carries no HTTP error status, so this is a
    // definite refusal: the journal entry goes and the return may be sent again. The next test
    // sends a similar body with HTTP 422 and gets the opposite result.
    backend.on("POST", kReturnPath, ScriptedReply::json(refused));
    runTask(push->syncNow());
    EXPECT_EQ(returnPosts(), 1u);
    EXPECT_FALSE(journalEntry());
    EXPECT_FALSE(storedReturn()->isSynced());
    EXPECT_EQ(returnStatus(), SyncStatus::failure(QStringLiteral("sync_msg_return_rejected"),
                                                  {{QStringLiteral("reason"), QStringLiteral("Too late to return")}}));

    // Not resent at every tick: first after a minute, then after two.
    for (const qint64 pause : {60'000, 120'000}) {
        const std::size_t before = returnPosts();
        // Both edges of the pause are tried. After the first refusal a run at 59 s sends nothing
        // and one at 60 s does; that second refusal starts a pause of 120 s, tried at 119 s and
        // 120 s.
        clock.advance(pause - 1'000);
        runTask(push->syncNow());
        EXPECT_EQ(returnPosts(), before) << pause;
        // A run inside the pause keeps the refusal on show, so the cashier does not see the
        // problem vanish while the return is still unsent.
        EXPECT_EQ(returnStatus().messageKey(), QStringLiteral("sync_msg_return_rejected"));
        clock.advance(1'000);
        runTask(push->syncNow());
        EXPECT_EQ(returnPosts(), before + 1) << pause;
    }

    // A long reason is cut; an empty one gets the default.
    backend.on("POST", kReturnPath, ScriptedReply::json(Json{{"status_code", 409}, {"status", "error"}, {"sync_status", 2},
                                                             {"message", std::string(250, 'x')}}));
    // The third refusal doubled the pause again, from 120 s to 240 s. The whole of it must pass
    // before the new reply can be fetched.
    clock.advance(240'000);
    runTask(push->syncNow());
    // Of the 250 characters 200 are kept and the ellipsis is added after them, so the text shown
    // is 201 long.
    EXPECT_EQ(returnStatus().params().at(QStringLiteral("reason")), QString(200, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST_F(ReturnUpload, UncertainOutcomeIsSettledByLookingTheSaleUp)
{
    // The refusal arrives with an HTTP error status: nobody can tell whether it was stored.
    const Json refused = {{"status_code", 422}, {"status", "error"}, {"sync_status", 2}, {"message", "No"}};
    backend.on("POST", kReturnPath, ScriptedReply::json(refused, 422));
    runTask(push->syncNow());
    EXPECT_EQ(journalEntry(), Json("attempted"));
    EXPECT_EQ(returnStatus().messageKey(), QStringLiteral("sync_msg_return_uncertain"));

    struct Case {
        const char *what;
        // Null stands for a look-up that fails with HTTP 503; otherwise these are the rows under
        // "data".
        Json saleRows;
        bool entryStays;
        bool synced;
    };
    // The return is of 1 and the sale showed 0 returned before it, so 0 now means it did not
    // arrive and 1 means it may have. 2 fits neither. Only a row with the return's own local_id
    // proves receipt. The last case must stay last: it leaves the return unsent with no entry,
    // which the steps after the loop start from.
    const Case cases[] = {
        {"no answer", nullptr, true, false},
        {"returned quantities that fit neither way", Json::array({serverSale("2.0000")}), true, false},
        {"its return row", Json::array({serverSale("1.0000"), returnAcknowledgement()["data"]}), false, true},
        // Another till may have returned the same quantity: no proof either way.
        {"a returned quantity it could explain", Json::array({serverSale("1.0000")}), true, false},
        {"nothing returned", Json::array({serverSale("0.0000")}), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sales().put(kReturnKey, sellReturn());
        // Earlier cases may have synced the return or removed its entry, so both are put back to
        // the state of an attempt whose outcome is open.
        ReturnSyncJournal().open().putValue(kReturnKey, "attempted");
        backend.on("GET", kSalePath,
                   c.saleRows.is_null() ? ScriptedReply::json({{"message", "down"}}, 503)
                                        : ScriptedReply::json({{"data", c.saleRows}}));
        const std::size_t posts = returnPosts();
        // Even when the look-up proves that nothing arrived, this run just clears the entry.
        // Sending is left to the next run, so the count of posts stays the same in all five cases.
        runTask(push->syncNow());
        // Never sent again while its outcome is open or settled as received.
        EXPECT_EQ(returnPosts(), posts);
        EXPECT_EQ(journalEntry().has_value(), c.entryStays);
        EXPECT_EQ(storedReturn()->isSynced(), c.synced);
        if (c.entryStays)
            EXPECT_EQ(returnStatus().messageKey(), QStringLiteral("sync_msg_return_uncertain"));
    }
    // Proven not received: the next run prepares and sends it again.
    backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({serverSale()})}}));
    backend.on("POST", kReturnPath, ScriptedReply::json(returnAcknowledgement()));
    runTask(push->syncNow());
    EXPECT_TRUE(storedReturn()->isSynced());
    EXPECT_TRUE(returnStatus().succeeded());
}

TEST_F(ReturnUpload, NetworkFailureAfterTheJournalKeepsTheReturnFromBeingResent)
{
    // A server error says nothing about whether the return was stored, so the attempt stays open
    // just as with the HTTP 422 above.
    backend.on("POST", kReturnPath, ScriptedReply::json({{"message", "Server Error"}}, 500));
    runTask(push->syncNow());
    EXPECT_EQ(journalEntry(), Json("attempted"));
    // The sale look-up cannot tell (the server's lines show one returned from elsewhere).
    backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({serverSale("2.0000")})}}));
    // Two runs in a row, to show that an open attempt is looked up again without being posted. The
    // single post counted below is the one from the first run.
    runTask(push->syncNow());
    runTask(push->syncNow());
    EXPECT_EQ(returnPosts(), 1u);
    EXPECT_EQ(returnStatus().messageKey(), QStringLiteral("sync_msg_return_uncertain"));
}

TEST_F(ReturnUpload, ReturnsThatCannotGoYet)
{
    struct Case {
        const char *what;
        std::function<void()> arrange;
        const char *status;
        // Left null where the status carries no reason worth checking; the loop then skips that
        // check.
        const char *reason = nullptr;
    };
    // All these cases stop during preparation, before a POST. A refused look-up passes on the
    // back-end's message, or "HTTP 503" when the body is empty, while a 401 is reported as an
    // ended session and not as a refusal.
    const Case cases[] = {
        // The sale could not be read: the cashier is told why, not that the lines disagree.
        {"the back-end does not answer the sale's look-up",
         [this] { backend.on("GET", kSalePath, ScriptedReply::dropped()); }, "sync_msg_unreachable"},
        {"the back-end refuses the sale's look-up",
         [this] {
             backend.on("GET", kSalePath, ScriptedReply::json({{"message", "This action is unauthorized."}}, 403));
         },
         "sync_msg_return_rejected", "This action is unauthorized."},
        {"the back-end ended the session",
         [this] { backend.on("GET", kSalePath, ScriptedReply::json({{"message", "Unauthenticated."}}, 401)); },
         "session_ended_banner"},
        {"the back-end fails the look-up without a word",
         [this] { backend.on("GET", kSalePath, ScriptedReply::text("", 503)); }, "sync_msg_return_rejected", "HTTP 503"},
        {"sale not synced", [this] { sales().put(QStringLiteral("AB-7"), pushSale(QStringLiteral("AB-7"))); },
         "sync_msg_return_waiting_sale"},
        {"line not on the server's sale",
         [this] {
             // The sale holds variation 31 only, so a line for 32 has no sell line to be tied to.
             auto line = returnLine();
             line->variationId = QStringLiteral("32");
             sales().put(kReturnKey, sellReturn(10, {line}));
         },
         "sync_msg_return_needs_verification"},
        {"line twice on the server's sale",
         [this] {
             // Both lines are for variation 31, so the return's line could belong to either and no
             // choice is made. In the next case 1.5 of 2 are already returned, which leaves 0.5
             // for a return of 1.
             backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({serverSale("0", serverSale()["sell_lines"][0])})}}));
         },
         "sync_msg_return_needs_verification"},
        {"more than still returnable",
         [this] { backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({serverSale("1.5000")})}})); },
         "sync_msg_return_needs_verification"},
        {"sold in a sub-unit",
         [this] {
             // The sale is otherwise the one that prepares well; the sub-unit alone is enough to
             // stop the return.
             Json sale = serverSale();
             sale["sell_lines"][0]["sub_unit_id"] = 5;
             backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({sale})}}));
         },
         "sync_msg_return_needs_verification"},
        {"total that does not agree", [this] { sales().put(kReturnKey, sellReturn(9.5)); },
         "sync_msg_return_needs_verification"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The reset has to come before arrange(), which changes one thing in a good setup. The
        // other way round it would undo the change.
        reset();
        c.arrange();
        runTask(push->syncNow());
        EXPECT_EQ(returnPosts(), 0u);
        // No entry may be left behind here: it would make the next run look for a return that was
        // not sent, instead of preparing it again.
        EXPECT_FALSE(journalEntry());
        EXPECT_EQ(returnStatus().messageKey(), QString::fromLatin1(c.status));
        if (c.reason)
            EXPECT_EQ(returnStatus().params().at(QStringLiteral("reason")), QString::fromLatin1(c.reason));
        // Still waiting, sent by a later run.
        EXPECT_FALSE(storedReturn()->isSynced());
    }
}

TEST_F(ReturnUpload, PreparationComparesPricesAndDiscountsToFourDecimals)
{
    struct Case {
        const char *what;
        double price;
        const char *serverPrice;
        std::optional<WholeOrReal<Money>> discount;
        std::optional<QString> discountType;
        // Used only when the case has a discount. Without one the total is the rounded price
        // doubled: 2.50005 is held as 2.5001, which gives 5.0002, whereas doubling first would
        // give 5.0001.
        double total;
        bool prepared;
    };
    // The price is compared after rounding to four places, so 2.50005 equals "2.5001" but not
    // "2.5". For the discount, 2 x 25 = 50 less 10 percent is 45; 40 would be 10 taken off as an
    // amount. A type that is not known stops the return even though its total is 45.
    const Case cases[] = {
        {"price within the fourth decimal", 2.50005, "2.5001", std::nullopt, std::nullopt, 2.50005, true},
        {"price off", 2.50005, "2.5", std::nullopt, std::nullopt, 2.50005, false},
        {"ten percent of 50 is 45", 25, "25", WholeOrReal<Money>::ofWhole(10), QStringLiteral("percentage"), 45, true},
        {"ten percent of 50 is not 40", 25, "25", WholeOrReal<Money>::ofWhole(10), QStringLiteral("percentage"), 40, false},
        {"unknown discount type", 25, "25", WholeOrReal<Money>::ofWhole(10), QStringLiteral("half"), 45, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json sale = serverSale();
        sale["sell_lines"][0]["unit_price_inc_tax"] = c.serverPrice;
        backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({sale})}}));
        auto candidate = std::make_shared<SellReturnRequest>(
            812, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("AB-7"), c.discount, c.discountType,
            SellReturnRequest::Lines{returnLine(2, c.price)}, false,
            // Without a discount the lines' value, at the four places a line's price is held at.
            WholeOrReal<Money>::ofReal(c.discount ? Money::orZero(c.total) : Money::orZero(c.price) * 2),
            std::nullopt, QStringLiteral("1"), QStringLiteral("1"));
        // Asks the repository directly, without the syncer, so neither journal nor status plays a
        // part. A null result means that the return was not accepted for sending.
        const auto prepared = runTask(repository->prepareReturnForSync(candidate)).prepared;
        EXPECT_EQ(prepared != nullptr, c.prepared);
    }
}

// The back-end's sale row keeps a discounted line at its price before the discount, with the
// discount beside it; the return carries the price after it and refunds the line's share of
// what was paid for it (7 x 2.304 = 16.128, paid 16.13). Preparation prices the return from the
// row as the till priced it, with what the row says was returned before.
TEST_F(ReturnUpload, ADiscountedLineIsPreparedAsTheSaleRowPricesIt)
{
    struct Case {
        const char *what;
        const char *returnedBefore;
        double quantity;
        double price;
        double total;
        bool prepared;
    };
    // A refund is the rounded value of all units returned so far, less the rounded value of those
    // returned before. For 2, 5 and 7 units that is 4.61, 11.52 and 16.13, so the steps are 4.61,
    // 6.91 and 4.61 and add up to the 16.13 paid. Rounding each refund alone could drift from that
    // by a cent.
    const Case cases[] = {
        {"2 of 7", "0.0000", 2, 2.304, 4.61, true},
        {"3 more", "2.0000", 3, 2.304, 6.91, true},
        {"the last 2", "5.0000", 2, 2.304, 4.61, true},
        {"a cent short", "0.0000", 2, 2.304, 4.60, false},
        {"the value at four places", "0.0000", 2, 2.304, 4.608, false},
        // 3 after 1 returned elsewhere take 9.22 - 2.30 = 6.92, not the 6.91 of the first 3.
        {"priced before another till's return", "1.0000", 3, 2.304, 6.91, false},
        {"at the price before the discount", "0.0000", 2, 2.88, 5.76, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json sale = serverSale(c.returnedBefore);
        // A reference, so the changes below are made in the sale itself; a copy would leave the
        // reply with the plain line.
        Json &line = sale["sell_lines"][0];
        line["quantity"] = "7.0000";
        line["unit_price"] = "2.5000";
        line["unit_price_before_discount"] = "2.5000";
        // This is 2.50 with tax, a factor of 1.152, and before the discount. The 0.50 comes off
        // the price without tax: (2.50 - 0.50) x 1.152 = 2.304, the price the return's line
        // carries. Taking 0.50 from 2.88 would give 2.38.
        line["unit_price_inc_tax"] = "2.8800";
        line["line_discount_amount"] = "0.5000";
        line["line_discount_type"] = "fixed";
        sale["final_total"] = "16.1300";
        backend.on("GET", kSalePath, ScriptedReply::json({{"data", Json::array({sale})}}));
        // The return's own discount is zero, since the reduction is already in the line's price; a
        // discount here as well would count it twice.
        auto candidate = std::make_shared<SellReturnRequest>(
            812, QStringLiteral("2026-01-05 10:00:00"), QStringLiteral("AB-7"), WholeOrReal<Money>::ofWhole(0),
            QStringLiteral("fixed"), SellReturnRequest::Lines{returnLine(c.quantity, c.price)}, false,
            WholeOrReal<Money>::ofReal(Money::orZero(c.total)), std::nullopt, QStringLiteral("1"), QStringLiteral("1"));
        const auto prepared = runTask(repository->prepareReturnForSync(candidate)).prepared;
        EXPECT_EQ(prepared != nullptr, c.prepared);
    }
}

} // namespace
} // namespace quillomar::test
