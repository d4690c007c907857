// Pictures of the shift drawer's dialogs in English and Arabic at two window sizes, for a person
// to look at. Runs only when QUILLOMAR_SHOTS_DIR names a folder.
#include "features/form_fields/numeric_form.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "features/shift_drawer/presentation/register_dialogs.h"
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"
#include "widgets/widget_test_support.h"

#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "support/money_literal.h"
#include "support/screenshots.h"

#include <QLineEdit>

#include <nlohmann/json.hpp>

namespace quillomar {
namespace {

using test::operator""_money;

// Answers each call with the same network error, so the pictures need no server. The states shown
// are put into the controller by hand.
class SilentApi final : public ShiftDrawerApi {
public:
    static QCoro::Task<ShiftDrawerApiResult> none()
    {
        co_return ShiftDrawerApiResult::failure(QStringLiteral("shift_drawer_network_error"));
    }
    QCoro::Task<ShiftDrawerApiResult> openRegister(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> closeRegister(QString, ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> currentRegister(QString) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> registerDetails(QString) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> clockIn(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> clockOut(ShiftPayload) override { return none(); }
    QCoro::Task<ShiftDrawerApiResult> currentAttendance(QString) override { return none(); }
};

// Builds a controller on a silent API and, for each window size, sets a state, shows the matching
// dialog, saves a picture and closes the dialog before the next scene.
class ShiftShots : public test::ShotTest<test::WidgetTest> {
protected:
    ShiftShots() { shotSettleMs_ = 80; }
    void SetUp() override
    {
        ShotTest::SetUp();
        // The return leaves controller_ null when no pictures are wanted; the reset in TearDown
        // accepts that.
        if (skipped())
            return;
        // The repository gets a box callback that throws, so these scenes must not depend on
        // stored data. An attempt to reach the outbox raises an error instead of quietly using an
        // empty box.
        controller_ = std::make_unique<ShiftDrawerController>(
            []() -> QCoro::Task<> { co_return; }, [] { return false; },
            std::make_shared<ShiftDrawerRepository>([]() -> Box & { throw std::runtime_error("no box"); },
                                                    std::make_shared<SilentApi>(), clock_,
                                                    [] { return QStringLiteral("id"); }));
    }
    void TearDown() override
    {
        // The controller goes while what the base fixture set up still exists.
        controller_.reset();
        ShotTest::TearDown();
    }

    // Common start of the scenes: signed out, drawer closed, register checked at 08:00. Each scene
    // then sets just the fields in which it differs.
    ShiftDrawerState base() const
    {
        auto s = ShiftDrawerState::initial({QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("3")});
        s.registerCheckedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
        return s;
    }
    // Sample takings whose expected cash is 100 + 240.50 - 12 - 20 + 50 = 358.50. The card sales,
    // 88 + 42 = 130, stay out of that sum. The short count typed further down depends on these
    // figures, so change them together.
    static RegisterSummary summary()
    {
        nlohmann::json t = nlohmann::json::array();
        const auto add = [&t](const char *type, double amount, const char *method) {
            t.push_back({{"transaction_type", type}, {"amount", amount}, {"pay_method", method}});
        };
        add("initial", 100, "cash");
        add("sell", 240.5, "cash");
        add("sell", 88, "card");
        add("sell", 42, "card");
        add("sell_return", 12, "cash");
        add("expense", 20, "cash");
        add("cash_in", 50, "cash");
        return RegisterSummary::fromTransactions(t);
    }

    // Each drawer scene follows one order: set the state, show, wait for the dialog, save, reject,
    // then run the task that show returned. The dialog is rejected first so that the task has an
    // end to reach, and the task is finished before its variable is used again.
    void shots(const QString &lang)
    {
        LocaleFormat::setDefaultLocale(lang);
        for (const auto &[w, h] : std::vector<std::pair<int, int>>{{1920, 1080}, {1024, 768}}) {
            // File names carry the language and the width, as in "en_1920". The height is left
            // out, so two sizes of equal width would share a name.
            const QString suffix = lang + QLatin1Char('_') + QString::number(w);
            auto window = makeWindow(w, h);
            window->setWindowTitle(QStringLiteral("Quillomar POS"));

            auto closed = base();
            // Without a check time this is a drawer whose register has not been looked up yet,
            // unlike the other scenes built on base().
            closed.registerCheckedAt.reset();
            controller_->state.set(closed, true);
            auto shown = ShiftDrawerDialog::show(window.get(), *controller_);
            test::waitForDialog(QStringLiteral("shift-drawer-dialog"));
            save(window.get(), QStringLiteral("shift_drawer_closed_") + suffix);
            test::findDialog(QStringLiteral("shift-drawer-dialog"))->reject();
            test::runTask(std::move(shown));

            auto open = base();
            open.drawerStatus = DrawerStatus::open;
            open.registerServerId = QStringLiteral("88");
            open.registerOpenedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 5));
            open.openingCash = 100_money;
            open.attendanceStatus = AttendanceStatus::signedIn;
            open.clockInAt = QDateTime(QDate(2026, 1, 5), QTime(7, 58));
            // The flag and the sample summary stay set through the pending and sign-in scenes too,
            // and are put back at the end of the pass.
            controller_->summaryLoading.set(true); // keeps the sample summary from being reloaded
            controller_->summary.set(summary());
            controller_->state.set(open, true);
            shown = ShiftDrawerDialog::show(window.get(), *controller_);
            test::waitForDialog(QStringLiteral("shift-drawer-dialog"));
            save(window.get(), QStringLiteral("shift_drawer_open_") + suffix);
            test::findDialog(QStringLiteral("shift-drawer-dialog"))->reject();
            test::runTask(std::move(shown));

            auto pending = base();
            // An opening not yet confirmed: there is a time and an amount but no server id, and
            // the error is the one SilentApi gives.
            pending.drawerStatus = DrawerStatus::pendingOpen;
            pending.registerOpenedAt = QDateTime(QDate(2026, 1, 5), QTime(9, 12));
            pending.openingCash = 150_money;
            pending.lastError = QStringLiteral("shift_drawer_network_error");
            pending.attendanceStatus = AttendanceStatus::pendingIn;
            controller_->state.set(pending, true);
            shown = ShiftDrawerDialog::show(window.get(), *controller_);
            test::waitForDialog(QStringLiteral("shift-drawer-dialog"));
            save(window.get(), QStringLiteral("shift_drawer_pending_") + suffix);
            test::findDialog(QStringLiteral("shift-drawer-dialog"))->reject();
            test::runTask(std::move(shown));

            // A closing that met an ended session: it waits for the next sign-in.
            auto signIn = base();
            // Unlike the pending opening, this register already has a server id, and the counted
            // cash is kept with the waiting close.
            signIn.drawerStatus = DrawerStatus::pendingClose;
            signIn.registerServerId = QStringLiteral("88");
            signIn.registerOpenedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 5));
            signIn.openingCash = 100_money;
            signIn.countedCash = 192.13_money;
            signIn.lastError = QString::fromLatin1(kWaitsForSignIn);
            controller_->state.set(signIn, true);
            shown = ShiftDrawerDialog::show(window.get(), *controller_);
            test::waitForDialog(QStringLiteral("shift-drawer-dialog"));
            save(window.get(), QStringLiteral("shift_drawer_waits_for_sign_in_") + suffix);
            test::findDialog(QStringLiteral("shift-drawer-dialog"))->reject();
            test::runTask(std::move(shown));

            // A closing the back-end refused: the count to correct, and its reason.
            auto *refused = new CloseRegisterDialog(summary(), std::nullopt, window.get());
            // The count and message are handed over before the dialog is shown, so the picture
            // includes them. The first line and the frame around the reason are translated; the
            // reason itself is fixed English text, so the Arabic picture shows both scripts
            // together.
            refused->startFromRefused(192.13_money,
                                      translate(QStringLiteral("register_close_rejected")) + QLatin1Char('\n')
                                          + translateParams(QStringLiteral("shift_server_reason"),
                                                            {{QStringLiteral("reason"),
                                                              QStringLiteral("The counted cash is above the drawer limit.")}}));
            refused->show();
            save(window.get(), QStringLiteral("close_register_refused_") + suffix);
            // These dialogs are made directly, without a controller task to close them. Deleting
            // each one keeps it out of the next picture and takes it off its parent window, which
            // would otherwise delete it at the end of the pass.
            delete refused;

            auto *opening = new OpenRegisterDialog(window.get());
            opening->show();
            test::typeText(opening->amountField()->findChild<QLineEdit *>(), QStringLiteral("150.75"));
            save(window.get(), QStringLiteral("open_register_") + suffix);
            delete opening;

            auto *closing = new CloseRegisterDialog(summary(), std::nullopt, window.get());
            closing->show();
            auto *counted = closing->countedField()->findChild<QLineEdit *>();
            // Emptied first, so the picture does not depend on what the field starts with; typing
            // alone could add to existing text.
            counted->clear();
            test::typeText(counted, QStringLiteral("352.00")); // 6.50 short of the expected cash
            save(window.get(), QStringLiteral("close_register_") + suffix);
            delete closing;
            // Puts the controller back for the next window size, whose first scene is a closed
            // drawer without a summary.
            controller_->summaryLoading.set(false);
            controller_->summary.set(std::nullopt);
        }
    }

    // Declared before the controller because the repository inside it is given this clock; members
    // are destroyed in reverse order, so the clock outlives it.
    FakeClock clock_;
    std::unique_ptr<ShiftDrawerController> controller_;
};

TEST_F(ShiftShots, English)
{
    shots(QStringLiteral("en"));
}

TEST_F(ShiftShots, ArabicRightToLeft)
{
    // Has to come before shots(), which builds the windows and translates the refusal text.
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    shots(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar
