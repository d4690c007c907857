// The cashier's session on screen: opening the register from the checkout's warning, and signing out only
// when nothing on the till would be lost.
#include "on_screen_fixture.h"

#include "features/core/data/model/user_model.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "packages/event_handler/service/warning_manager.h"

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

using SessionScenarios = OnScreenScenarioTest;

QPushButton *warningButton(QDialog *dialog, const QString &name)
{
    return dialog ? dialog->findChild<QPushButton *>(name) : nullptr;
}

TEST_F(SessionScenarios, ACashierWhoMayNotCheckOutOpensTheRegisterFromTheWarningAndThenSells)
{
    // The signed-in cashier's (the fixture's user 3) register was found closed at the last check.
    ShiftDrawerState closed =
        ShiftDrawerState::initial({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("1")});
    closed.registerCheckedAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    PosBoxManager::shiftDrawerBox().putValue(closed.identity.storageKey(), nlohmann::json(closed.toMap()));
    openTillOnScreen();
    tapProduct(QStringLiteral("31"));
    tenderCash(50);

    // The header bar works with a cash register: the warning asks to open it.
    QDialog *warning = visibleDialog(WarningManager::dialogName(QStringLiteral("register_required_title")));
    ASSERT_NE(warning, nullptr) << warnings.join(" | ").toStdString();
    EXPECT_EQ(storedRecords(), 0);
    QTest::mouseClick(warningButton(warning, WarningManager::kConfirmButton), Qt::LeftButton);
    settle();

    // The header bar asks for the opening cash; once the register is open it publishes that
    // checkout is available again.
    QDialog *opening = visibleDialog(QStringLiteral("open-register-dialog"));
    ASSERT_NE(opening, nullptr);
    opening->reject();
    settle();
    post(pos_event::OnUserClockStatusChanged{true});
    tenderCash(50);
    EXPECT_TRUE(errors.empty()) << errors.front().key.toStdString();
    EXPECT_TRUE(storedSale(QStringLiteral("AB-7")));
}

TEST_F(SessionScenarios, SigningOutWaitsForTheOpenInvoiceAndTheUnsentSales)
{
    const auto signOut = [this] {
        post(pos_event::OnLogOut{});
        QDialog *confirm = visibleDialog(WarningManager::dialogName(QStringLiteral("log_out")));
        ASSERT_NE(confirm, nullptr);
        QTest::mouseClick(warningButton(confirm, WarningManager::kConfirmButton), Qt::LeftButton);
        settle();
    };
    openTillOnScreen();

    // An open invoice: nothing is cleared.
    tapProduct(QStringLiteral("31"));
    signOut();
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/home"));
    EXPECT_FALSE(cart().orders().empty());

    // A sale not yet on the server: nothing is cleared either.
    tenderCash(50);
    ASSERT_TRUE(storedSale(QStringLiteral("AB-7")));
    signOut();
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/home"));
    EXPECT_TRUE(storedSale(QStringLiteral("AB-7")));

    // Once the sale is on the server the session ends: boxes cleared, sign-in screen shown.
    auto synced = std::make_shared<SellsRequest>(*storedSale(QStringLiteral("AB-7")));
    synced->isSync = true;
    PosBoxManager::sellsBox().put(BoxKey(QStringLiteral("AB-7")), synced);
    signOut();
    EXPECT_EQ(root->navigator().currentRoute(), QStringLiteral("/login"));
    EXPECT_EQ(storedRecords(), 0);
    EXPECT_FALSE(CacheStorageManager::cacheStorage().read(PreferenceKeys::clockedIn));
}

} // namespace
} // namespace quillomar::test
