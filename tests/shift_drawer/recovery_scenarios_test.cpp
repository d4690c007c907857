/*
 * Drives a shift repository into unsettled states against a fake back-end and checks how
 * recover(), refreshRegister() and a fresh bind settle them. The table tests hand Recovery rows to
 * ShiftRecovery::play(), which rebuilds the repository, arranges the row, empties the request log,
 * runs the action and compares state, error and the exact list of requests. A change that must
 * wait goes through offlineThen(), which keeps the body that was sent, so a row can prove that the
 * replay repeats it. The tests after the tables call the fixture directly for restarts, damaged
 * stored states and failed writes.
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

const QString kOpenCall = QStringLiteral("POST connector/api/cash-register");
// The 500 is the server id the fake gives to the first register after a reset; the checks on
// registerServerId below expect the same number.
const QString kCloseCall = QStringLiteral("PUT connector/api/cash-register/500");
const QString kRegisterNow = QStringLiteral("GET connector/api/cash-register/current");
const QString kClockInCall = QStringLiteral("POST connector/api/attendance/clock-in");
const QString kClockOutCall = QStringLiteral("POST connector/api/attendance/clock-out");
const QString kAttendanceNow = QStringLiteral("GET connector/api/attendance/current");

// A definite refusal: recovery drops the waiting body and goes back to the state before the
// attempt, where a 500 or 503 would leave the change waiting. The message text matters too, since
// a refused closing must show it as rejectionReason.
ScriptedReply refused403()
{
    return ScriptedReply::json({{"success", false}, {"message", "refused"}}, 403);
}

// Wraps a hand-built record in the fake's envelope, so a row decides which identity fields and
// which status the answer carries.
ScriptedReply objectReply(const nlohmann::ordered_json &object)
{
    return ScriptedReply::json(test::ShiftBackendFake::envelope(object));
}

// One row of a recovery table. The drawer, attendance and lastError columns describe the state
// after act, and arrange has to leave behind the unsettled change that act is to settle.
struct Recovery {
    const char *what;
    std::function<void(ShiftStore &)> arrange;
    std::function<ShiftDrawerState(ShiftStore &)> act;
    D drawer;
    A attendance;
    // Empty braces in a row mean that no error may remain, so a replay that succeeds must also
    // clear the error left by the failed first attempt.
    std::optional<QString> lastError;
    // Holds the complete list in order, and only what act sent, because play() empties the log
    // after arrange. A superfluous POST or PUT therefore fails the row.
    std::vector<QString> requests;
    // Optional, and run last, after play() has made its own comparisons; the state called before
    // is the one between arrange and act.
    std::function<void(const ShiftDrawerState &before, const ShiftDrawerState &after, ShiftStore &)> check = {};
};

class ShiftRecovery : public ShiftStore {
public:
    // Runs each row from the same start: empty server and outbox, ids from zero, 09:00 on the
    // clock. It then compares the returned state with the row, with repository->state() and with
    // the stored map, so a result that was returned but not kept is noticed.
    void play(const std::vector<Recovery> &rows)
    {
        for (const auto &row : rows) {
            SCOPED_TRACE(row.what);
            server.reset();
            // The old repository goes before its outbox is emptied, and the new one is made only
            // once ids and clock are back at their start, so nothing of the previous row carries
            // over.
            repository.reset();
            outbox().clear();
            ids = 0;
            clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
            repository = makeRepository();
            // state() throws on a repository without a bound identity, so this must come before
            // arrange and before the snapshot below.
            bind();
            row.arrange(*this);
            // Arrange steps may leave the server offline, and recovery is to meet a reachable one.
            // A row that wants act to run offline has to switch it off again inside act.
            server.setOffline(false);
            const ShiftDrawerState before = repository->state();
            // From here the log counts for act alone: requests()[0] is its first request, usually
            // the GET, and requests()[1] the replay.
            backend.clearRequests();
            // Moves 09:00 to 09:01. The bodies carry timestamps, so a replay that built its body
            // anew would differ from the first one; equal bodies prove that the stored one was
            // sent.
            clock.advance(60 * 1000);
            const ShiftDrawerState after = row.act(*this);
            EXPECT_EQ(after.drawerStatus, row.drawer) << debugText(after.drawerStatus).toStdString();
            EXPECT_EQ(after.attendanceStatus, row.attendance) << debugText(after.attendanceStatus).toStdString();
            EXPECT_EQ(after.lastError, row.lastError);
            EXPECT_EQ(requestLines(), row.requests);
            EXPECT_EQ(repository->state(), after);
            // Nothing may have been stored yet when a row changes nothing, and then there is no
            // map to compare with.
            if (!storedMap().is_null())
                EXPECT_EQ(ShiftDrawerState::fromMap(storedMap()), after);
            if (row.check)
                row.check(before, after, *this);
        }
    }
    // The body of the first request of the arrangement to the call, to compare a replay with.
    QByteArray firstBody;
    // Runs the step without a network, which leaves its change waiting, and keeps the body of that
    // attempt for comparison with the replay.
    void offlineThen(const std::function<void()> &step)
    {
        server.setOffline(true);
        step();
        server.setOffline(false);
        // Attempts made offline are logged as well, so the body can be read here. The step must
        // send at least one request, since back() needs an element, and after several requests
        // this is the body of the last one. It has to be copied now, because play() empties the
        // log before act.
        firstBody = backend.requests().back().body;
    }
    // Static, so that its bare name fits the act column, which passes the store as an argument.
    static ShiftDrawerState recoverNow(ShiftStore &t) { return t.recover(); }
};

// Recovery of a clock-in or clock-out asks for the current attendance first and sends the waiting
// body only if the answer shows that the server has not applied it. The drawer is settled in these
// rows, so no register request may appear.
TEST_F(ShiftRecovery, AttendancePhase)
{
    // The row functions receive a plain ShiftStore, which has neither offlineThen() nor firstBody;
    // they reach both through this reference to the derived fixture.
    auto &self = *this;
    play({
        {"clock-in waiting, none on the server: replayed with the first body",
         [&](auto &t) { self.offlineThen([&] { t.clockIn(); }); }, recoverNow, D::closed, A::signedIn, {},
         {kAttendanceNow, kClockInCall},
         [&](const auto &, const auto &after, auto &t) {
             // Index 1 is the POST that follows the GET. Its body must still say 09:00, although
             // the clock reads 09:01 by now.
             EXPECT_EQ(t.backend.requests()[1].body, self.firstBody);
             EXPECT_EQ(after.attendanceServerId, QStringLiteral("500"));
             EXPECT_FALSE(after.attendancePendingPayload);
         }},
        {"clock-in whose reply was lost: completed from the server",
         [](auto &t) {
             // The server carries out the clock-in and only the answer is lost. Recovery finds the
             // attendance through the GET and must not clock in a second time.
             t.server.loseNextReply(Endpoint::clockIn);
             t.clockIn();
         },
         recoverNow, D::closed, A::signedIn, {}, {kAttendanceNow}},
        {"clock-in waiting while another attendance is open: conflict",
         [&](auto &t) {
             self.offlineThen([&] { t.clockIn(); });
             // The open attendance has the local id web-a, not the one waiting here. Recovery
             // neither takes it over nor replays, but reports a conflict; a clock-in answered
             // directly with 409 does take such an attendance over.
             t.server.clockedInElsewhere(QStringLiteral("3"), QStringLiteral("web-a"));
         },
         recoverNow, D::closed, A::conflict, QStringLiteral("attendance_recovery_conflict"), {kAttendanceNow}},
        {"replayed clock-in refused: signed out, cycle emptied",
         [&](auto &t) {
             self.offlineThen([&] { t.clockIn(); });
             t.server.answerNext(Endpoint::clockIn, refused403());
         },
         recoverNow, D::closed, A::signedOut, QStringLiteral("attendance_rejected"), {kAttendanceNow, kClockInCall},
         [](const auto &, const auto &after, auto &) {
             // A refused clock-in counts as never made, so its id, its time and its body all have
             // to go.
             EXPECT_FALSE(after.attendanceLocalId);
             EXPECT_FALSE(after.clockInAt);
             EXPECT_FALSE(after.attendancePendingPayload);
         }},
        {"clock-out waiting, still open on the server: replayed",
         [&](auto &t) {
             t.clockIn();
             // The false says that no sale is active; with true the repository refuses the
             // clock-out locally and nothing would be left waiting.
             self.offlineThen([&] { runTask(t.repository->clockOut(false)); });
         },
         recoverNow, D::closed, A::signedOut, {}, {kAttendanceNow, kClockOutCall},
         [&](const auto &, const auto &, auto &t) { EXPECT_EQ(t.backend.requests()[1].body, self.firstBody); }},
        {"clock-out whose reply was lost: completed from the server",
         [](auto &t) {
             t.clockIn();
             // The attendance is already closed on the server, so the GET alone settles the
             // clock-out and a second POST would be wrong.
             t.server.loseNextReply(Endpoint::clockOut);
             runTask(t.repository->clockOut(false));
         },
         recoverNow, D::closed, A::signedOut, {}, {kAttendanceNow}},
        {"replayed clock-out refused: clocked in again, not replayed for ever",
         [&](auto &t) {
             t.clockIn();
             self.offlineThen([&] { runTask(t.repository->clockOut(false)); });
             t.server.answerNext(Endpoint::clockOut, refused403());
         },
         recoverNow, D::closed, A::signedIn, QStringLiteral("attendance_rejected"), {kAttendanceNow, kClockOutCall},
         [](const auto &, const auto &after, auto &) {
             // With the body gone, the next recovery has nothing to send again; keeping it would
             // repeat the refused request at each recovery.
             EXPECT_FALSE(after.attendancePendingPayload);
             EXPECT_FALSE(after.clockOutAt);
             EXPECT_TRUE(after.blocksLogout()); // clocked in, as before the attempt
         }},
        {"clock-out waiting, no attendance on the server: signed out",
         [&](auto &t) {
             t.clockIn();
             self.offlineThen([&] { runTask(t.repository->clockOut(false)); });
             // With no attendance left to close, the waiting clock-out has reached its aim: the
             // state becomes signed out without a POST.
             t.server.forgetAttendances();
         },
         recoverNow, D::closed, A::signedOut, {}, {kAttendanceNow},
         [](const auto &, const auto &after, auto &) {
             EXPECT_FALSE(after.attendancePendingPayload);
             EXPECT_FALSE(after.blocksLogout());
         }},
        {"attendance conflict, no attendance on the server: signed out",
         [](auto &t) {
             // Builds the conflict by hand from a copy of the fresh state and binds it as if it
             // had been stored earlier.
             auto s = t.repository->state();
             s.attendanceStatus = A::conflict;
             s.lastError = QStringLiteral("attendance_identity_conflict");
             // The content does not matter here, because the row expects only the GET: the body
             // has to be dropped, not sent.
             s.attendancePendingPayload = std::make_shared<const ShiftPayload>(ShiftPayload{{"event_local_id", "x"}});
             t.bindStored(s);
         },
         recoverNow, D::closed, A::signedOut, {}, {kAttendanceNow},
         [](const auto &, const auto &after, auto &) { EXPECT_FALSE(after.attendancePendingPayload); }},
        {"an answer for another business changes nothing",
         [&](auto &t) {
             self.offlineThen([&] { t.clockIn(); });
             // The record has no business_id, so it cannot be matched with the bound identity and
             // its status is not believed. Had "none" been accepted, the clock-in would have been
             // replayed; instead it stays pendingIn and only the GET goes out.
             t.server.answerNext(Endpoint::currentAttendance,
                                 objectReply({{"status", "none"}, {"user_id", 42}, {"location_id", 3}}));
         },
         recoverNow, D::closed, A::pendingIn, QStringLiteral("shift_drawer_network_error"), {kAttendanceNow}},
    });
}

// The same phase for the register: ask for the current one, then replay, complete or give up the
// waiting change. It differs from attendance in one case, as a session opened elsewhere is taken
// over and does not end in a conflict.
TEST_F(ShiftRecovery, DrawerPhase)
{
    auto &self = *this;
    play({
        {"opening waiting, none on the server: replayed with the first body",
         [&](auto &t) { self.offlineThen([&] { t.openRegister(40_money); }); }, recoverNow, D::open, A::signedOut, {},
         {kRegisterNow, kOpenCall},
         [&](const auto &, const auto &after, auto &t) {
             EXPECT_EQ(t.backend.requests()[1].body, self.firstBody);
             // The replay opens this device's own register, so it is not marked as adopted and
             // keeps the 40 that was typed.
             EXPECT_FALSE(after.registerAdopted);
             EXPECT_EQ(after.openingCash, 40_money);
         }},
        {"opening whose reply was lost: completed from the server",
         [](auto &t) {
             t.server.loseNextReply(Endpoint::openRegister);
             t.openRegister();
         },
         recoverNow, D::open, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) {
             EXPECT_EQ(after.registerServerId, QStringLiteral("500"));
             EXPECT_FALSE(after.registerAdopted);
             // openRegister() without an amount opens with 100, and completing the opening from
             // the server must arrive at the same expected cash as a direct confirmation.
             EXPECT_EQ(after.expectedCash, 100_money);
         }},
        {"opening waiting while another session is open: taken over",
         [&](auto &t) {
             self.offlineThen([&] { t.openRegister(); });
             // Opened at 08:00, an hour before the waiting attempt. The device takes this session
             // and drops its own opening, so no POST may follow the GET.
             t.server.openElsewhere(QStringLiteral("3"), QStringLiteral("web-1"), QStringLiteral("2026-01-05 08:00:00"));
         },
         recoverNow, D::open, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) {
             EXPECT_TRUE(after.registerAdopted);
             // The amount typed belonged to an opening that did not take place, so it must not be
             // shown for the session taken over.
             EXPECT_FALSE(after.openingCash);
             EXPECT_TRUE(after.registerCheckedAt);
         }},
        {"replayed opening refused: closed with the cycle emptied",
         [&](auto &t) {
             self.offlineThen([&] { t.openRegister(); });
             t.server.answerNext(Endpoint::openRegister, refused403());
         },
         recoverNow, D::closed, A::signedOut, QStringLiteral("register_open_rejected"), {kRegisterNow, kOpenCall},
         [](const auto &, const auto &after, auto &) {
             EXPECT_FALSE(after.registerLocalId);
             EXPECT_FALSE(after.openingCash);
         }},
        {"closing waiting, still open on the server: replayed",
         [&](auto &t) {
             t.openRegister();
             // The arguments are 90 counted, one card slip, no cheques, no active sale and no
             // note.
             self.offlineThen([&] { runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString())); });
         },
         recoverNow, D::closed, A::signedOut, {}, {kRegisterNow, kCloseCall},
         [&](const auto &, const auto &after, auto &t) {
             EXPECT_EQ(t.backend.requests()[1].body, self.firstBody);
             EXPECT_EQ(after.countedCash, 90_money);
         }},
        {"closing whose reply was lost: completed from the server",
         [](auto &t) {
             t.openRegister();
             t.server.loseNextReply(Endpoint::closeRegister);
             // The close takes effect on the server before its reply is lost, so the record read
             // below is already the closed one. Scripting that answer before this call would show
             // the register as still open.
             runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString()));
             // The server shows the closed session as the current one.
             t.server.answerNext(Endpoint::currentRegister, objectReply(t.server.objectOf(t.server.registers()[0])));
         },
         recoverNow, D::closed, A::signedOut, {}, {kRegisterNow}},
        {"closing waiting, nothing open on the server: closed, server id kept",
         [&](auto &t) {
             t.openRegister();
             self.offlineThen([&] { runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString())); });
             // The server answers that nothing is open, which is what the closing wanted, so no
             // PUT is sent.
             t.server.forgetRegisters();
         },
         recoverNow, D::closed, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) {
             // The id stays after closing, so the state still tells which register the count
             // belongs to.
             EXPECT_EQ(after.registerServerId, QStringLiteral("500"));
             EXPECT_FALSE(after.drawerPendingPayload);
         }},
        {"replayed closing refused: open again, not replayed for ever",
         [&](auto &t) {
             t.openRegister();
             self.offlineThen([&] { runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString())); });
             t.server.answerNext(Endpoint::closeRegister, refused403());
         },
         recoverNow, D::open, A::signedOut, QStringLiteral("register_close_rejected"), {kRegisterNow, kCloseCall},
         [](const auto &, const auto &after, auto &) {
             EXPECT_FALSE(after.drawerPendingPayload);
             // The count refused stays for the cashier to correct, with the back-end's reason.
             EXPECT_EQ(after.countedCash, 90_money);
             EXPECT_EQ(after.rejectionReason, QStringLiteral("refused"));
             // An open register alone does not hold back the logout, unlike a clocked-in
             // attendance in the table above.
             EXPECT_FALSE(after.blocksLogout());
         }},
        {"a status the device does not know: conflict",
         [&](auto &t) {
             self.offlineThen([&] { t.openRegister(); });
             // Business, user and branch all match the cashier here, so the unknown status alone
             // causes the conflict.
             t.server.answerNext(Endpoint::currentRegister,
                                 objectReply({{"status", "paused"}, {"business_id", 7}, {"user_id", 42}, {"location_id", 3}}));
         },
         recoverNow, D::conflict, A::signedOut, QStringLiteral("register_recovery_conflict"), {kRegisterNow}},
        {"an answer without a business id changes nothing",
         [&](auto &t) {
             self.offlineThen([&] { t.openRegister(); });
             // Status "none" would normally lead to a replay. Without a business_id the answer is
             // not used, so the opening keeps waiting and no POST goes out.
             t.server.answerNext(Endpoint::currentRegister, objectReply({{"status", "none"}, {"user_id", 42}, {"location_id", 3}}));
         },
         recoverNow, D::pendingOpen, A::signedOut, QStringLiteral("shift_drawer_network_error"), {kRegisterNow}},
        {"attendance first, then the drawer",
         [&](auto &t) {
             // Leaves two changes waiting at once. One recover() has to settle both, with the GET
             // and POST for attendance finished before the register is asked about.
             self.offlineThen([&] {
                 t.clockIn();
                 t.openRegister();
             });
         },
         recoverNow, D::open, A::signedIn, {}, {kAttendanceNow, kClockInCall, kRegisterNow, kOpenCall}},
    });
}

// A server error (500, 503) is no refusal: the register close keeps the counted cash and waits,
// and the replay sends the very same body; so do an opening and a clock-in.
TEST_F(ShiftRecovery, ServerErrorsLeaveTheChangeWaitingForItsReplay)
{
    auto &self = *this;
    for (const int status : {500, 503}) {
        SCOPED_TRACE(status);
        // The body says success false just as a refusal does, so only the status code can keep
        // these answers from being treated as one.
        const auto serverError = [status] {
            return ScriptedReply::json({{"success", false}, {"message", "Service unavailable"}}, status);
        };
        // Makes a step that a row calls at the end of arrange, between the first answer and the
        // recovery. It checks that the change is waiting and saves its body by hand, since these
        // rows do not use offlineThen(). The inner function copies its values because it runs
        // after the outer one has returned.
        const auto firstAnswered = [&self](const QString &call, D drawer, A attendance) {
            return [&self, call, drawer, attendance](auto &t) {
                const ShiftDrawerState now = t.repository->state();
                EXPECT_EQ(now.drawerStatus, drawer) << debugText(now.drawerStatus).toStdString();
                EXPECT_EQ(now.attendanceStatus, attendance) << debugText(now.attendanceStatus).toStdString();
                EXPECT_NE(now.lastError, QStringLiteral("register_close_rejected"));
                EXPECT_NE(now.lastError, QStringLiteral("register_open_rejected"));
                ASSERT_FALSE(t.backend.requests().empty());
                EXPECT_EQ(t.requestLines().back(), call);
                self.firstBody = t.backend.requests().back().body;
            };
        };
        play({
            {"closing answered with a server error: waiting, then replayed",
             [&](auto &t) {
                 t.openRegister();
                 // The scripted reply takes the place of the fake's own handling, so the register
                 // stays open there; recovery sees it open and sends the closing again.
                 t.server.answerNext(Endpoint::closeRegister, serverError());
                 runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString()));
                 firstAnswered(kCloseCall, D::pendingClose, A::signedOut)(t);
                 EXPECT_EQ(t.repository->state().countedCash, 90_money);
             },
             recoverNow, D::closed, A::signedOut, {}, {kRegisterNow, kCloseCall},
             [&](const auto &, const auto &after, auto &t) {
                 EXPECT_EQ(t.backend.requests()[1].body, self.firstBody);
                 EXPECT_EQ(after.countedCash, 90_money);
                 EXPECT_FALSE(after.drawerPendingPayload);
             }},
            {"replayed closing answered with a server error: still waiting",
             [&](auto &t) {
                 t.openRegister();
                 self.offlineThen([&] { runTask(t.repository->closeDrawer(90_money, 1, 0, false, QString())); });
                 // Set after the offline attempt, so that the server error meets the replay and
                 // not the first request.
                 t.server.answerNext(Endpoint::closeRegister, serverError());
             },
             recoverNow, D::pendingClose, A::signedOut, QStringLiteral("shift_drawer_network_error"),
             {kRegisterNow, kCloseCall},
             [&](const auto &, const auto &after, auto &t) {
                 EXPECT_EQ(after.countedCash, 90_money);
                 // play() has compared its states by now, so this check may move the repository on
                 // with a second recovery.
                 ASSERT_TRUE(after.drawerPendingPayload);
                 // And the next replay goes through.
                 t.backend.clearRequests();
                 // The scripted error served one request only, so this closing gets the fake's
                 // normal answer.
                 const ShiftDrawerState replayed = t.recover();
                 EXPECT_EQ(replayed.drawerStatus, D::closed);
                 EXPECT_EQ(replayed.countedCash, 90_money);
                 EXPECT_EQ(t.requestLines(), (std::vector<QString>{kRegisterNow, kCloseCall}));
             }},
            {"opening answered with a server error: waiting, then replayed",
             [&](auto &t) {
                 t.server.answerNext(Endpoint::openRegister, serverError());
                 t.openRegister(40_money);
                 firstAnswered(kOpenCall, D::pendingOpen, A::signedOut)(t);
             },
             recoverNow, D::open, A::signedOut, {}, {kRegisterNow, kOpenCall},
             [&](const auto &, const auto &after, auto &t) {
                 EXPECT_EQ(t.backend.requests()[1].body, self.firstBody);
                 EXPECT_EQ(after.openingCash, 40_money);
             }},
            {"clock-in answered with a server error: waiting, then replayed",
             [&](auto &t) {
                 t.server.answerNext(Endpoint::clockIn, serverError());
                 t.clockIn();
                 firstAnswered(kClockInCall, D::closed, A::pendingIn)(t);
             },
             recoverNow, D::closed, A::signedIn, {}, {kAttendanceNow, kClockInCall},
             [&](const auto &, const auto &, auto &t) { EXPECT_EQ(t.backend.requests()[1].body, self.firstBody); }},
        });
    }
}

// refreshRegister() asks the server for the current register and receives a list of known ones to
// fall back on when the server cannot be reached. With an unsettled change it runs the recovery
// instead.
TEST_F(ShiftRecovery, RegisterRecheck)
{
    const auto known = [](const char *id, const char *location, const char *status, std::optional<QTime> created) {
        return KnownRegister{QString::fromLatin1(id), QStringLiteral("7"), QStringLiteral("42"),
                             QString::fromLatin1(location), QString::fromLatin1(status),
                             created ? std::optional<QDateTime>(QDateTime(QDate(2026, 1, 5), *created)) : std::nullopt};
    };
    // Only 10 and 11 are open at the cashier's branch 3 with a creation time, and 11 is newer.
    // Register 12 is later but belongs to branch 4, 13 is closed, and 14 has no time to be ranked
    // by, so the offline row expects 11.
    const std::vector<KnownRegister> registers = {known("10", "3", "open", QTime(8, 0)),
                                                  known("11", "3", "open", QTime(9, 0)),
                                                  known("12", "4", "open", QTime(10, 0)),
                                                  known("13", "3", "close", QTime(11, 0)),
                                                  known("14", "3", "open", std::nullopt)};
    const auto refresh = [registers](ShiftStore &t) { return runTask(t.repository->refreshRegister(registers)); };
    play({
        {"offline, never checked: the newest known open register of this identity is taken over",
         [](auto &t) { t.server.setOffline(true); },
         [&](ShiftStore &t) {
             // play() has switched the server on again after arrange, so the row must take it
             // offline here.
             t.server.setOffline(true);
             return refresh(t);
         },
         D::open, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) {
             EXPECT_EQ(after.registerServerId, QStringLiteral("11"));
             EXPECT_FALSE(after.registerLocalId);
             // The list is no answer from the server, so the time of the last check stays empty.
             EXPECT_FALSE(after.registerCheckedAt);
             EXPECT_TRUE(after.registerAdopted);
             // This is the creation time of register 11, not the clock, which reads 09:01.
             EXPECT_EQ(after.registerOpenedAt, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
         }},
        {"offline after a check: nothing changes",
         [&](auto &t) { refresh(t); },
         [&](ShiftStore &t) {
             // The refresh in arrange reached the server and found nothing open. After such a
             // check the known list no longer counts, or the drawer would open with register 11
             // here.
             t.server.setOffline(true);
             return refresh(t);
         },
         D::closed, A::signedOut, {}, {kRegisterNow},
         [](const auto &before, const auto &after, auto &) { EXPECT_EQ(after, before); }},
        {"current register closed: nothing changes",
         [](auto &) {},
         [&](ShiftStore &t) {
             // Whole states are compared below, so not even the check time may move, although a
             // minute has passed.
             t.server.answerNext(Endpoint::currentRegister,
                                 objectReply({{"id", 9}, {"status", "closed"}, {"business_id", 7}, {"user_id", 42}, {"location_id", 3}}));
             return refresh(t);
         },
         D::closed, A::signedOut, {}, {kRegisterNow},
         [](const auto &before, const auto &after, auto &) { EXPECT_EQ(after, before); }},
        {"open under the drawer's id: only the check time moves",
         [](auto &t) { t.openRegister(); }, refresh, D::open, A::signedOut, {}, {kRegisterNow},
         [](const auto &before, const auto &after, auto &) {
             EXPECT_EQ(after.registerCheckedAt, QDateTime(QDate(2026, 1, 5), QTime(9, 1)));
             // Puts the old check time back into the new state; if the two are then equal, no
             // other field has changed.
             EXPECT_EQ(after.copyWith({.registerCheckedAt = before.registerCheckedAt}), before);
         }},
        {"none on the server: closed and checked", [](auto &t) { t.openRegister(); },
         [&](ShiftStore &t) {
             t.server.forgetRegisters();
             return refresh(t);
         },
         D::closed, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) {
             EXPECT_FALSE(after.registerAdopted);
             EXPECT_EQ(after.registerServerId, QStringLiteral("500"));
             EXPECT_FALSE(after.requiresOpenRegister() && after.lastError);
         }},
        {"opened on the web meanwhile: taken over",
         [](auto &t) { t.server.openElsewhere(QStringLiteral("3"), QStringLiteral("web"), QStringLiteral("2026-01-05 07:00:00")); },
         refresh, D::open, A::signedOut, {}, {kRegisterNow},
         [](const auto &, const auto &after, auto &) { EXPECT_TRUE(after.registerAdopted); }},
        {"something unsettled: recovery instead",
         [&](auto &t) {
             t.server.setOffline(true);
             // The clock-in is left waiting, so refresh must settle it first: the row expects the
             // two attendance requests and none for the register.
             t.clockIn();
         },
         refresh, D::closed, A::signedIn, {}, {kAttendanceNow, kClockInCall}},
    });
}

// Follows one opening through two restarts, first while it is waiting and then once it is settled,
// to show that the stored state is enough to go on from.
TEST_F(ShiftRecovery, StateSurvivesARestart)
{
    bind();
    server.setOffline(true);
    openRegister(25_money);
    server.setOffline(false);
    const ShiftDrawerState before = repository->state();
    ASSERT_EQ(before.drawerStatus, D::pendingOpen);

    restart();
    // After a restart the repository has no identity, and it throws instead of offering an empty
    // state that could be taken for a closed drawer.
    EXPECT_THROW(repository->state(), ShiftDrawerStateError);
    EXPECT_EQ(bind(), before);
    // The waiting opening goes out with its first body after the restart.
    backend.clearRequests();
    const auto settled = recover();
    EXPECT_EQ(settled.drawerStatus, D::open);
    // The last request is the opening, sent after the GET, and must match the body held before the
    // restart.
    EXPECT_EQ(backend.requests().back().json().dump(), before.drawerPendingPayload->dump());

    restart();
    EXPECT_EQ(bind(), settled);
    // Another identity's state stays where it is.
    EXPECT_EQ(bind(cashier("4")).drawerStatus, D::closed);
    // Binding to branch 4 in between must not have touched what is stored for branch 3.
    EXPECT_EQ(bind(cashier("3")), settled);
}

TEST_F(ShiftRecovery, BindingReadsWhatIsStored)
{
    // An unavailable drawer is replaced by a closed one, and a clock-in that waits keeps its body.
    auto stored = ShiftDrawerState::initial(cashier());
    stored.drawerStatus = D::unavailable;
    stored.registerServerId = QStringLiteral("88");
    stored.attendanceStatus = A::pendingIn;
    stored.attendanceLocalId = QStringLiteral("a-1");
    stored.attendancePendingPayload = std::make_shared<const ShiftPayload>(ShiftPayload{{"event_local_id", "e-1"}});
    const auto bound = bindStored(stored);
    EXPECT_EQ(bound.drawerStatus, D::closed);
    // The drawer half is replaced as a whole, so the old server id goes with the status, while the
    // attendance half is kept.
    EXPECT_FALSE(bound.registerServerId);
    EXPECT_EQ(bound.attendanceStatus, A::pendingIn);
    ASSERT_TRUE(bound.attendancePendingPayload);
    EXPECT_EQ(bound.attendancePendingPayload->dump(), R"({"event_local_id":"e-1"})");

    // A value of another shape binds as the initial state and is moved to the quarantine.
    for (const auto &odd : {nlohmann::json::array({1, 2}), nlohmann::json(5)}) {
        outbox().putValue(cashier().storageKey(), odd);
        EXPECT_EQ(bind(), ShiftDrawerState::initial(cashier()));
        EXPECT_FALSE(outbox().containsKey(cashier().storageKey()));
    }
    // One record for each of the two odd values; replacing the unavailable drawer above sets
    // nothing aside.
    EXPECT_EQ(database->quarantinedRecords().size(), 2u);
    // A repository that was never bound has to refuse an operation, as it has no identity to store
    // the change under.
    EXPECT_THROW(runTask(makeRepository()->openDrawer(1_money)), ShiftDrawerStateError);
}

// A damaged state under this branch's key that names another identity: binding takes the
// identity it was given, the damaged map is set aside, and later writes stay under this key.
TEST_F(ShiftRecovery, AStoredStateNamingAnotherIdentityNeverMovesWrites)
{
    // Differs from the cashier in the branch alone, 9 instead of 3, so the check must look at more
    // than business and user.
    const ShiftIdentity other{QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("9")};
    auto foreign = ShiftDrawerState::initial(other);
    foreign.drawerStatus = D::open;
    foreign.registerServerId = QStringLiteral("501");
    outbox().putValue(cashier().storageKey(), nlohmann::json(foreign.toMap()));

    EXPECT_EQ(bind(), ShiftDrawerState::initial(cashier()));
    EXPECT_FALSE(outbox().containsKey(cashier().storageKey()));
    EXPECT_EQ(database->quarantinedRecords().size(), 1u);

    EXPECT_EQ(openRegister(40_money).drawerStatus, D::open);
    EXPECT_EQ(repository->state().identity, cashier());
    // The stored map, the request and the outbox key must all name branch 3; a single one taken
    // from the damaged map would send this cashier's cash to branch 9.
    EXPECT_EQ(storedMap()["location_id"], "3");
    EXPECT_FALSE(outbox().containsKey(other.storageKey()));
    ASSERT_EQ(server.registers().size(), 1u);
    EXPECT_EQ(server.registers().front().locationId, QStringLiteral("3"));
}

TEST_F(ShiftRecovery, AFailedWriteKeepsThePreviousState)
{
    // The box can be read, but every write fails.
    bool writable = true;
    // The repository calls this function whenever it needs the box, so changing the flag later
    // makes a working repository fail. The explicit reference return type matters, since a deduced
    // one would hand out a copy of the outbox.
    ShiftDrawerRepository flaky(
        [&]() -> Box & {
            if (!writable)
                throw std::runtime_error("disk full");
            return outbox();
        },
        api, clock, [] { return QStringLiteral("id-x"); });
    const ShiftDrawerState before = runTask(flaky.initialize(cashier()));
    writable = false;
    EXPECT_THROW(runTask(flaky.openDrawer(10_money)), std::runtime_error);
    // The new state becomes current only after it has been stored. Were it set first, memory would
    // show an opening that a restart would lose.
    EXPECT_EQ(flaky.state(), before);
    EXPECT_TRUE(backend.requests().empty()); // nothing was sent for a change that was not stored
    // The chain goes on after a failed operation.
    writable = true;
    EXPECT_EQ(runTask(flaky.openDrawer(10_money)).drawerStatus, D::open);

    // A replay whose outcome cannot be stored says so too: the closing stays waiting, and the
    // next recovery settles it.
    server.setOffline(true);
    // Storing works and only the network is missing, so the closing is saved as waiting before
    // writes are made to fail.
    ASSERT_EQ(runTask(flaky.closeDrawer(10_money, 0, 0, false, QString())).drawerStatus, D::pendingClose);
    server.setOffline(false);
    const ShiftDrawerState waiting = flaky.state();
    writable = false;
    EXPECT_THROW(runTask(flaky.recover()), std::runtime_error);
    EXPECT_EQ(flaky.state(), waiting);
    writable = true;
    EXPECT_EQ(runTask(flaky.recover()).drawerStatus, D::closed);
}

} // namespace
} // namespace quillomar
