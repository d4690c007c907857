/*
 * Pins down the shift drawer state as a value: its stored form, how copies change it, and what its
 * statuses allow. The form tests send states through toMap and fromMap and compare text as well as
 * values, since saved boxes must stay readable and keep their bytes. The copy tests show which
 * fields a cycle reset empties and which survive it. The last test goes through combinations of
 * statuses in a table. Most tests start from the same identity, either as a fresh state or as one
 * with nearly all its fields filled.
 */
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "support/money_literal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using test::operator""_money;

// Its storage key is "7:42:3", the three parts joined by colons.
ShiftIdentity someone()
{
    return {QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("3")};
}

// Sets each of the 22 keys that a state without a refusal writes, so a key dropped on the way out
// or back shows up as a difference. The byte-for-byte test spells out these same values as text,
// so a change here needs the same change there. The rejection reason is left out because it is
// written only when present.
ShiftDrawerState everyFieldSet()
{
    ShiftDrawerState s = ShiftDrawerState::initial(someone());
    s.attendanceStatus = AttendanceStatus::signedIn;
    s.attendanceLocalId = QStringLiteral("a-1");
    s.attendanceEventLocalId = QStringLiteral("e-1");
    s.attendanceServerId = QStringLiteral("15");
    // The two clock times differ on purpose: this one is local time with milliseconds, the next is
    // UTC, and they are written differently.
    s.clockInAt = QDateTime(QDate(2026, 1, 5), QTime(8, 1, 2, 345));
    s.clockOutAt = QDateTime(QDate(2026, 1, 5), QTime(17, 0), Qt::UTC);
    // The nested braces become objects where each entry is a pair starting with a string, and the
    // list {1, "two", null} becomes an array. The payload so covers nesting, mixed types and null.
    s.attendancePendingPayload = std::make_shared<const ShiftPayload>(
        ShiftPayload{{"event_local_id", "e-1"}, {"nested", {{"list", {1, "two", nullptr}}}}});
    s.drawerStatus = DrawerStatus::open;
    s.registerLocalId = QStringLiteral("r-1");
    s.registerServerId = QStringLiteral("88");
    s.registerOpenedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 5));
    s.registerClosedAt = QDateTime(QDate(2026, 1, 5), QTime(18, 0));
    s.openingCash = 12.5_money;
    s.expectedCash = 131_money;
    s.countedCash = 130.25_money;
    s.drawerPendingPayload = std::make_shared<const ShiftPayload>(ShiftPayload{{"local_id", "r-1"}, {"status", "open"}});
    s.lastError = QStringLiteral("register_pending");
    s.registerCheckedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 6));
    s.registerAdopted = true;
    return s;
}

TEST(ShiftDrawerStateForm, WritesEveryKeyInOrderAndReadsItBack)
{
    const auto initial = ShiftDrawerState::initial(someone()).toMap();
    std::vector<std::string> keys;
    for (const auto &[key, value] : initial.items())
        keys.push_back(key);
    // The order is part of what is checked. toMap keeps the order of insertion, while a plain
    // nlohmann::json object would list "attendance_event_local_id" first.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "business_id", "user_id", "location_id", "attendance_status", "attendance_local_id",
                        "attendance_event_local_id", "attendance_server_id", "clock_in_at", "clock_out_at",
                        "attendance_pending_payload", "drawer_status", "register_local_id", "register_server_id",
                        "register_opened_at", "register_closed_at", "opening_cash", "expected_cash", "counted_cash",
                        "drawer_pending_payload", "last_error", "register_checked_at", "register_adopted"}));
    // Fields without a value are written as null, not left out, and the statuses are written by
    // name. The adopted flag is false, never null, in a fresh state.
    EXPECT_EQ(initial.dump(),
              R"({"business_id":"7","user_id":"42","location_id":"3","attendance_status":"signedOut",)"
              R"("attendance_local_id":null,"attendance_event_local_id":null,"attendance_server_id":null,)"
              R"("clock_in_at":null,"clock_out_at":null,"attendance_pending_payload":null,"drawer_status":"closed",)"
              R"("register_local_id":null,"register_server_id":null,"register_opened_at":null,)"
              R"("register_closed_at":null,"opening_cash":null,"expected_cash":null,"counted_cash":null,)"
              R"("drawer_pending_payload":null,"last_error":null,"register_checked_at":null,"register_adopted":false})");

    const auto full = everyFieldSet();
    const auto map = full.toMap();
    // Local time is written without a zone and UTC with a final Z, both with three digits of
    // milliseconds. That difference lets each be read back as the kind of time it was.
    EXPECT_EQ(map.at("clock_in_at"), "2026-01-05T08:01:02.345");
    EXPECT_EQ(map.at("clock_out_at"), "2026-01-05T17:00:00.000Z");
    EXPECT_EQ(map.at("opening_cash"), 12.5);
    // Through the box's own JSON form (keys sorted) and back.
    const auto back = ShiftDrawerState::fromMap(nlohmann::json(map));
    // Sorting the keys on the way must not matter, since fields are read by name.
    EXPECT_EQ(back, full);
    // The payloads sit behind shared pointers, so their text is compared as well, to show that the
    // contents came back.
    EXPECT_EQ(back.attendancePendingPayload->dump(), full.attendancePendingPayload->dump());

    // The back-end's reason for a refusal is written, last, only when there is one, and goes
    // with the error it explains.
    auto refused = full.copyWith({.lastError = QStringLiteral("register_close_rejected"),
                                  .rejectionReason = QStringLiteral("The count is not valid.")});
    const auto refusedMap = refused.toMap();
    // back() means the last key written only in toMap's own ordered form; after the conversion to
    // plain JSON the keys are sorted and the reason is no longer last.
    EXPECT_EQ(refusedMap.back(), "The count is not valid.");
    EXPECT_EQ(ShiftDrawerState::fromMap(nlohmann::json(refusedMap)), refused);
    // A reason belongs to one error: passing a new error without a reason drops the old reason,
    // and clearing the error drops it too. A copy that changes only the drawer status leaves both
    // in place.
    EXPECT_FALSE(refused.copyWith({.lastError = QStringLiteral("register_pending")}).rejectionReason);
    EXPECT_FALSE(refused.copyWith({.clearError = true}).rejectionReason);
    EXPECT_EQ(refused.copyWith({.drawerStatus = DrawerStatus::open}).rejectionReason, refused.rejectionReason);
}

// A state as the outbox box holds it today (its JSON form, keys sorted), every field set: read
// and written back, it gives the very same text, in the box's order and in the state's own.
TEST(ShiftDrawerStateForm, WritesAStoredStateBackByteForByte)
{
    // Sorted keys, as the box keeps them. The amount 131.0 shows its decimal because amounts are
    // written as doubles; writing the integer 131 would change the bytes.
    const std::string stored =
        R"({"attendance_event_local_id":"e-1","attendance_local_id":"a-1",)"
        R"("attendance_pending_payload":{"event_local_id":"e-1","nested":{"list":[1,"two",null]}},)"
        R"("attendance_server_id":"15","attendance_status":"signedIn","business_id":"7",)"
        R"("clock_in_at":"2026-01-05T08:01:02.345","clock_out_at":"2026-01-05T17:00:00.000Z",)"
        R"("counted_cash":130.25,"drawer_pending_payload":{"local_id":"r-1","status":"open"},)"
        R"("drawer_status":"open","expected_cash":131.0,"last_error":"register_pending","location_id":"3",)"
        R"("opening_cash":12.5,"register_adopted":true,"register_checked_at":"2026-01-05T08:06:00.000",)"
        R"("register_closed_at":"2026-01-05T18:00:00.000","register_local_id":"r-1",)"
        R"("register_opened_at":"2026-01-05T08:05:00.000","register_server_id":"88","user_id":"42"})";
    // The same values in toMap's order, with the identity first and the adopted flag last.
    const std::string inOrder =
        R"({"business_id":"7","user_id":"42","location_id":"3","attendance_status":"signedIn",)"
        R"("attendance_local_id":"a-1","attendance_event_local_id":"e-1","attendance_server_id":"15",)"
        R"("clock_in_at":"2026-01-05T08:01:02.345","clock_out_at":"2026-01-05T17:00:00.000Z",)"
        R"("attendance_pending_payload":{"event_local_id":"e-1","nested":{"list":[1,"two",null]}},)"
        R"("drawer_status":"open","register_local_id":"r-1","register_server_id":"88",)"
        R"("register_opened_at":"2026-01-05T08:05:00.000","register_closed_at":"2026-01-05T18:00:00.000",)"
        R"("opening_cash":12.5,"expected_cash":131.0,"counted_cash":130.25,)"
        R"("drawer_pending_payload":{"local_id":"r-1","status":"open"},"last_error":"register_pending",)"
        R"("register_checked_at":"2026-01-05T08:06:00.000","register_adopted":true})";
    // One reading serves three checks: equal to the state built in code, the same text in the
    // state's order, and the same text again once the keys are sorted.
    const ShiftDrawerState read = ShiftDrawerState::fromMap(nlohmann::json::parse(stored));
    EXPECT_EQ(read, everyFieldSet());
    EXPECT_EQ(read.toMap().dump(), inOrder);
    EXPECT_EQ(nlohmann::json(read.toMap()).dump(), stored);
}

// States written before the drawer kept exact amounts hold the doubles it computed, some with
// binary noise. Each reads as the amount it meant, shown at the currency's places as before;
// written back, a clean amount keeps its very bytes and a noisy one becomes the amount it meant.
TEST(ShiftDrawerStateForm, AnOlderStatesAmountsReadBackAsTheyWereMeant)
{
    // The stored value is raw JSON text placed into the map as it stands, so a case for an amount
    // saved as a string must bring its own quotes. The other two texts are the amount at two
    // places and the JSON number written back.
    struct Case {
        const char *stored;
        Money amount;
        const char *shown;
        const char *writtenBack;
    };
    // Noise goes away on reading: 240.92999999999998 becomes 240.93 and stays so when written. A
    // third decimal is no noise: 130.255 is kept whole and rounded to 130.26 for display alone.
    // The integer 100 comes back as 100.0, and the quoted "75.50" as the number 75.5.
    const std::vector<Case> cases = {
        {"240.92999999999998", 240.93_money, "240.93", "240.93"},
        {"0.30000000000000004", 0.3_money, "0.30", "0.3"},
        {"100.0", 100_money, "100.00", "100.0"},
        {"100", 100_money, "100.00", "100.0"},
        {"12.5", 12.5_money, "12.50", "12.5"},
        {"0.0", Money(), "0.00", "0.0"},
        {"130.255", 130.255_money, "130.26", "130.255"},
        {"\"75.50\"", 75.5_money, "75.50", "75.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // The same amount goes into all three fields, so that each is read and written by the same
        // rule. Keys not needed here are left out, which fromMap accepts.
        const std::string stored = std::string(R"({"business_id":"7","user_id":"42","location_id":"3",)")
            + R"("drawer_status":"open","opening_cash":)" + c.stored + R"(,"expected_cash":)" + c.stored
            + R"(,"counted_cash":)" + c.stored + "}";
        const ShiftDrawerState read = ShiftDrawerState::fromMap(nlohmann::json::parse(stored));
        // The loop takes pointers to optionals, so the first star gives the optional and the
        // second the amount. The assertion ends the test before an empty optional could be
        // dereferenced.
        for (const auto *amount : {&read.openingCash, &read.expectedCash, &read.countedCash}) {
            ASSERT_TRUE(*amount);
            EXPECT_EQ(**amount, c.amount);
            EXPECT_EQ((*amount)->text(2), QString::fromLatin1(c.shown));
        }
        const auto written = read.toMap();
        for (const char *key : {"opening_cash", "expected_cash", "counted_cash"})
            EXPECT_EQ(written.at(key).dump(), c.writtenBack) << key;
    }
}

// Damaged or odd maps must still give a state instead of throwing. What cannot be read becomes an
// empty field, or a conflict where a status is concerned.
TEST(ShiftDrawerStateForm, ReadsStoredMapsLeniently)
{
    // Plain JSON, as a box would hand it over. Each case changes its own copy, so no case sees the
    // change made by another.
    const auto base = nlohmann::json(ShiftDrawerState::initial(someone()).toMap());
    struct Case {
        const char *what;
        std::function<void(nlohmann::json &)> change;
        std::function<void(const ShiftDrawerState &)> check;
    };
    // A missing or misspelt status reads as conflict, not as closed or signed out, and the
    // predicates below show that conflict blocks logout and a branch change. The adopted flag
    // accepts only a JSON true, so "true" and 1 both read as false. Amounts are more forgiving: 12
    // and "12.50" are both taken, while "abc" leaves the field empty.
    const std::vector<Case> cases = {
        {"no drawer status", [](auto &m) { m.erase("drawer_status"); },
         [](const auto &s) { EXPECT_EQ(s.drawerStatus, DrawerStatus::conflict); }},
        {"capitalised drawer status", [](auto &m) { m["drawer_status"] = "Open"; },
         [](const auto &s) { EXPECT_EQ(s.drawerStatus, DrawerStatus::conflict); }},
        {"no attendance status", [](auto &m) { m.erase("attendance_status"); },
         [](const auto &s) { EXPECT_EQ(s.attendanceStatus, AttendanceStatus::conflict); }},
        {"adopted as text", [](auto &m) { m["register_adopted"] = "true"; },
         [](const auto &s) { EXPECT_FALSE(s.registerAdopted); }},
        {"adopted as 1", [](auto &m) { m["register_adopted"] = 1; },
         [](const auto &s) { EXPECT_FALSE(s.registerAdopted); }},
        {"opening cash integer", [](auto &m) { m["opening_cash"] = 12; },
         [](const auto &s) { EXPECT_EQ(s.openingCash, 12_money); }},
        {"opening cash text", [](auto &m) { m["opening_cash"] = "12.50"; },
         [](const auto &s) { EXPECT_EQ(s.openingCash, 12.5_money); }},
        {"counted cash not a number", [](auto &m) { m["counted_cash"] = "abc"; },
         [](const auto &s) { EXPECT_FALSE(s.countedCash); }},
        {"numeric ids", [](auto &m) { m["user_id"] = 42; m["register_server_id"] = 88; },
         [](const auto &s) {
             // Ids that were stored as numbers are read as text, so 42 gives the same identity as
             // "42".
             EXPECT_EQ(s.identity.userId, "42");
             EXPECT_EQ(s.registerServerId, QStringLiteral("88"));
         }},
        {"missing identity", [](auto &m) { m.erase("business_id"); m["location_id"] = nullptr; },
         [](const auto &s) { EXPECT_EQ(s.identity.storageKey(), ":42:"); }},
        {"time with a blank and a zone", [](auto &m) { m["clock_in_at"] = "2026-01-05 08:00:00+02:00"; },
         [](const auto &s) {
             // A failed ASSERT leaves just this lambda, and the remaining cases still run. The
             // comparison is made in UTC: 08:00 at +02:00 is 06:00.
             ASSERT_TRUE(s.clockInAt);
             EXPECT_EQ(s.clockInAt->toUTC(), QDateTime(QDate(2026, 1, 5), QTime(6, 0), Qt::UTC));
         }},
        {"date only", [](auto &m) { m["register_opened_at"] = "2026-01-05"; },
         [](const auto &s) { EXPECT_EQ(s.registerOpenedAt, QDateTime(QDate(2026, 1, 5), QTime(0, 0))); }},
        {"unparsable time", [](auto &m) { m["register_checked_at"] = "yesterday"; },
         [](const auto &s) { EXPECT_FALSE(s.registerCheckedAt); }},
        {"payload not a map", [](auto &m) { m["drawer_pending_payload"] = nlohmann::json::array({1}); },
         [](const auto &s) { EXPECT_FALSE(s.drawerPendingPayload); }},
    };
    for (const auto &c : cases) {
        // Adds the case's name to a failure message, since the checks inside the lambdas are
        // shared by line and not by case.
        SCOPED_TRACE(c.what);
        auto map = base;
        c.change(map);
        c.check(ShiftDrawerState::fromMap(map));
    }
}

// copyWith treats a passed local id in two ways: it is ignored while a cycle goes on and taken
// when the cycle is reset. The reset empties the fields of that cycle which the call does not
// pass, and leaves the other cycle alone.
TEST(ShiftDrawerStateCopy, CycleFlagsDecideWhatAPassedFieldDoes)
{
    const auto full = everyFieldSet();
    // Without the reset a cycle's local id stays.
    const auto kept = full.copyWith({.attendanceLocalId = QStringLiteral("new"), .registerLocalId = QStringLiteral("new")});
    // Both states already have an id, so "new" is ignored without an error. A caller that starts a
    // new cycle must set the reset flag as well.
    EXPECT_EQ(kept.attendanceLocalId, QStringLiteral("a-1"));
    EXPECT_EQ(kept.registerLocalId, QStringLiteral("r-1"));

    const auto attendanceReset = full.copyWith({.attendanceLocalId = QStringLiteral("new"), .resetAttendanceCycle = true});
    EXPECT_EQ(attendanceReset.attendanceLocalId, QStringLiteral("new"));
    EXPECT_FALSE(attendanceReset.attendanceServerId);
    EXPECT_FALSE(attendanceReset.attendanceEventLocalId);
    EXPECT_FALSE(attendanceReset.clockInAt);
    EXPECT_FALSE(attendanceReset.clockOutAt);
    // The waiting payload is not part of what a cycle reset empties; it goes through its own clear
    // flag, as the last copy in this test shows.
    EXPECT_TRUE(attendanceReset.attendancePendingPayload);

    // No new local id is passed here, so the old one is emptied and not kept. The adopted flag
    // cannot be empty and falls back to false.
    const auto drawerReset = full.copyWith({.drawerStatus = DrawerStatus::open, .resetDrawerCycle = true});
    EXPECT_FALSE(drawerReset.registerLocalId);
    EXPECT_FALSE(drawerReset.registerServerId);
    EXPECT_FALSE(drawerReset.registerOpenedAt);
    EXPECT_FALSE(drawerReset.registerClosedAt);
    EXPECT_FALSE(drawerReset.openingCash);
    EXPECT_FALSE(drawerReset.expectedCash);
    EXPECT_FALSE(drawerReset.countedCash);
    EXPECT_FALSE(drawerReset.registerAdopted);
    // These outlive a drawer reset: the time of the last check, the last error, the waiting
    // payload and the attendance side.
    EXPECT_EQ(drawerReset.registerCheckedAt, full.registerCheckedAt);
    EXPECT_EQ(drawerReset.lastError, full.lastError);
    EXPECT_TRUE(drawerReset.drawerPendingPayload);
    EXPECT_EQ(drawerReset.attendanceServerId, full.attendanceServerId);

    // An error is passed and cleared in the same call, and the clearing wins.
    const auto cleared = full.copyWith({.lastError = QStringLiteral("x"),
                                        .clearAttendancePendingPayload = true,
                                        .clearDrawerPendingPayload = true,
                                        .clearError = true});
    EXPECT_FALSE(cleared.lastError);
    EXPECT_FALSE(cleared.attendancePendingPayload);
    EXPECT_FALSE(cleared.drawerPendingPayload);
    EXPECT_EQ(cleared.identity.storageKey(), "7:42:3");
}

// Shows how statuses, server id, check time and last error together decide the four answers, with
// one row for each combination of interest.
TEST(ShiftDrawerStatePredicates, FollowTheStatuses)
{
    using A = AttendanceStatus;
    using D = DrawerStatus;
    // Stands for a register that has been checked; rows without it have not been.
    const QDateTime checked(QDate(2026, 1, 5), QTime(9, 0));
    // The rows are filled by position and the four flags share one type, so swapping two of them
    // would compile and test the wrong answer.
    struct Case {
        const char *what;
        A attendance;
        D drawer;
        std::optional<QString> serverId;
        std::optional<QDateTime> checkedAt;
        std::optional<QString> lastError;
        bool blocksLogout, blocksBranch, canCheckout, requiresOpen;
    };
    // An open drawer with a server id no longer blocks logout but still blocks a branch change;
    // without the id it blocks both. A closed drawer allows checkout until a check has been made,
    // and then a refused opening stops it and asks for an open register, while "open elsewhere"
    // does neither. Unavailable blocks neither logout nor a branch change, yet does not allow
    // checkout.
    const std::vector<Case> cases = {
        {"fresh", A::signedOut, D::closed, {}, {}, {}, false, false, true, false},
        {"closed, refused", A::signedOut, D::closed, {}, checked, QStringLiteral("register_open_rejected"), false, false,
         false, true},
        {"closed, open elsewhere", A::signedOut, D::closed, {}, checked, QStringLiteral("register_open_elsewhere"),
         false, false, true, false},
        {"open without server id", A::signedOut, D::open, {}, checked, {}, true, true, true, false},
        {"open with server id", A::signedOut, D::open, QStringLiteral("88"), checked, {}, false, true, true, false},
        {"clocked in", A::signedIn, D::closed, {}, {}, {}, true, true, true, false},
        {"clock-in pending", A::pendingIn, D::closed, {}, {}, {}, true, true, true, false},
        {"attendance conflict", A::conflict, D::closed, {}, {}, {}, true, true, true, false},
        {"opening pending", A::signedOut, D::pendingOpen, {}, {}, {}, true, true, true, false},
        {"closing pending", A::signedOut, D::pendingClose, QStringLiteral("88"), {}, {}, true, true, true, false},
        {"drawer conflict", A::signedOut, D::conflict, {}, {}, {}, true, true, true, false},
        {"unavailable", A::unavailable, D::unavailable, {}, {}, {}, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Fields are set directly and not through copyWith, so its rules about errors and cycles
        // cannot alter a row.
        auto s = ShiftDrawerState::initial(someone());
        s.attendanceStatus = c.attendance;
        s.drawerStatus = c.drawer;
        s.registerServerId = c.serverId;
        s.registerCheckedAt = c.checkedAt;
        s.lastError = c.lastError;
        EXPECT_EQ(s.blocksLogout(), c.blocksLogout);
        EXPECT_EQ(s.blocksBranchChange(), c.blocksBranch);
        EXPECT_EQ(s.canCheckout(), c.canCheckout);
        EXPECT_EQ(s.requiresOpenRegister(), c.requiresOpen);
    }
    // An empty identity keeps both colons, so the key still has three parts.
    EXPECT_EQ(ShiftIdentity().storageKey(), "::");
    // The debug text puts the type name in front, unlike the stored form, which holds "signedIn"
    // alone.
    EXPECT_EQ(debugText(DrawerStatus::pendingOpen), "DrawerStatus.pendingOpen");
    EXPECT_EQ(debugText(AttendanceStatus::signedIn), "AttendanceStatus.signedIn");
}

} // namespace
} // namespace quillomar
