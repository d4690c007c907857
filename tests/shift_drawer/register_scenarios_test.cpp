/*
 * Checks each shift operation on its own: opening and closing the register, clocking in and out,
 * and what each kind of answer does to the state. Every row is a Scenario that
 * ShiftScenarios::play() runs on a freshly reset repository: arrange sets the starting state and
 * scripts the fake back-end, act performs one operation, and the result is compared with the
 * expected states, error and requests. Ids and clock restart for each row, which is why rows can
 * spell out ids such as id-1 and the time 09:01. The server stays as arrange left it, so offline
 * rows need no second switch.
 */
#include "shift_fixture.h"

namespace quillomar {
namespace {

using shift_test::cashier;
using shift_test::ShiftStore;
using test::runTask;
using test::operator""_money;
using test::ScriptedReply;
using Endpoint = test::ShiftBackendFake::Endpoint;
using D = DrawerStatus;
using A = AttendanceStatus;

const QString kOpen = QStringLiteral("POST connector/api/cash-register");
const QString kCurrentRegister = QStringLiteral("GET connector/api/cash-register/current");
const QString kClockIn = QStringLiteral("POST connector/api/attendance/clock-in");
const QString kClockOut = QStringLiteral("POST connector/api/attendance/clock-out");
const QString kCurrentAttendance = QStringLiteral("GET connector/api/attendance/current");

// The body is the same for each status, so differing outcomes come from the code alone: 403 is a
// refusal, while 409 on an opening makes the repository look up the current register.
ScriptedReply refusal(int status)
{
    return ScriptedReply::json({{"success", false}, {"message", "refused"}}, status);
}

// One row of the transition tables: where it starts (arranged through the repository and the
// fake back-end), what the back-end answers, the operation, and what must come out.
struct Scenario {
    const char *what;
    std::function<void(ShiftStore &)> arrange;
    std::function<ShiftDrawerState(ShiftStore &)> act;
    D drawer;
    A attendance;
    // Empty means that no error may be set. That also holds for operations the repository turns
    // down locally: they leave the state as it was and record no error.
    std::optional<QString> lastError;
    // An empty list is a claim too: the operation was stopped before anything was sent.
    std::vector<QString> requests;
    std::function<void(const ShiftDrawerState &before, const ShiftDrawerState &after, ShiftStore &)> check = {};
};

class ShiftScenarios : public ShiftStore {
public:
    // Brings server, outbox, ids and clock back to the same start and binds the cashier, without
    // which state() would throw.
    void reset()
    {
        server.reset();
        repository.reset();
        outbox().clear();
        // Ids count up from id-1 in the order they are drawn, so the literal ids in the rows
        // depend on this line and on the order in which the repository asks for them.
        ids = 0;
        clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        repository = makeRepository();
        bind();
    }

    // Takes the snapshot and empties the log between arrange and act, so the requests compared are
    // those of the operation alone.
    void play(const std::vector<Scenario> &scenarios)
    {
        for (const auto &s : scenarios) {
            SCOPED_TRACE(s.what);
            reset();
            s.arrange(*this);
            const ShiftDrawerState before = repository->state();
            backend.clearRequests();
            // One minute after 09:00, so times set by act read 09:01 and can be told from those
            // set during arrange.
            clock.advance(60 * 1000);
            const ShiftDrawerState after = s.act(*this);
            EXPECT_EQ(after.drawerStatus, s.drawer) << debugText(after.drawerStatus).toStdString();
            EXPECT_EQ(after.attendanceStatus, s.attendance) << debugText(after.attendanceStatus).toStdString();
            EXPECT_EQ(after.lastError, s.lastError) << after.lastError.value_or(QStringLiteral("<none>")).toStdString();
            // The whole list is compared in order, which also shows that a refused or waiting
            // change is not sent again by itself.
            EXPECT_EQ(requestLines(), s.requests);
            // What is current is what is stored.
            EXPECT_EQ(repository->state(), after);
            if (storedMap().is_null())
                EXPECT_EQ(after, ShiftDrawerState::initial(cashier())); // nothing happened, nothing stored
            else
                EXPECT_EQ(ShiftDrawerState::fromMap(storedMap()), after);
            if (s.check)
                s.check(before, after, *this);
        }
    }
};

// The rows cover opening first and closing after it. Waiting, refused and conflict are kept apart:
// waiting keeps the body for a replay, refused returns to the earlier drawer status, and conflict
// does neither.
TEST_F(ShiftScenarios, RegisterOpeningAndClosing)
{
    // The reset time of 09:00 plus the minute that play() adds before act.
    const QDateTime nineOhOne(QDate(2026, 1, 5), QTime(9, 1));
    play({
        {"opening confirmed", [](auto &) {}, [](auto &t) { return t.openRegister(100_money); }, D::open, A::signedOut, {},
         {kOpen},
         [&](const auto &, const auto &after, auto &t) {
             EXPECT_EQ(after.registerLocalId, QStringLiteral("id-1"));
             EXPECT_EQ(after.registerServerId, QStringLiteral("500"));
             EXPECT_EQ(after.openingCash, 100_money);
             EXPECT_EQ(after.expectedCash, 100_money);
             // A confirmed opening counts as a check of the register, so the check time is set
             // without a separate GET.
             EXPECT_EQ(after.registerCheckedAt, nineOhOne);
             EXPECT_FALSE(after.drawerPendingPayload);
             // Compared as text, so field order and formats count: the amount is a string with two
             // places, the branch a number, and the initial transaction takes the register's id
             // with ":initial" added.
             EXPECT_EQ(t.backend.requests()[0].body,
                       R"({"local_id":"id-1","location_id":3,"status":"open","created_at":"2026-01-05 09:01:00",)"
                       R"("cash_register_transactions":[{"local_id":"id-1:initial","transaction_type":"initial",)"
                       R"("transaction_payment_id":null,"amount":"100.00","pay_method":"cash","type":"credit"}]})");
         }},
        {"opening without a network stays waiting", [](auto &t) { t.server.setOffline(true); },
         [](auto &t) { return t.openRegister(12.5_money); }, D::pendingOpen, A::signedOut,
         QStringLiteral("shift_drawer_network_error"), {kOpen},
         [](const auto &, const auto &after, auto &) {
             // Must stop the check if there is no body, since the next line reads through the
             // pointer.
             ASSERT_TRUE(after.drawerPendingPayload);
             // 12.5 goes out as "12.50": amounts are padded to the two places of the currency.
             EXPECT_EQ(after.drawerPendingPayload->at("cash_register_transactions")[0].at("amount"), "12.50");
             EXPECT_EQ(after.openingCash, 12.5_money);
         }},
        {"an amount typed with more places than the currency's is kept as it is sent",
         [](auto &t) { t.server.setOffline(true); }, [](auto &t) { return t.openRegister(12.345_money); },
         D::pendingOpen, A::signedOut, QStringLiteral("shift_drawer_network_error"), {kOpen},
         [](const auto &, const auto &after, auto &) {
             ASSERT_TRUE(after.drawerPendingPayload);
             // 12.345 is rounded to 12.35 before it is stored, so the state and the waiting body
             // name the same amount. Keeping the typed value would leave them half a cent apart.
             EXPECT_EQ(after.drawerPendingPayload->at("cash_register_transactions")[0].at("amount"), "12.35");
             EXPECT_EQ(after.openingCash, 12.35_money);
         }},
        {"opening meets an ended session (401): it waits for the sign-in",
         [](auto &t) { t.server.answerNext(Endpoint::openRegister, ScriptedReply::json({{"message", "Unauthenticated."}}, 401)); },
         [](auto &t) { return t.openRegister(); }, D::pendingOpen, A::signedOut, QString::fromLatin1(kWaitsForSignIn),
         {kOpen}},
        {"opening refused (403)", [](auto &t) { t.server.answerNext(Endpoint::openRegister, refusal(403)); },
         [](auto &t) { return t.openRegister(); }, D::closed, A::signedOut, QStringLiteral("register_open_rejected"),
         {kOpen},
         [](const auto &before, const auto &after, auto &) {
             // The id and amount set for the attempt are taken back, so the closed drawer looks as
             // it did before.
             EXPECT_EQ(after.registerLocalId, before.registerLocalId);
             EXPECT_EQ(after.openingCash, before.openingCash);
             EXPECT_FALSE(after.drawerPendingPayload);
         }},
        {"opening answered success false", [](auto &t) {
             // No error status is given here: success false in the body is enough to count as a
             // refusal.
             t.server.answerNext(Endpoint::openRegister, ScriptedReply::json({{"success", false}, {"message", "closed day"}}));
         },
         [](auto &t) { return t.openRegister(); }, D::closed, A::signedOut, QStringLiteral("register_open_rejected"),
         {kOpen}},
        {"409 while this user's register is open elsewhere: taken over",
         [](auto &t) { t.server.openElsewhere(QStringLiteral("3"), QStringLiteral("web-1"), QStringLiteral("2026-01-05 08:00:00")); },
         [](auto &t) { return t.openRegister(); }, D::open, A::signedOut, {}, {kOpen, kCurrentRegister},
         [&](const auto &, const auto &after, auto &) {
             EXPECT_TRUE(after.registerAdopted);
             // The web session's id replaces id-1, which the device had drawn for its own attempt.
             EXPECT_EQ(after.registerLocalId, QStringLiteral("web-1"));
             EXPECT_EQ(after.registerServerId, QStringLiteral("500"));
             // The 100 typed for the refused opening says nothing about the session taken over, so
             // it is dropped.
             EXPECT_FALSE(after.openingCash);
             EXPECT_EQ(after.registerCheckedAt, nineOhOne);
             // The opening time comes from the server's record, 08:00, while the check time is the
             // device's own 09:01.
             EXPECT_EQ(after.registerOpenedAt, QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
         }},
        {"409 while nothing is open at this branch: open elsewhere",
         [](auto &t) { t.server.answerNext(Endpoint::openRegister, refusal(409)); },
         [](auto &t) { return t.openRegister(); }, D::closed, A::signedOut, QStringLiteral("register_open_elsewhere"),
         {kOpen, kCurrentRegister},
         [&](const auto &, const auto &after, auto &) {
             // The lookup was answered, with nothing open at this branch, so the check time moves
             // although the opening failed.
             EXPECT_EQ(after.registerCheckedAt, nineOhOne);
             EXPECT_TRUE(after.canCheckout());
         }},
        {"409 and no usable current register: conflict",
         [](auto &t) {
             t.server.answerNext(Endpoint::openRegister, refusal(409));
             // The lookup fails as well, so the device cannot tell whether a register is open. It
             // ends in conflict and not in closed, with the back-end's message as the error.
             t.server.answerNext(Endpoint::currentRegister, refusal(500));
         },
         [](auto &t) { return t.openRegister(); }, D::conflict, A::signedOut, QStringLiteral("refused"),
         {kOpen, kCurrentRegister}},
        {"ok for another local id, server shows it open: taken over",
         [](auto &t) {
             // The session has to exist before the next statement, which reads it as
             // registers()[0] to build the reply.
             t.server.openElsewhere(QStringLiteral("3"), QStringLiteral("other"), QStringLiteral("2026-01-05 08:30:00"));
             // The reply is a success, but for the record "other" and not for the id-1 that was
             // sent. The repository therefore asks for the current register and adopts it, and
             // does not take the answer as its own confirmation.
             t.server.answerNext(Endpoint::openRegister,
                                 ScriptedReply::json(test::ShiftBackendFake::envelope(t.server.objectOf(t.server.registers()[0]))));
         },
         [](auto &t) { return t.openRegister(); }, D::open, A::signedOut, {}, {kOpen, kCurrentRegister},
         [](const auto &, const auto &after, auto &) { EXPECT_TRUE(after.registerAdopted); }},
        {"opening with a negative amount is refused locally", [](auto &) {},
         [](auto &t) { return t.openRegister(-1_money); }, D::closed, A::signedOut, {}, {}},
        {"opening twice keeps the first", [](auto &t) { t.openRegister(); },
         [](auto &t) { return t.openRegister(5_money); }, D::open, A::signedOut, {}, {},
         [](const auto &, const auto &after, auto &) { EXPECT_EQ(after.openingCash, 100_money); }},
        {"closing confirmed", [](auto &t) { t.openRegister(); },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 3, 0, false, QStringLiteral(" end "))); },
         D::closed, A::signedOut, {}, {QStringLiteral("PUT connector/api/cash-register/500")},
         [](const auto &, const auto &after, auto &t) {
             // The count of 150 is kept as entered, although the register was opened with 100.
             EXPECT_EQ(after.countedCash, 150_money);
             EXPECT_EQ(after.registerClosedAt, QDateTime(QDate(2026, 1, 5), QTime(9, 1)));
             // The note " end " is sent trimmed. The three card slips and zero cheques are the
             // second and third arguments of closeDrawer().
             EXPECT_EQ(t.backend.requests()[0].body,
                       R"({"local_id":"id-1","location_id":3,"status":"closed","closed_at":"2026-01-05 09:01:00",)"
                       R"("closing_amount":"150.00","total_card_slips":3,"total_cheques":0,"closing_note":"end"})");
         }},
        {"closing refused (403): open again as before", [](auto &t) {
             t.openRegister();
             t.server.answerNext(Endpoint::closeRegister, refusal(403));
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, false, QString())); }, D::open,
         A::signedOut, QStringLiteral("register_close_rejected"), {QStringLiteral("PUT connector/api/cash-register/500")},
         [](const auto &before, const auto &after, auto &) {
             // The count stays, to be corrected; the reason is the back-end's own.
             EXPECT_EQ(after.countedCash, 150_money);
             EXPECT_EQ(after.rejectionReason, QStringLiteral("refused"));
             EXPECT_FALSE(after.drawerPendingPayload);
             // The register is open again under the same server id, so a corrected closing can go
             // to the same address.
             EXPECT_EQ(after.registerServerId, before.registerServerId);
         }},
        {"closing refused (422) with the back-end's reason", [](auto &t) {
             t.openRegister();
             // The back-end's text goes into rejectionReason, while lastError keeps its fixed
             // code; the two must not be mixed.
             t.server.answerNext(Endpoint::closeRegister,
                                 ScriptedReply::json({{"message", "The closing amount is not valid."}}, 422));
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(192.13_money, 2, 0, false, QString())); }, D::open,
         A::signedOut, QStringLiteral("register_close_rejected"), {QStringLiteral("PUT connector/api/cash-register/500")},
         [](const auto &, const auto &after, auto &) {
             EXPECT_EQ(after.countedCash, 192.13_money);
             EXPECT_EQ(after.rejectionReason, QStringLiteral("The closing amount is not valid."));
         }},
        {"closing refused (404) without a word: no reason", [](auto &t) {
             t.openRegister();
             // The body is null, so there is no message to show. The 404 alone makes it a refusal,
             // and rejectionReason stays empty.
             t.server.answerNext(Endpoint::closeRegister, ScriptedReply::json(nullptr, 404));
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, false, QString())); }, D::open,
         A::signedOut, QStringLiteral("register_close_rejected"), {QStringLiteral("PUT connector/api/cash-register/500")},
         [](const auto &, const auto &after, auto &) { EXPECT_FALSE(after.rejectionReason); }},
        {"closing meets an ended session (401): it waits for the sign-in", [](auto &t) {
             t.openRegister();
             // An ended session says nothing about the closing itself, so 401 is no refusal: the
             // change waits, marked with its own error so that it can go out after the sign-in.
             t.server.answerNext(Endpoint::closeRegister, ScriptedReply::json({{"message", "Unauthenticated."}}, 401));
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(192.13_money, 1, 0, false, QString())); },
         D::pendingClose, A::signedOut, QString::fromLatin1(kWaitsForSignIn),
         {QStringLiteral("PUT connector/api/cash-register/500")},
         [](const auto &, const auto &after, auto &) {
             EXPECT_EQ(after.countedCash, 192.13_money);
             ASSERT_TRUE(after.drawerPendingPayload);
             // The waiting body must hold the amount exactly as counted, because this text is what
             // a replay sends.
             EXPECT_EQ(after.drawerPendingPayload->at("closing_amount"), "192.13");
             // While a closing waits the logout is held back, or the counted cash could be left
             // unsent.
             EXPECT_TRUE(after.blocksLogout());
         }},
        {"closing answered 409: conflict", [](auto &t) {
             t.openRegister();
             // Unlike an opening answered with 409, a closing does not look up the current
             // register: one PUT is sent and the drawer goes straight to conflict.
             t.server.answerNext(Endpoint::closeRegister, ScriptedReply::json({{"success", false}}, 409));
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, false, QString())); }, D::conflict,
         A::signedOut, QStringLiteral("shift_drawer_network_error"),
         {QStringLiteral("PUT connector/api/cash-register/500")}},
        {"closing whose reply is lost stays waiting", [](auto &t) {
             t.openRegister();
             // The server has closed the register, but the device cannot know that, so it must
             // keep the closing as waiting and not report it as done or refused.
             t.server.loseNextReply(Endpoint::closeRegister);
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, false, QString())); }, D::pendingClose,
         A::signedOut, QStringLiteral("shift_drawer_network_error"),
         {QStringLiteral("PUT connector/api/cash-register/500")}},
        {"closing with an active sale is refused", [](auto &t) { t.openRegister(); },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, true, QString())); }, D::open,
         A::signedOut, {}, {}},
        {"closing with a count of -1 is refused", [](auto &t) { t.openRegister(); },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, -1, 0, false, QString())); }, D::open,
         A::signedOut, {}, {}},
        {"closing a register without a server id is refused",
         [](auto &t) {
             // Takes the fresh state, which has no server id, and marks the drawer open. A closing
             // is sent to an address containing that id, so the repository must turn it down
             // before any request.
             auto s = t.repository->state();
             s.drawerStatus = D::open;
             t.bindStored(s);
         },
         [](auto &t) { return runTask(t.repository->closeDrawer(150_money, 0, 0, false, QString())); }, D::open,
         A::signedOut, {}, {}},
    });
}

// The same kinds of answer for attendance. The drawer column stays closed except in the one row
// that opens a register to block the clock-out.
TEST_F(ShiftScenarios, Attendance)
{
    play({
        {"clock-in confirmed", [](auto &) {}, [](auto &t) { return t.clockIn(); }, D::closed, A::signedIn, {},
         {kClockIn},
         [](const auto &, const auto &after, auto &t) {
             // Two ids are drawn, first for the attendance and then for the event. The clock-out
             // below reuses id-1 for the attendance and draws id-3 for its own event.
             EXPECT_EQ(after.attendanceLocalId, QStringLiteral("id-1"));
             EXPECT_EQ(after.attendanceEventLocalId, QStringLiteral("id-2"));
             EXPECT_EQ(after.attendanceServerId, QStringLiteral("500"));
             EXPECT_EQ(t.backend.requests()[0].body,
                       R"({"event_local_id":"id-2","attendance_local_id":"id-1","location_id":3,)"
                       R"("occurred_at":"2026-01-05 09:01:00"})");
         }},
        {"clock-in confirmed with a closed record", [](auto &t) {
             // The record carries the id-1 that was sent, and that is enough to confirm the
             // clock-in: the result is signedIn even though the status reads closed.
             t.server.answerNext(Endpoint::clockIn,
                                 ScriptedReply::json(test::ShiftBackendFake::envelope(
                                     {{"id", 9}, {"local_id", "id-1"}, {"status", "closed"}, {"business_id", 7},
                                      {"user_id", 42}, {"location_id", 3}})));
         },
         [](auto &t) { return t.clockIn(); }, D::closed, A::signedIn, {}, {kClockIn}},
        {"clock-in refused (403)", [](auto &t) { t.server.answerNext(Endpoint::clockIn, refusal(403)); },
         [](auto &t) { return t.clockIn(); }, D::closed, A::signedOut, QStringLiteral("attendance_rejected"),
         {kClockIn},
         [](const auto &before, const auto &after, auto &) {
             // The refused attempt leaves no trace: id and clock-in time are again what they were
             // before it.
             EXPECT_EQ(after.attendanceLocalId, before.attendanceLocalId);
             EXPECT_EQ(after.clockInAt, before.clockInAt);
         }},
        {"clock-in 409 with an open attendance on the server: taken over",
         [](auto &t) { t.server.clockedInElsewhere(QStringLiteral("3"), QStringLiteral("web-a")); },
         [](auto &t) { return t.clockIn(); }, D::closed, A::signedIn, {}, {kClockIn, kCurrentAttendance},
         [](const auto &, const auto &after, auto &) {
             // Taking over needs a usable local id from the server. The next row supplies one made
             // of two spaces and has to end in conflict.
             EXPECT_EQ(after.attendanceLocalId, QStringLiteral("web-a"));
             EXPECT_EQ(after.attendanceServerId, QStringLiteral("500"));
             // The event that opened this attendance was not sent by this device, so there is no
             // event id to keep, and the device's own waiting body is dropped.
             EXPECT_FALSE(after.attendanceEventLocalId);
             EXPECT_FALSE(after.attendancePendingPayload);
         }},
        {"clock-in 409 with a blank server local id: conflict",
         [](auto &t) { t.server.clockedInElsewhere(QStringLiteral("3"), QStringLiteral("  ")); },
         [](auto &t) { return t.clockIn(); }, D::closed, A::conflict, QStringLiteral("Already clocked in."),
         {kClockIn, kCurrentAttendance}},
        {"clock-in meets an ended session (401): it waits for the sign-in",
         [](auto &t) { t.server.answerNext(Endpoint::clockIn, ScriptedReply::json({{"message", "Unauthenticated."}}, 401)); },
         [](auto &t) { return t.clockIn(); }, D::closed, A::pendingIn, QString::fromLatin1(kWaitsForSignIn), {kClockIn}},
        {"clock-in without a network stays waiting", [](auto &t) { t.server.setOffline(true); },
         [](auto &t) { return t.clockIn(); }, D::closed, A::pendingIn, QStringLiteral("shift_drawer_network_error"),
         {kClockIn}},
        {"clock-in while clocked in does nothing", [](auto &t) { t.clockIn(); }, [](auto &t) { return t.clockIn(); },
         D::closed, A::signedIn, {}, {}},
        {"clock-out confirmed", [](auto &t) { t.clockIn(); },
         [](auto &t) { return runTask(t.repository->clockOut(false)); }, D::closed, A::signedOut, {}, {kClockOut},
         [](const auto &, const auto &after, auto &t) {
             // Names the attendance by both its server id 500 and its local id, with a fresh event
             // id for the clock-out.
             EXPECT_EQ(t.backend.requests()[0].body,
                       R"({"event_local_id":"id-3","attendance_id":500,"attendance_local_id":"id-1","location_id":3,)"
                       R"("occurred_at":"2026-01-05 09:01:00"})");
             EXPECT_EQ(after.clockOutAt, QDateTime(QDate(2026, 1, 5), QTime(9, 1)));
         }},
        {"clock-out refused (403)", [](auto &t) {
             t.clockIn();
             // A refused clock-out leaves the cashier clocked in, as the state before it was, with
             // the same error code as a refused clock-in.
             t.server.answerNext(Endpoint::clockOut, refusal(403));
         },
         [](auto &t) { return runTask(t.repository->clockOut(false)); }, D::closed, A::signedIn,
         QStringLiteral("attendance_rejected"), {kClockOut}},
        {"clock-out confirmed without a clock-out time: conflict", [](auto &t) {
             t.clockIn();
             // The ids and the closed status match, but the record has no clock-out time. The
             // repository does not fill in its own time; it reports a conflict.
             t.server.answerNext(Endpoint::clockOut,
                                 ScriptedReply::json(test::ShiftBackendFake::envelope(
                                     {{"id", 500}, {"local_id", "id-1"}, {"status", "closed"}, {"business_id", 7},
                                      {"user_id", 42}, {"location_id", 3}})));
         },
         [](auto &t) { return runTask(t.repository->clockOut(false)); }, D::closed, A::conflict,
         QStringLiteral("attendance_close_identity_conflict"), {kClockOut}},
        {"clock-out whose reply is lost stays waiting", [](auto &t) {
             t.clockIn();
             // The clock-out may have taken effect, so it is kept as pendingOut for recovery to
             // settle and is not sent a second time here.
             t.server.loseNextReply(Endpoint::clockOut);
         },
         [](auto &t) { return runTask(t.repository->clockOut(false)); }, D::closed, A::pendingOut,
         QStringLiteral("shift_drawer_network_error"), {kClockOut}},
        {"clock-out with the register open is refused", [](auto &t) {
             t.clockIn();
             // The open register is what blocks the clock-out, as no sale is active. The empty
             // request list shows that this is decided on the device, so the register has to be
             // closed first.
             t.openRegister();
         },
         [](auto &t) { return runTask(t.repository->clockOut(false)); }, D::open, A::signedIn, {}, {}},
        {"clock-out with an active sale is refused", [](auto &t) { t.clockIn(); },
         [](auto &t) { return runTask(t.repository->clockOut(true)); }, D::closed, A::signedIn, {}, {}},
    });
}

} // namespace
} // namespace quillomar
