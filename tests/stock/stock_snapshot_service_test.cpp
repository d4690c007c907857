// Stock snapshot reconciliation against the test back-end, and the checks a reply must pass.
#include "stock_fixture.h"

#include "features/sell/data/stock/stock_snapshot_service.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <functional>

namespace quillomar::test {
namespace {

const QString kSnapshotPath = QStringLiteral("connector/api/inventory-snapshot");

// Joins the ledger's storage with a loopback back-end, so that reconcile() runs the whole path:
// the ledger builds the request, it is posted, the reply is checked, the catalogue rows are read
// and the entries are updated. The back-end's replies are scripted per test with answer().
class StockSnapshotServiceTest : public StockLedgerBase, public LoopbackClient {
protected:
    void SetUp() override
    {
        StockLedgerBase::SetUp();
        // A fatal assertion in SetUp keeps GoogleTest from running the test body, so no test goes
        // on without its back-end.
        ASSERT_TRUE(startLoopback());
    }
    void TearDown() override
    {
        stopLoopback();
    }
    // Each call makes a new service. Its catalogue callback captures the fixture, so the service
    // must not outlive the test. The callback notes the ids it was asked for but returns the rows
    // of 315 and 316 whatever they are, so a run that names only 316 also has to cope with a
    // surplus row.
    std::unique_ptr<StockSnapshotService> service()
    {
        return std::make_unique<StockSnapshotService>(
            http, ledger(), isCurrent(), [this](const std::vector<QString> &variationIds) {
                asked.push_back(variationIds);
                return StockReservationLedger::CatalogRows{stockRow(315), stockRow(316)};
            });
    }
    // The variation ids of each catalogue read, in order.
    std::vector<std::vector<QString>> asked;
    StockSnapshotOutcome reconcile()
    {
        // The temporary service lives until the end of this full expression. runTask blocks until
        // the coroutine has finished, so the service outlasts the run.
        return runTask(service()->reconcile(QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("5")));
    }
    // Answers with what the handler makes of the request the ledger built.
    void answer(std::function<ScriptedReply(const StockSnapshotRequest &)> reply)
    {
        // The handler is copied into the lambda because it is called long after answer() has
        // returned.
        backend.on("POST", kSnapshotPath, [reply](const RecordedRequest &sent) {
            const nlohmann::ordered_json body = sent.json();
            StockSnapshotRequest request;
            // The request body has no business or user id, so these two are filled in with the
            // constants that reconcile() uses. Everything else is read back from what was sent,
            // including the nonce, which is new for each request.
            request.businessId = QStringLiteral("7");
            request.userId = QStringLiteral("5");
            request.locationId = QString::fromStdString(body["location_id"].get<std::string>());
            request.requestNonce = QString::fromStdString(body["request_nonce"].get<std::string>());
            for (const auto &row : body["variations"])
                request.variations.emplace_back(QString::fromStdString(row["variation_id"].get<std::string>()),
                                                QString::fromStdString(row["product_id"].get<std::string>()));
            for (const auto &row : body["invoices"])
                request.invoices.emplace_back(QString::fromStdString(row["invoice_no"].get<std::string>()),
                                              QString::fromStdString(row["fingerprint"].get<std::string>()));
            return reply(request);
        });
    }
    static ScriptedReply confirmA(const StockSnapshotRequest &request)
    {
        // These effects must equal what A-1 holds in the usual entries, or the ledger would refuse
        // the reply as a conflict.
        return ScriptedReply::json(stockReply(request, {{"A-1", {{"315", "20000"}, {"316", "15000"}}}}));
    }

};

TEST_F(StockSnapshotServiceTest, NoReservationsSendsNoRequest)
{
    // The hold under business 9 lies outside the scope "7:2", so it must not cause a request
    // either.
    putEntries({{"7:2:1", stockEntry(1, {})}, {"9:2:1", stockEntry(1, {{"X-1", 1}})}});
    EXPECT_EQ(reconcile(), StockSnapshotOutcome::noReservations);
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(toString(StockSnapshotOutcome::noReservations), QStringLiteral("StockSnapshotOutcome.noReservations"));
}

TEST_F(StockSnapshotServiceTest, ConfirmedInvoicesAreReleased)
{
    putUsualEntries();
    answer(confirmA);
    // B-1 (another cashier's) still holds stock.
    EXPECT_EQ(reconcile(), StockSnapshotOutcome::held);
    const std::optional<RecordedRequest> sent = backend.lastRequest("POST", kSnapshotPath);
    ASSERT_TRUE(sent.has_value());
    // The single invoice is A-1; B-1 has a proof that names another cashier and is not sent.
    EXPECT_EQ(sent->json()["invoices"].size(), 1u);
    EXPECT_EQ(entries()["7:2:316"]["holds"], nlohmann::json::object());
    // Only the rows of the variations the request names are read, once the reply is in.
    std::vector<QString> requested;
    const nlohmann::ordered_json body = sent->json();
    for (const auto &row : body["variations"])
        requested.push_back(QString::fromStdString(row["variation_id"].get<std::string>()));
    ASSERT_FALSE(requested.empty());
    // The outer list has exactly one element, so the catalogue was read once for the whole run and
    // not once per variation.
    EXPECT_EQ(asked, (std::vector<std::vector<QString>>{requested}));

    // Now A-1 is the only hold and 316 the only variation. The earlier reply would no longer fit,
    // as it has an effect on 315, which this request does not name.
    putEntries({{"7:2:316", stockEntry(316, {{"A-1", "1.5"}})}});
    answer([](const StockSnapshotRequest &request) {
        return ScriptedReply::json(stockReply(request, {{"A-1", {{"316", "15000"}}}}));
    });
    // With no hold left at the location, the outcome changes from held to reconciled.
    EXPECT_EQ(reconcile(), StockSnapshotOutcome::reconciled);
    EXPECT_FALSE(ledger().hasAnyReservations());
}

// Whatever does not confirm the request keeps the holds.
TEST_F(StockSnapshotServiceTest, UnconfirmedRunsKeepTheHolds)
{
    struct Case {
        const char *what;
        std::function<ScriptedReply(const StockSnapshotRequest &)> reply;
        StockSnapshotOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"204", [](const StockSnapshotRequest &) { return ScriptedReply::empty(204); }, StockSnapshotOutcome::held},
        {"202 with a confirming body",
         [](const StockSnapshotRequest &request) {
             // The body would release A-1 if it were read; only the status differs. A 202
             // therefore does not count as a confirmation.
             ScriptedReply reply = confirmA(request);
             reply.status = 202;
             return reply;
         },
         StockSnapshotOutcome::held},
        {"500", [](const StockSnapshotRequest &) { return ScriptedReply::json({{"message", "x"}}, 500); },
         StockSnapshotOutcome::held},
        {"connection dropped", [](const StockSnapshotRequest &) { return ScriptedReply::dropped(); },
         StockSnapshotOutcome::held},
        {"business id as a number",
         [](const StockSnapshotRequest &request) {
             ScriptedReply reply = confirmA(request);
             nlohmann::json body = nlohmann::json::parse(reply.body);
             // The reply stays complete, but 7 as a number is not the text "7" that the check
             // requires. The resulting format error must end as held and not escape from
             // reconcile().
             body["business_id"] = 7;
             return ScriptedReply::json(body);
         },
         StockSnapshotOutcome::held},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the holds, the quantity of 3 and unmarked entries before each case.
        putUsualEntries();
        answer(c.reply);
        EXPECT_EQ(reconcile(), c.outcome);
        const nlohmann::json stored = entries();
        EXPECT_EQ(stored["7:2:316"]["holds"], (nlohmann::json{{"A-1", "1.5"}}));
        EXPECT_EQ(stored["7:2:316"]["quantity"], 3);
        // Only the request's marks were written.
        EXPECT_EQ(stored["7:2:316"]["pending_nonce"],
                  backend.lastRequest("POST", kSnapshotPath)->json()["request_nonce"].get<std::string>());
    }
}

TEST_F(StockSnapshotServiceTest, BranchChangedWhileTheRequestIsOnTheWay)
{
    putUsualEntries();
    answer([this](const StockSnapshotRequest &request) {
        // The session ends while the back-end is handling the request, that is, after the entries
        // were marked and before the reply is applied. The reply itself is a valid confirmation,
        // so only the session check can keep the holds.
        current = false;
        return confirmA(request);
    });
    EXPECT_EQ(reconcile(), StockSnapshotOutcome::sessionChanged);
    EXPECT_EQ(entries()["7:2:316"]["holds"], (nlohmann::json{{"A-1", "1.5"}}));

    // Here the session has ended before the run begins. The outcome must still be sessionChanged
    // and not noReservations, although the ledger returns no request in either situation.
    current = false;
    backend.clearRequests();
    EXPECT_EQ(reconcile(), StockSnapshotOutcome::sessionChanged);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(StockSnapshotServiceTest, ConcurrentCallsShareOneRun)
{
    putUsualEntries();
    // The delay keeps the first run in flight while the second call arrives; without it the two
    // might simply follow one another.
    answer([](const StockSnapshotRequest &request) { return confirmA(request).after(50); });
    // Both calls have to go to one service, whereas the reconcile() helper would give each call
    // its own.
    const auto shared = service();
    std::vector<StockSnapshotOutcome> outcomes;
    // The location is taken by value so that it is kept in the coroutine's frame. The captures by
    // reference hold because runTask does not return before both coroutines are done.
    auto one = [&](QString location) -> QCoro::Task<> {
        outcomes.push_back(co_await shared->reconcile(QStringLiteral("7"), location, QStringLiteral("5")));
    };
    auto both = [&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is created, so both calls are under way before the
        // first co_await. Awaiting the first call before creating the second would run them one
        // after the other.
        auto a = one(QStringLiteral("2"));
        // Another location on purpose: the call joins the run already going for location 2 and
        // receives its outcome, so runs are shared whatever location is asked for.
        auto b = one(QStringLiteral("3"));
        co_await std::move(a);
        co_await std::move(b);
    };
    runTask(both());
    EXPECT_EQ(outcomes, (std::vector<StockSnapshotOutcome>{StockSnapshotOutcome::held, StockSnapshotOutcome::held}));
    EXPECT_EQ(backend.requestsTo("POST", kSnapshotPath).size(), 1u);
}

// The reply's checks, first failure first.
TEST(StockSnapshotResponseTest, ParseErrors)
{
    // The request is built by hand, without a ledger. It has two variations and two invoices, so
    // that a case can swap one valid identity for the other.
    StockSnapshotRequest request;
    request.businessId = QStringLiteral("7");
    request.userId = QStringLiteral("5");
    request.locationId = QStringLiteral("2");
    request.requestNonce = QStringLiteral("n-1");
    request.variations = {{QStringLiteral("315"), QStringLiteral("40")}, {QStringLiteral("316"), QStringLiteral("40")}};
    request.invoices = {{QStringLiteral("A-1"), QStringLiteral("fa")}, {QStringLiteral("B-1"), QStringLiteral("fb")}};
    nlohmann::json base = stockReply(request, {{"A-1", {{"315", "20000"}}}, {"B-1", {{"316", "1"}}}});
    // A stock quantity of "-0" is accepted and reads as zero, while the same text as a receipt
    // effect is refused further down. As it is part of the base, each case below starts from a
    // reply containing it.
    base["stocks"][1]["quantity_scaled"] = "-0";

    const StockSnapshotResponse parsed = StockSnapshotResponse::parse(base, request);
    // Stock quantities are scaled down to units on parsing, whereas the effects stay whole numbers
    // of ten-thousandths (20000 for 2), so they can be compared exactly with what is held.
    EXPECT_EQ(parsed.stocks.at("315"), 8.5);
    EXPECT_EQ(parsed.stocks.at("316"), 0.0);
    EXPECT_EQ(parsed.stockEffects.at("A-1").at("315"), 20000);

    using Change = std::function<void(nlohmann::json &)>;
    const auto set = [](nlohmann::json::json_pointer at, nlohmann::json value) -> Change {
        return [at, value](nlohmann::json &reply) { reply[at] = value; };
    };
    // Removes the element a pointer names through its parent, as the two kinds of parent need
    // different calls: "/stocks/1" erases index 1 of a list, "/invoices" erases a key of the reply
    // object.
    const auto drop = [](nlohmann::json::json_pointer at) -> Change {
        return [at](nlohmann::json &reply) {
            nlohmann::json &parent = reply[at.parent_pointer()];
            if (parent.is_array())
                parent.erase(std::stoul(at.back()));
            else
                parent.erase(at.back());
        };
    };
    using P = nlohmann::json::json_pointer;
    const char *scope = "Mismatched inventory snapshot scope";
    struct Case {
        const char *what;
        Change change;
        const char *message;
    };
    // Each case spoils one spot of a valid reply. "9007199254740992" is 2^53, the first value
    // above the limit. "stock row repeated" turns the second row into 315, which also leaves 316
    // without a row, but the repeat is reported because rows are checked before their
    // completeness. "other fingerprint" gives A-1 the fingerprint of B-1, so a fingerprint must
    // belong to its own invoice and not just occur in the request.
    const std::vector<Case> cases = {
        {"not an object", [](nlohmann::json &reply) { reply = nlohmann::json::array(); }, scope},
        {"protocol 2", set(P("/protocol_version"), 2), scope},
        {"protocol as text", set(P("/protocol_version"), "1"), scope},
        {"business as a number", set(P("/business_id"), 7), scope},
        {"other branch", set(P("/location_id"), "3"), scope},
        {"other nonce", set(P("/request_nonce"), "n-2"), scope},
        {"short snapshot id", set(P("/snapshot_id"), std::string(63, 'a')), scope},
        {"uppercase snapshot id", set(P("/snapshot_id"), std::string(64, 'A')), scope},
        {"stocks not a list", set(P("/stocks"), nlohmann::json::object()), "Incomplete inventory snapshot"},
        {"invoices missing", drop(P("/invoices")), "Incomplete inventory snapshot"},
        {"stock row not an object", set(P("/stocks/0"), 1), "Invalid stock identity"},
        {"numeric variation", set(P("/stocks/0/variation_id"), 315), "Invalid stock identity"},
        {"stock row repeated", set(P("/stocks/1/variation_id"), "315"), "Unexpected stock row"},
        {"stock of another product", set(P("/stocks/0/product_id"), "41"), "Unexpected stock row"},
        {"stock not requested", set(P("/stocks/0/variation_id"), "999"), "Unexpected stock row"},
        {"leading zero", set(P("/stocks/0/quantity_scaled"), "085000"), "Invalid scaled quantity"},
        {"plus sign", set(P("/stocks/0/quantity_scaled"), "+85000"), "Invalid scaled quantity"},
        {"numeric quantity", set(P("/stocks/0/quantity_scaled"), 85000), "Invalid scaled quantity"},
        {"decimal quantity", set(P("/stocks/0/quantity_scaled"), "8.5"), "Invalid scaled quantity"},
        {"beyond 2^53-1", set(P("/stocks/0/quantity_scaled"), "9007199254740992"),
         "Stock quantity exceeds safe local precision"},
        {"far beyond", set(P("/stocks/0/quantity_scaled"), "-123456789012345678901234"),
         "Stock quantity exceeds safe local precision"},
        {"stock row missing", drop(P("/stocks/1")), "Missing stock rows"},
        {"confirmation not an object", set(P("/invoices/0"), "A-1"), "Invalid invoice confirmation"},
        {"status missing", drop(P("/invoices/0/status")), "Invalid invoice confirmation"},
        {"invoice repeated", set(P("/invoices/1/invoice_no"), "A-1"), "Mismatched invoice confirmation"},
        {"invoice not requested", set(P("/invoices/0/invoice_no"), "C-1"), "Mismatched invoice confirmation"},
        {"other fingerprint", set(P("/invoices/0/fingerprint"), "fb"), "Mismatched invoice confirmation"},
        {"unknown status", set(P("/invoices/0/status"), "done"), "Mismatched invoice confirmation"},
        {"no stock effects", drop(P("/invoices/0/stock_effects")), "Missing atomic stock receipt"},
        {"effect not an object", set(P("/invoices/0/stock_effects/0"), 1), "Invalid stock receipt"},
        {"effect variation missing", drop(P("/invoices/0/stock_effects/0/variation_id")), "Invalid stock receipt"},
        {"effect of another product", set(P("/invoices/0/stock_effects/0/product_id"), "41"),
         "Unexpected stock receipt row"},
        {"effect repeated",
         [](nlohmann::json &reply) {
             // The copy is a valid row in itself; it is refused only because variation 315 already
             // has an effect on this invoice.
             reply["invoices"][0]["stock_effects"].push_back(reply["invoices"][0]["stock_effects"][0]);
         },
         "Unexpected stock receipt row"},
        {"effect leading zero", set(P("/invoices/0/stock_effects/0/quantity_scaled"), "020000"),
         "Invalid scaled quantity"},
        {"effect beyond 2^53-1", set(P("/invoices/0/stock_effects/0/quantity_scaled"), "9007199254740992"),
         "Stock quantity exceeds safe local precision"},
        {"effect minus zero", set(P("/invoices/0/stock_effects/0/quantity_scaled"), "-0"),
         "Invalid receipt quantity"},
        {"effect negative", set(P("/invoices/0/stock_effects/0/quantity_scaled"), "-5"), "Invalid receipt quantity"},
        {"confirmation missing", drop(P("/invoices/1")), "Missing invoice confirmations"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so the changes of the cases do not add up.
        nlohmann::json reply = base;
        c.change(reply);
        try {
            StockSnapshotResponse::parse(reply, request);
            ADD_FAILURE() << "accepted";
        } catch (const StockSnapshotFormatError &error) {
            // Comparing the exact message shows which check refused the reply, and so also the
            // order of the checks.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace quillomar::test
