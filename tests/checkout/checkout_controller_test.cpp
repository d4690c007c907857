#include "checkout/checkout_fixture.h"

#include "features/home/invoice_side_view/sale_outcome_wait.h"
#include "features/sell/domain/tendered_cash.h"
#include "support/money_literal.h"

namespace quillomar::test {
namespace {

std::shared_ptr<UserModel> userNamed(std::optional<QString> surname, std::optional<QString> first,
                                     std::optional<QString> last)
{
    auto user = std::make_shared<UserModel>();
    user->id = 4;
    user->businessId = QStringLiteral("9");
    user->surname = std::move(surname);
    user->firstName = std::move(first);
    user->lastName = std::move(last);
    user->logo = QStringLiteral("https://pics.example/4.png");
    return user;
}

TEST_F(CheckoutTest, CashierNameAndInitialsFollowTheStoredUser)
{
    struct Case {
        std::optional<QString> surname, first, last;
        QString name, initials;
    };
    const Case cases[] = {
        {QStringLiteral("Dr"), QStringLiteral("mira"), QStringLiteral("holt"), QStringLiteral("Dr mira holt"), QStringLiteral("M H")},
        {std::nullopt, QStringLiteral("Mira"), QStringLiteral("Holt"), QStringLiteral(" Mira Holt"), QStringLiteral("M H")},
        {std::nullopt, QStringLiteral("   "), QStringLiteral("holt"), QStringLiteral("     holt"), QStringLiteral("H")},
        {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("  "), QString()},
    };
    for (const Case &c : cases) {
        PosBoxManager::userBox().put(BoxKey(4), userNamed(c.surname, c.first, c.last));
        checkout->onInit();
        EXPECT_EQ(checkout->cashierName(), c.name);
        EXPECT_EQ(checkout->avatarInitialText(), c.initials);
        EXPECT_EQ(checkout->logo(), std::optional<QString>(QStringLiteral("https://pics.example/4.png")));
    }

    // Two users: treated as none; the name stays, checkout is off.
    clockIn();
    auto second = userNamed(QString(), QStringLiteral("Other"), QStringLiteral("One"));
    second->id = 5;
    PosBoxManager::userBox().put(BoxKey(5), second);
    checkout->onInit();
    EXPECT_FALSE(checkout->isClockedIn());
    EXPECT_EQ(checkout->cashierName(), QStringLiteral("  "));
}

TEST_F(CheckoutTest, GateRefusesInOrderAndClockStatusEventsTurnCheckoutOff)
{
    // Neither clocked in nor any line: only the clock-in warning.
    runTask(checkout->createSell(coldBrewSale(QStringLiteral("CK-1"), QStringLiteral("final"))));
    auto empty = std::make_shared<SellsRequest>();
    runTask(checkout->createSell(empty));
    drainEvents();
    EXPECT_EQ(events, QStringList({QStringLiteral("PosEventState.onWarning(warning: PosWarning.userNotClockedIn())"),
                                   QStringLiteral("PosEventState.onWarning(warning: PosWarning.userNotClockedIn())")}));
    events.clear();

    clockIn();
    runTask(checkout->createSell(empty));
    drainEvents();
    EXPECT_EQ(events, QStringList({QStringLiteral("PosEventState.onWarning(warning: PosWarning.noProductSelected())")}));
    EXPECT_EQ(storedSaleCount(), 0);

    // A stored draft is kept while the cashier is clocked out.
    auto draft = coldBrewSale(QStringLiteral("CK-D"), QStringLiteral("draft"));
    draft->locationId = QStringLiteral("1");
    ASSERT_TRUE(runTask(repository->cacheSell(draft)).isValue());
    checkout->onUserClockStatusChanged(false);
    runTask(checkout->deleteSell(QStringLiteral("CK-D")));
    EXPECT_TRUE(isSaleStored(QStringLiteral("CK-D")));
    checkout->onUserClockStatusChanged(true);
    runTask(checkout->deleteSell(QStringLiteral("CK-D")));
    EXPECT_FALSE(isSaleStored(QStringLiteral("CK-D")));
}

TEST_F(CheckoutTest, PayableAmountComesFromTheSummaryNotFromTheLastGivenAmount)
{
    addLine(QStringLiteral("a"), 2, 10.0);
    checkout->setPayableAmount(99_money);
    EXPECT_EQ(checkout->lastPayableAmount(), 99_money);
    EXPECT_EQ(checkout->payableAmount(), 20_money);
    checkout->onConnectionChanged(true);
    EXPECT_TRUE(sales->isConnected());
}

// Keeps the task's result where the test reads it (a coroutine lambda's captures would not
// outlive the statement that starts it).
QCoro::Task<> keepOutcome(std::optional<SaleOutcome> *out, QCoro::Task<SaleOutcome> task)
{
    *out = co_await std::move(task);
}

// The cash payment of the open invoice, as the cash dialog sends it.
QCoro::Task<SaleOutcome> payCash(Money tendered)
{
    SaleOutcomeWait wait{openInvoiceNumber(), &isSaleStored};
    co_return co_await awaitSaleOutcome(
        [tendered] {
            EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of(TenderedCash::paymentLines(tendered)));
        },
        std::move(wait));
}

TEST_F(CheckoutTest, WaitMatchesItsOwnSaleWhileAnUnrelatedErrorBannerComes)
{
    clockIn();
    addLine(QStringLiteral("a"), 2, 10.0);
    holdSaves = true;
    std::optional<SaleOutcome> outcome;
    startDetached(keepOutcome(&outcome, payCash(20_money)));
    drainEvents();
    // A banner of something else (a failed return of another invoice, a network error).
    EventBusDispatcher::fire(pos_event::OnError{pos_error::Message{QStringLiteral("return_save_failed"), QStringLiteral("CK-0")}});
    EventBusDispatcher::fire(pos_event::OnError{pos_error::Message{QStringLiteral("network_error"), QString()}});
    drainEvents();
    EXPECT_FALSE(outcome.has_value()) << events.join(QLatin1Char('\n')).toStdString();
    clock.advance(5000);
    drainEvents();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, SaleOutcome::stored);
    EXPECT_TRUE(isSaleStored(QStringLiteral("CK-3")));
    EXPECT_EQ(clock.activeTimerCount(), 0);

    // A refusal of its own sale still ends the wait as failed.
    std::optional<SaleOutcome> refused;
    holdSaves = false;
    startDetached(keepOutcome(&refused, payCash(20_money)));
    drainEvents();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, SaleOutcome::failed); // the cart is empty now: the no-product warning
}

TEST_F(CheckoutTest, WaitGivesUpAfterThirtySecondsAndAsksTheStore)
{
    // The sale reaches the store but its announcement never comes: at 30 s the store answers.
    std::optional<SaleOutcome> kept;
    startDetached(keepOutcome(
        &kept, awaitSaleOutcome(
                   [this] { startDetached(repository->cacheSell(coldBrewSale(QStringLiteral("CK-3"), QStringLiteral("final")))); },
                   SaleOutcomeWait{QStringLiteral("CK-3"), &isSaleStored})));
    drainEvents();
    clock.advance(SaleOutcomeWait::kTimeoutMs - 1);
    drainEvents();
    EXPECT_FALSE(kept.has_value());
    clock.advance(1);
    drainEvents();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, SaleOutcome::stored);

    // Nothing answers and nothing is stored: the outcome is unknown, not failed, so that the
    // dialog never invites a second payment for a sale that may still be stored.
    std::optional<SaleOutcome> silent;
    startDetached(keepOutcome(&silent, awaitSaleOutcome([] {}, SaleOutcomeWait{QStringLiteral("CK-99"), &isSaleStored})));
    drainEvents();
    clock.advance(SaleOutcomeWait::kTimeoutMs);
    drainEvents();
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(*silent, SaleOutcome::unknown);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
} // namespace quillomar::test
