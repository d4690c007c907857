// The stock reservation ledger: which holds are reservations, the request it builds, and how a
// confirmed snapshot releases holds and refreshes the entries.
#include "stock_fixture.h"

#include "support/async.h"

#include <QRegularExpression>

#include <functional>

namespace quillomar::test {
namespace {

// Puts a shorthand over each half of a reconciliation: begin() has the ledger build a request,
// apply() hands it a reply to that request. Both run the ledger's coroutine to its end through
// runTask, so an exception raised inside it reaches the test as an ordinary throw.
class StockLedgerTest : public StockLedgerBase {
protected:
    // Business 7 and location 2 are fixed, matching the "7:2:" prefix of the entry keys. An empty
    // result means there is nothing to send, either because nothing is held there or because the
    // session has ended.
    std::optional<StockSnapshotRequest> begin(const QString &user = QStringLiteral("5"))
    {
        return runTask(ledger().beginReconciliation(QStringLiteral("7"), isCurrent(), QStringLiteral("2"), user));
    }
    // Returns the number of holds released, counted per entry and not per invoice. The default
    // catalogue has one row for each of the two usual variations, so a test passes rows of its own
    // only to provoke a refusal.
    int apply(const StockSnapshotRequest &request, const nlohmann::json &reply,
              StockReservationLedger::CatalogRows catalog = {stockRow(315), stockRow(316)})
    {
        return runTask(ledger().applyReconciliation(std::move(catalog), isCurrent(), request, reply));
    }
    // The reply confirming A-1 with exactly what it holds.
    static nlohmann::json confirmA(const StockSnapshotRequest &request)
    {
        // Effects are counted in ten-thousandths: the hold of 1.5 on variation 316 is confirmed by
        // "15000". A difference of a single unit is already a conflict.
        return stockReply(request, {{"A-1", {{"315", "20000"}, {"316", "15000"}}}});
    }
};

TEST_F(StockLedgerTest, OnlyNonEmptyHoldsAreReservations)
{
    EXPECT_FALSE(ledger().hasAnyReservations());
    EXPECT_FALSE(begin().has_value());

    // An entry with an empty holds map and an entry that is not an object both count as no
    // reservation. The unreadable one belongs to location 3, so asking about location 2 does not
    // trip over it.
    putEntries({{"7:2:1", stockEntry(1, {})}, {"7:3:1", "not an entry"}});
    EXPECT_FALSE(ledger().hasAnyReservations());
    EXPECT_FALSE(ledger().hasReservations("7", "2"));
    EXPECT_FALSE(begin().has_value());

    // The hold of business 9 is seen by the global question but not by the one scoped to business
    // 7.
    putEntries({{"7:2:1", stockEntry(1, {})}, {"9:2:1", stockEntry(1, {{"X-1", 1}})}});
    EXPECT_TRUE(ledger().hasAnyReservations());
    EXPECT_FALSE(ledger().hasReservations("7", "2"));
    EXPECT_TRUE(ledger().hasReservations("9", "2"));
    // "7:2" is not the prefix of "7:20:...".
    putEntries({{"7:20:1", stockEntry(1, {{"X-1", 1}})}});
    EXPECT_FALSE(ledger().hasReservations("7", "2"));

    // The same unreadable value inside the scope that is asked about raises an error, because an
    // answer of false would claim that nothing is held there.
    putEntries({{"7:2:1", "not an entry"}});
    EXPECT_THROW(ledger().hasReservations("7", "2"), StockStateError);
}

TEST_F(StockLedgerTest, RequestSendsProvenInvoicesAndMarksEntries)
{
    // The usual entries hold A-1 on variations 315 and 316, and B-1 on 315 only.
    putUsualEntries();
    const std::optional<StockSnapshotRequest> request = begin();
    ASSERT_TRUE(request.has_value());
    // The nonce must be a random (version 4) UUID in lower case: the third group starts with 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(request->requestNonce)
                    .hasMatch())
        << request->requestNonce.toStdString();
    const std::string nonce = request->requestNonce.toStdString();
    const std::string fingerprintA = stockProof("A-1")["fingerprint"];
    // B-1's proof names another cashier: not sent, its hold stays out of this reconciliation.
    EXPECT_EQ(request->toJson().dump(),
              R"({"protocol_version":1,"request_nonce":")" + nonce
                  + R"(","location_id":"2","variations":[{"variation_id":"315","product_id":"40"},)"
                    R"({"variation_id":"316","product_id":"40"}],"invoices":[{"invoice_no":"A-1","fingerprint":")"
                  + fingerprintA + R"("}]})");
    const nlohmann::json stored = entries();
    // Both entries carry the nonce of the request, which is how a later reply is matched to them.
    // Marking leaves the holds alone: 315 still has A-1 and B-1.
    EXPECT_EQ(stored["7:2:315"]["pending_nonce"], nonce);
    EXPECT_EQ(stored["7:2:316"]["pending_nonce"], nonce);
    EXPECT_EQ(stored["7:2:315"]["holds"].size(), 2u);

    // Nothing is written when the session ended meanwhile.
    const nlohmann::json before = entries();
    // Ending the session makes begin() return empty although the holds are still there. The
    // comparison also shows that the earlier nonce was not overwritten.
    current = false;
    EXPECT_FALSE(begin().has_value());
    EXPECT_EQ(entries(), before);
}

TEST_F(StockLedgerTest, RequestLimitsAndUnreadableIdentities)
{
    // n entries of one proven invoice each, or one entry held by n proven invoices.
    const auto manyEntries = [](int n) {
        // All n entries are held by the same invoice, so the number of variations grows while the
        // number of invoices stays at one.
        nlohmann::json all = nlohmann::json::object();
        for (int i = 1; i <= n; ++i)
            all["7:2:" + std::to_string(i)] = stockEntry(std::to_string(i), {{"A-1", 1}});
        return all;
    };
    const auto manyInvoices = [](int n) {
        std::map<std::string, nlohmann::json> holds;
        for (int i = 1; i <= n; ++i)
            holds["I-" + std::to_string(i)] = 1;
        return nlohmann::json{{"7:2:1", stockEntry(1, holds)}};
    };
    // The key stays "7:2:1" whatever identity is stored, so the outcome depends on the ids inside
    // the entry. The numeric ids 315 and 40 are accepted under this key.
    const auto withIdentity = [](const nlohmann::json &variation, const nlohmann::json &product) {
        return nlohmann::json{{"7:2:1", stockEntry(variation, {{"A-1", 1}}, product)}};
    };
    // A stored fingerprint is JSON text holding a list. This one is valid JSON but an object, so
    // it has to be refused for its shape and not for its syntax.
    nlohmann::json notAList = manyEntries(1);
    notAList["7:2:1"]["fingerprint"] = "{\"a\":1}";
    nlohmann::json holdsNotAMap = manyEntries(1);
    holdsNotAMap["7:2:1"]["holds"] = nlohmann::json::array({1});
    // 101 invoices of which one is unproven: 100 are sent.
    nlohmann::json oneUnproven = manyInvoices(101);
    // begin() asks as user 5, so a proof owned by user 6 does not count and I-1 is left out. That
    // leaves 101 - 1 = 100 invoices, which shows that the limit applies to what is sent and not to
    // what is held.
    oneUnproven["7:2:1"]["proofs"]["I-1"]["owner_user_id"] = "6";

    struct Case {
        const char *what;
        nlohmann::json entries;
        std::size_t variations; // 0: refused
        std::size_t invoices;
    };
    const std::vector<Case> cases = {
        {"250 reserved entries", manyEntries(250), 250, 1},
        {"251 reserved entries", manyEntries(251), 0, 0},
        {"100 proven invoices", manyInvoices(100), 1, 100},
        {"101 proven invoices", manyInvoices(101), 0, 0},
        {"101 invoices, one unproven", oneUnproven, 1, 100},
        {"numeric ids", withIdentity(315, 40), 1, 1},
        {"variation id with a leading zero", withIdentity("0315", "40"), 0, 0},
        {"variation id zero", withIdentity(0, "40"), 0, 0},
        {"product id not a number", withIdentity(315, "p40"), 0, 0},
        {"product id a real number", withIdentity(315, 40.0), 0, 0},
        {"fingerprint not a list", notAList, 0, 0},
        {"holds not a map", holdsNotAMap, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putEntries(c.entries);
        if (c.variations == 0) {
            try {
                begin();
                ADD_FAILURE() << "accepted";
            } catch (const StockStateError &error) {
                EXPECT_STREQ(error.what(), "inventory_reconciliation_required");
            }
            // A refusal must come before any entry is marked; a pending_nonce written too early
            // would show up in this comparison.
            EXPECT_EQ(entries(), c.entries);
            continue;
        }
        const std::optional<StockSnapshotRequest> request = begin();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->variations.size(), c.variations);
        EXPECT_EQ(request->invoices.size(), c.invoices);
    }
}

TEST_F(StockLedgerTest, ConfirmedSnapshotReleasesIncludedHoldsAndRefreshesEntries)
{
    putUsualEntries();
    // Dereferencing without a check relies on the usual entries having a proven hold for user 5.
    const StockSnapshotRequest request = *begin();
    // One hold on each of two variations counts twice.
    EXPECT_EQ(apply(request, confirmA(request)), 2);

    const nlohmann::json stored = entries();
    for (const char *key : {"7:2:315", "7:2:316"}) {
        SCOPED_TRACE(key);
        const nlohmann::json &entry = stored[key];
        // A released invoice has to leave holds, proofs and owners together, or the entry would
        // keep a proof or an owner for a hold that is gone.
        EXPECT_FALSE(entry["holds"].contains("A-1"));
        EXPECT_FALSE(entry["proofs"].contains("A-1"));
        EXPECT_FALSE(entry["owners"].contains("A-1"));
        EXPECT_EQ(entry["quantity"], 8.5);
        EXPECT_EQ(entry["blocked"], false);
        EXPECT_TRUE(entry["pending_nonce"].is_null());
        EXPECT_EQ(entry["last_snapshot_id"], kStockSnapshotId);
    }
    // The fingerprint is rebuilt along with the quantity: 8.5 appears in it as text with four
    // decimals, "8.5000".
    EXPECT_EQ(stored["7:2:315"]["fingerprint"], R"(["40",315,"2","8.5000","t1"])");
    // The other cashier's hold stays, with its proof.
    EXPECT_EQ(stored["7:2:315"]["holds"], (nlohmann::json{{"B-1", "1"}}));
    EXPECT_TRUE(stored["7:2:315"]["proofs"].contains("B-1"));
    EXPECT_TRUE(ledger().hasReservations("7", "2"));
    EXPECT_TRUE(stored["7:2:316"]["holds"].empty());
}

TEST_F(StockLedgerTest, AbsentInvoiceKeepsItsHoldsWhileEntriesAreRefreshed)
{
    putUsualEntries();
    const StockSnapshotRequest request = *begin();
    // The reply is accepted but releases nothing, hence 0. The entries still take the new quantity
    // and snapshot id, and the pending mark is cleared, so the run counts as finished.
    EXPECT_EQ(apply(request, stockReply(request, {}, "absent")), 0);
    const nlohmann::json stored = entries();
    EXPECT_EQ(stored["7:2:316"]["holds"], (nlohmann::json{{"A-1", "1.5"}}));
    EXPECT_EQ(stored["7:2:316"]["quantity"], 8.5);
    EXPECT_EQ(stored["7:2:316"]["last_snapshot_id"], kStockSnapshotId);
    EXPECT_TRUE(stored["7:2:316"]["pending_nonce"].is_null());
}

TEST_F(StockLedgerTest, ReplyToAnEarlierRequestIsStale)
{
    putUsualEntries();
    const StockSnapshotRequest first = *begin();
    // The second request overwrites the pending nonce on the entries, and that alone makes the
    // reply to the first one stale.
    const StockSnapshotRequest second = *begin();
    ASSERT_NE(first.requestNonce, second.requestNonce);
    const nlohmann::json before = entries();
    try {
        apply(first, confirmA(first));
        ADD_FAILURE() << "applied";
    } catch (const StockStateError &error) {
        EXPECT_STREQ(error.what(), "inventory_snapshot_stale");
    }
    EXPECT_EQ(entries(), before);
    // The refused reply must not use up the pending mark, so the reply to the second request still
    // releases both holds of A-1.
    EXPECT_EQ(apply(second, confirmA(second)), 2);
}

// Every refusal leaves the stored entries exactly as they were.
TEST_F(StockLedgerTest, RefusedReplyChangesNothing)
{
    struct Case {
        const char *what;
        // Runs after the request was built and before the reply is applied, so a case can alter
        // the stored entries, the reply, the catalogue rows or the session.
        std::function<void(StockLedgerTest &, StockSnapshotRequest &, nlohmann::json &,
                           StockReservationLedger::CatalogRows &)>
            change;
        const char *error;
    };
    const std::vector<Case> cases = {
        {"an effect of another quantity",
         [](auto &, auto &, nlohmann::json &reply, auto &) {
             // One ten-thousandth more than the 1.5 held on 316.
             reply["invoices"][0]["stock_effects"][1]["quantity_scaled"] = "15001";
         },
         "inventory_reservation_conflict"},
        {"an effect missing",
         [](auto &, auto &, nlohmann::json &reply, auto &) { reply["invoices"][0]["stock_effects"].erase(1); },
         "inventory_reservation_conflict"},
        {"the proof changed since the request",
         [](StockLedgerTest &t, auto &, auto &, auto &) {
             nlohmann::json all = t.entries();
             all["7:2:316"]["proofs"]["A-1"]["fingerprint"] = std::string(64, 'f');
             t.putEntries(all);
         },
         "inventory_reservation_conflict"},
        {"a held quantity that does not normalise",
         [](StockLedgerTest &t, auto &, auto &, auto &) {
             nlohmann::json all = t.entries();
             // This text cannot be turned into a scaled quantity to compare with the "15000" of
             // the reply, so it counts as a conflict and not as a match.
             all["7:2:316"]["holds"]["A-1"] = "lots";
             t.putEntries(all);
         },
         "inventory_reservation_conflict"},
        {"the entry was removed",
         [](StockLedgerTest &t, auto &, auto &, auto &) {
             nlohmann::json all = t.entries();
             all.erase("7:2:316");
             t.putEntries(all);
         },
         "inventory_snapshot_stale"},
        {"the catalogue lacks a variation",
         [](auto &, auto &, auto &, StockReservationLedger::CatalogRows &rows) { rows.pop_back(); },
         "inventory_catalog_required"},
        {"the catalogue has a variation twice",
         [](auto &, auto &, auto &, StockReservationLedger::CatalogRows &rows) { rows.push_back(stockRow(316)); },
         "inventory_catalog_required"},
        {"the catalogue names another product",
         [](auto &, auto &, auto &, StockReservationLedger::CatalogRows &rows) {
             // The variation is right but the product is 41 instead of the requested 40, so the
             // rows must be matched on both ids.
             rows.back() = stockRow(316, QStringLiteral("41"));
         },
         "inventory_catalog_required"},
        {"the session ended",
         [](StockLedgerTest &t, auto &, auto &, auto &) { t.current = false; },
         "inventory_session_changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is shared by all cases of the loop, so the session flag and the entries are
        // set anew before each one. Otherwise an edit made by one case would leak into the next.
        current = true;
        putUsualEntries();
        StockSnapshotRequest request = *begin();
        nlohmann::json reply = confirmA(request);
        StockReservationLedger::CatalogRows rows = {stockRow(315), stockRow(316)};
        c.change(*this, request, reply, rows);
        // Taken after the change, so that the case's own edit to the entries is not mistaken for
        // something apply() wrote.
        const nlohmann::json before = entries();
        try {
            apply(request, reply, rows);
            ADD_FAILURE() << "applied";
        } catch (const StockStateError &error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_EQ(entries(), before);
    }
}

} // namespace
} // namespace quillomar::test
