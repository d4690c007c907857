/*
 * Checks how the shift drawer talks to the back-end, from the JSON it sends to the meaning it
 * gives each reply. Replies, payloads and amounts are tested as plain function calls without a
 * server, while the last test sends real calls through the fixture's fake back-end and reads back
 * what was recorded. The reply rules matter most: they decide whether a change is done, in
 * conflict, refused or kept waiting to be sent again. Payloads are compared as exact text, so key
 * order and number formatting count too.
 */
#include "shift_fixture.h"

#include "packages/pos_caching/record_fields.h"

namespace quillomar {
namespace {

using shift_test::ShiftStore;
using test::runTask;
using test::operator""_money;
using test::ScriptedReply;

TEST(ShiftDrawerApiReplies, AreClassifiedByStatusAndEnvelope)
{
    const nlohmann::json object = {{"id", 1}};
    // The three flags are the expected outcome, and a row with all of them false expects a waiting
    // result. collection is passed to readReply and means that data is a list which must hold
    // exactly one object.
    struct Case {
        const char *what;
        // Empty when no reply came at all, which is different from any HTTP status.
        std::optional<int> status;
        nlohmann::json body;
        bool collection;
        bool ok, conflict, rejection;
        std::optional<QString> message;
        std::optional<int> statusCode;
    };
    // A 4xx is a refusal, except 409 (conflict) and 401, 408 and 429, which wait as 5xx does. A
    // 200 with an unusable envelope waits too. The text comes from message, then msg or error: a
    // null message is passed over, but one of another type, such as 5, blocks the rest and gives
    // the general key. statusCode stays empty for a 200, even when it says success false.
    const std::vector<Case> cases = {
        {"200 success true", 200, {{"success", true}, {"data", object}}, false, true, false, false, {}, {}},
        {"200 success as text", 200, {{"success", "true"}, {"data", object}}, false, false, false, false,
         QStringLiteral("shift_drawer_invalid_response"), {}},
        // The server said no: refused, not left waiting.
        {"200 success false with message", 200, {{"success", false}, {"data", object}, {"message", "  no  "}}, false,
         false, false, true, QStringLiteral("no"), {}},
        {"200 without data", 200, {{"success", true}}, false, false, false, false,
         QStringLiteral("shift_drawer_invalid_response"), {}},
        {"details, one object", 200, {{"data", nlohmann::json::array({object})}}, true, true, false, false, {}, {}},
        {"details, two objects", 200, {{"data", nlohmann::json::array({object, object})}}, true, false, false, false,
         QStringLiteral("shift_drawer_invalid_response"), {}},
        {"details, empty list", 200, {{"data", nlohmann::json::array()}}, true, false, false, false,
         QStringLiteral("shift_drawer_invalid_response"), {}},
        {"409", 409, {{"message", "taken"}}, false, false, true, false, QStringLiteral("taken"), 409},
        {"403 empty body", 403, nullptr, false, false, false, true, QStringLiteral("shift_drawer_network_error"), 403},
        {"422 msg only", 422, {{"msg", "bad"}}, false, false, false, true, QStringLiteral("bad"), 422},
        {"message not text hides msg", 400, {{"message", 5}, {"msg", "bad"}}, false, false, false, true,
         QStringLiteral("shift_drawer_network_error"), 400},
        {"null message gives error", 400, {{"message", nullptr}, {"error", "err"}}, false, false, false, true,
         QStringLiteral("err"), 400},
        // An ended session refuses every request, this one no more than another: it waits.
        {"401", 401, {{"message", "Unauthenticated."}}, false, false, false, false, QStringLiteral("Unauthenticated."),
         401},
        {"429", 429, nullptr, false, false, false, false, QStringLiteral("shift_drawer_network_error"), 429},
        {"408", 408, nullptr, false, false, false, false, QStringLiteral("shift_drawer_network_error"), 408},
        // A server error is no refusal: the change waits and is sent again.
        {"500", 500, nullptr, false, false, false, false, QStringLiteral("shift_drawer_network_error"), 500},
        {"503 success false", 503, {{"success", false}, {"message", "busy"}}, false, false, false, false,
         QStringLiteral("busy"), 503},
        {"499", 499, nullptr, false, false, false, true, QStringLiteral("shift_drawer_network_error"), 499},
        {"no reply", std::nullopt, nullptr, false, false, false, false, QStringLiteral("shift_drawer_network_error"),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Status and body go in directly, so each case is independent of the network and of the
        // others.
        const auto result = NetworkShiftDrawerApi::readReply(c.status, c.body, c.collection);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.conflict, c.conflict);
        EXPECT_EQ(result.isRejection(), c.rejection);
        // Waiting is whatever the other three outcomes leave over. For 500 all three are false, so
        // it waits; for 409 conflict is true, so it does not.
        EXPECT_EQ(result.isWaiting(), !c.ok && !c.conflict && !c.rejection);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.statusCode, c.statusCode);
        // An empty status compares unequal to 401, so a missing reply does not ask for a sign-in.
        EXPECT_EQ(result.needsSignIn(), c.status == 401);
        // The back-end's own words, never the failure keys that stand for none.
        EXPECT_EQ(result.serverReason().has_value(),
                  c.message && !c.message->startsWith(QStringLiteral("shift_drawer_")));
    }
    // No status is passed here: the conflict flag alone has to fill in 409.
    EXPECT_EQ(ShiftDrawerApiResult::failure(QStringLiteral("x"), true).statusCode, 409);
}

TEST(ShiftDrawerPayloads, AreBuiltInTheBackEndsForm)
{
    // The 250 ms are there to show that the payloads cut the time to whole seconds: 09:05:03.
    const QDateTime at(QDate(2025, 2, 3), QTime(9, 5, 3, 250));
    // The whole text is compared, so the order of the keys is fixed as well. The location "12"
    // becomes the number 12, the amount is a text with two decimals, and the first transaction's
    // id is derived from the register's: "u-1" gives "u-1:initial".
    EXPECT_EQ(shift_payloads::open(QStringLiteral("u-1"), QStringLiteral("12"), at, 12.5_money).dump(),
              R"({"local_id":"u-1","location_id":12,"status":"open","created_at":"2025-02-03 09:05:03",)"
              R"("cash_register_transactions":[{"local_id":"u-1:initial","transaction_type":"initial",)"
              R"("transaction_payment_id":null,"amount":"12.50","pay_method":"cash","type":"credit"}]})");
    // A location that is not a number stays text instead of being dropped or turned into 0.
    EXPECT_EQ(shift_payloads::open(QStringLiteral("u-1"), QStringLiteral("main"), at, Money()).at("location_id"), "main");
    // Opening with no cash still sends the initial transaction, with "0.00" as its amount.
    EXPECT_EQ(shift_payloads::open(QStringLiteral("u-1"), QStringLiteral("main"), at, Money())
                  .at("cash_register_transactions")[0]
                  .at("amount"),
              "0.00");
    // The note arrives with spaces around it and is sent trimmed. The two counts are sent as
    // numbers, also when they are 0.
    EXPECT_EQ(shift_payloads::close(QStringLiteral("u-1"), QStringLiteral("3"), at, 150_money, 3, 0, QStringLiteral("  ok "))
                  .dump(),
              R"({"local_id":"u-1","location_id":3,"status":"closed","closed_at":"2025-02-03 09:05:03",)"
              R"("closing_amount":"150.00","total_card_slips":3,"total_cheques":0,"closing_note":"ok"})");
    // A missing local id and a note of blanks leave their keys out altogether. They are not sent
    // as null, unlike transaction_payment_id in the opening.
    EXPECT_EQ(shift_payloads::close(std::nullopt, QStringLiteral("3"), at, 1_money, 0, 0, QStringLiteral("   ")).dump(),
              R"({"location_id":3,"status":"closed","closed_at":"2025-02-03 09:05:03","closing_amount":"1.00",)"
              R"("total_card_slips":0,"total_cheques":0})");
    EXPECT_EQ(shift_payloads::clockIn(QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("3"), at).dump(),
              R"({"event_local_id":"e","attendance_local_id":"a","location_id":3,"occurred_at":"2025-02-03 09:05:03"})");
    // The attendance id follows the same rule as the location: "15" is sent as the number 15.
    EXPECT_EQ(shift_payloads::clockOut(QStringLiteral("e"), QStringLiteral("15"), QStringLiteral("a"),
                                       QStringLiteral("3"), at)
                  .dump(),
              R"({"event_local_id":"e","attendance_id":15,"attendance_local_id":"a","location_id":3,)"
              R"("occurred_at":"2025-02-03 09:05:03"})");
    // An id with other characters in it is sent unchanged as text.
    EXPECT_EQ(shift_payloads::clockOut(QStringLiteral("e"), QStringLiteral("A-15"), QStringLiteral("a"),
                                       QStringLiteral("3"), at)
                  .at("attendance_id"),
              "A-15");
}

// The server's register rows give their amounts as numbers (some with binary noise) or texts.
TEST(ShiftObjectRules, ReadAnAmountAsItsNumberOrTextSpellsIt)
{
    const nlohmann::json row = {{"noisy", 240.92999999999998}, {"text", " 12.50 "}, {"whole", 7},
                                {"null", nullptr},           {"word", "abc"},     {"flag", true}};
    // 240.92999999999998 is what binary arithmetic makes of 240.93. It has to compare equal to the
    // exact amount, or sums would drift from the server's.
    EXPECT_EQ(backendDecimal4(fields::memberOrNull(row, "noisy")), 240.93_money);
    EXPECT_EQ(backendDecimal4(fields::memberOrNull(row, "text")), 12.5_money);
    EXPECT_EQ(backendDecimal4(fields::memberOrNull(row, "whole")), 7_money);
    // None of these is an amount, and the answer is empty rather than zero, so a caller can tell
    // "not given" from 0.00. The flag true must not be read as 1 either.
    for (const char *key : {"null", "word", "flag", "missing"})
        EXPECT_EQ(backendDecimal4(fields::memberOrNull(row, key)), std::nullopt) << key;
    // Looking up a name in something that is not an object must count as a missing member and not
    // throw.
    EXPECT_EQ(backendDecimal4(fields::memberOrNull(nlohmann::json::array(), "noisy")), std::nullopt);
}

// Adds nothing to ShiftStore; it gives these tests a suite name of their own.
class ShiftDrawerApiCalls : public ShiftStore {};

TEST_F(ShiftDrawerApiCalls, UseTheBackEndsPathsAndBodies)
{
    // The details call expects a list with exactly one register, as the reply table above shows,
    // so this answer is scripted in that form.
    backend.on("GET", QStringLiteral("connector/api/cash-register/88"),
               ScriptedReply::json({{"data", nlohmann::ordered_json::array({{{"id", 88}}})}}));
    // The keys are out of alphabetical order on purpose: a plain nlohmann::json would sort them
    // and send a before b.
    const ShiftPayload body = {{"b", 1}, {"a", 2}};
    // The results of most calls are ignored, because this part is about what was sent. Their order
    // matters, as the checks below pick requests by position.
    runTask(api->openRegister(body));
    runTask(api->closeRegister(QStringLiteral("88"), body));
    runTask(api->currentRegister(QStringLiteral("3")));
    EXPECT_TRUE(runTask(api->registerDetails(QStringLiteral("88"))).ok);
    runTask(api->clockIn(body));
    runTask(api->clockOut(body));
    runTask(api->currentAttendance(QStringLiteral("3")));
    // The full list is compared, so an extra request or a repeated one fails too. The lines do not
    // show query parameters, which are checked separately below.
    EXPECT_EQ(requestLines(),
              (std::vector<QString>{"POST connector/api/cash-register", "PUT connector/api/cash-register/88",
                                    "GET connector/api/cash-register/current", "GET connector/api/cash-register/88",
                                    "POST connector/api/attendance/clock-in", "POST connector/api/attendance/clock-out",
                                    "GET connector/api/attendance/current"}));
    const auto &requests = backend.requests();
    EXPECT_EQ(requests[0].body, R"({"b":1,"a":2})"); // sent in the order it was built
    // Index 2 is currentRegister and index 6 is currentAttendance, counted from 0 in the order of
    // the calls above.
    EXPECT_EQ(requests[2].queryValue(QStringLiteral("location_id")), QStringLiteral("3"));
    EXPECT_EQ(requests[6].queryValue(QStringLiteral("location_id")), QStringLiteral("3"));
    EXPECT_TRUE(requests[2].body.isEmpty());

    // No network at all: a failure without a status, so the change keeps waiting.
    server.setOffline(true);
    // The same outcome as the "no reply" row of the table, this time reached through a real call:
    // the lost connection must come back as a result and not as an exception.
    const auto offline = runTask(api->clockIn(body));
    EXPECT_FALSE(offline.ok);
    EXPECT_TRUE(offline.isWaiting());
    EXPECT_EQ(offline.message, QStringLiteral("shift_drawer_network_error"));
}

} // namespace
} // namespace quillomar
