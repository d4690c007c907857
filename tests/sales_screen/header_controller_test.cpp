/*
 * Drives the header controller with no widgets on screen and checks its answers on the branch,
 * checkout, logout, clock-in and shortcuts. A test stores its records and preferences, calls
 * openHeader() to build a controller and let it settle, then changes the cart, a box or the
 * drawer's state by hand. Records changed after openHeader() are followed by refreshSession()
 * before they are checked. Results are read from the return value, from the controller and from
 * the fixture's recorders; what travels over the event bus reaches a recorder once drainEvents()
 * has run.
 */
#include "header_fixture.h"

namespace quillomar::header_test {
namespace {

// openHeader() runs once per case and replaces the controller, so no current id is carried over
// from the case before. With "4" stored the second branch is chosen; "9" matches neither stored
// branch, so the choice falls to the first, "3".
TEST_F(HeaderTest, SessionRefreshChoosesTheBranchFromTheCurrentIdThePreferenceOrTheFirst)
{
    struct Case {
        const char *name;
        const char *stored;
        const char *expected;
    };
    for (const Case &c : {Case{"stored second", "4", "4"}, Case{"stored unknown", "9", "3"}, Case{"nothing stored", "", "3"}}) {
        SCOPED_TRACE(c.name);
        // The preference is set or removed in both arms, otherwise a value from the case before
        // would decide this one.
        if (*c.stored)
            test::runTask(preferences->write(PreferenceKeys::userBusinessLocation, c.stored));
        else
            test::runTask(preferences->remove(PreferenceKeys::userBusinessLocation));
        openHeader();
        EXPECT_EQ(header->businessLocationId(), QString::fromLatin1(c.expected));
        EXPECT_EQ(header->currentBusinessLocationId(), QString::fromLatin1(c.expected));
        EXPECT_FALSE(header->singleBranch());
        // Title, first name and last name come from three separate fields of the stored user and
        // are joined with spaces.
        EXPECT_EQ(header->userName().trimmed(), QStringLiteral("Ms Lina Haddad"));
    }
}

// The chosen branch "4" disappears from the box while a line is in the cart. The refresh keeps "4"
// and raises an error, because moving the open invoice to another branch would change where it is
// sold. singleBranch() is already true, as "3" is the one record left.
TEST_F(HeaderTest, ABranchRemovedWhileTheCartHoldsLinesKeepsTheOldChoice)
{
    test::runTask(preferences->write(PreferenceKeys::userBusinessLocation, "4"));
    openHeader();
    addCartLine();
    PosBoxManager::businessLocationBox().deleteKey(BoxKey(QStringLiteral("4")));
    test::runTask(header->refreshSession());
    EXPECT_EQ(header->businessLocationId(), QStringLiteral("4"));
    EXPECT_TRUE(alerts.contains(QStringLiteral("error:active_invoice_branch_unavailable")));
    EXPECT_TRUE(header->singleBranch());

    // With the cart empty nothing ties the header to the missing branch, and the same refresh
    // falls back to "3".
    clearCart();
    test::runTask(header->refreshSession());
    EXPECT_EQ(header->businessLocationId(), QStringLiteral("3"));
}

TEST_F(HeaderTest, BranchChangeGoesThroughSavesThePreferenceAndRebindsTheDrawer)
{
    openHeader();
    ASSERT_EQ(header->businessLocationId(), QStringLiteral("3"));
    // Compared as a difference, since openHeader() has already run refreshes that may have moved
    // the counter.
    const int revision = header->branchRevision();
    EXPECT_TRUE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
    EXPECT_EQ(storedBranch(), QStringLiteral("4"));
    EXPECT_EQ(header->currentBusinessLocationId(), QStringLiteral("4"));
    // The key is business, user and branch joined by colons, so the last part shows that the
    // drawer followed the change from 3 to 4.
    EXPECT_EQ(drawer->boundKey(), QStringLiteral("7:42:4"));
    EXPECT_EQ(catalogueTold, QStringList{QStringLiteral("4")});
    EXPECT_EQ(header->branchRevision(), revision + 1);

    // The selected branch again: true, nothing changes; an unknown id: false.
    EXPECT_TRUE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
    EXPECT_FALSE(test::runTask(header->selectBusinessLocation(QStringLiteral("99"))));
    // Still one step above the start: neither the repeated choice nor the unknown id counts as a
    // change.
    EXPECT_EQ(header->branchRevision(), revision + 1);
}

TEST_F(HeaderTest, BranchChangeIsRefusedWhileAnInvoiceIsOpenOrTheShiftIsSignedIn)
{
    openHeader();
    addCartLine();
    const int revision = header->branchRevision();
    EXPECT_FALSE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
    EXPECT_EQ(alerts.last(), QStringLiteral("warning:finish_invoice_before_branch_change"));
    // A refusal raises the revision too, although the branch stays "3". The picker test of the
    // sales screen relies on the old branch being shown again after a refusal.
    EXPECT_EQ(header->branchRevision(), revision + 1);
    // Emptied first, so that the next refusal can come from the shift alone.
    clearCart();

    ShiftDrawerState signedIn = stateWith(DrawerStatus::closed);
    // Set after stateWith(), which signs the shift out. The drawer is closed here, so attendance
    // by itself blocks the change.
    signedIn.attendanceStatus = AttendanceStatus::signedIn;
    drawer->state.set(signedIn);
    EXPECT_FALSE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
    EXPECT_EQ(alerts.last(), QStringLiteral("warning:finish_shift_before_branch_change"));
    EXPECT_EQ(header->businessLocationId(), QStringLiteral("3"));
    EXPECT_EQ(storedBranch(), QString());
}

// A change that fails after the preference was written must not leave the new branch behind:
// the sale engine would stamp sales with a branch whose register was never checked.
TEST_F(HeaderTest, BranchChangeThatFailsPartWayRestoresThePreviousBranchAndPublishesAgain)
{
    // Stored before the change so that there is a previous value to put back.
    test::runTask(preferences->write(PreferenceKeys::userBusinessLocation, "3"));
    openHeader();
    ASSERT_EQ(drawer->boundKey(), QStringLiteral("7:42:3"));
    catalogueFails = true;
    // Drops what openHeader() published; the count below then belongs to this change alone.
    published.clear();
    EXPECT_FALSE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
    test::drainEvents();
    EXPECT_EQ(alerts.last(), QStringLiteral("error:branch_change_not_saved"));
    EXPECT_EQ(storedBranch(), QStringLiteral("3"));
    EXPECT_EQ(header->businessLocationId(), QStringLiteral("3"));
    EXPECT_EQ(header->currentBusinessLocationId(), QStringLiteral("3"));
    EXPECT_EQ(drawer->boundKey(), QStringLiteral("7:42:3"));
    // Published for the new branch, then again for the restored one.
    EXPECT_GE(published.size(), 2u);
    // The next change may run.
    catalogueFails = false;
    EXPECT_TRUE(test::runTask(header->selectBusinessLocation(QStringLiteral("4"))));
}

// The open invoice keeps checkout while the register's state cannot be told for a moment; a
// register known closed refuses every cart, however old, so that no sale is stored on no
// register.
TEST_F(HeaderTest, CheckoutStaysAvailableForTheOpenInvoiceOnlyWhileTheRegisterIsNotKnownClosed)
{
    // Both states in the table carry a check time from stateWith(), so the drawer status is what
    // separates them.
    const ShiftDrawerState closedChecked = stateWith(DrawerStatus::closed);
    struct Case {
        const char *name;
        ShiftDrawerState then;
        bool grace;
    };
    const Case cases[] = {
        {"the register's state unknown for a moment", stateWith(DrawerStatus::unavailable), true},
        {"the register closed (by another till, or a close replayed after a sign-in)", closedChecked, false},
    };
    openHeader();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one header, so each starts by opening the register again; grace needs
        // an earlier publication of true.
        drawer->state.set(stateWith(DrawerStatus::open));
        test::drainEvents();
        ASSERT_TRUE(header->checkoutAvailable());
        addCartLine();
        // Cleared after the line is added, so the list holds just what the next state causes:
        // {true} when grace begins, {false} when the register is known closed. Closing during
        // grace then extends {true} to {true, false}.
        published.clear();
        drawer->state.set(c.then);
        test::drainEvents();
        EXPECT_EQ(header->checkoutAvailable(), c.grace);
        EXPECT_EQ(header->checkoutGrace(), c.grace);
        EXPECT_EQ(published, std::vector<bool>{c.grace});
        if (c.grace) {
            // A grace in force ends once the register is known closed, the cart still there.
            drawer->state.set(closedChecked);
            test::drainEvents();
            EXPECT_FALSE(header->checkoutAvailable());
            EXPECT_FALSE(header->checkoutGrace());
            EXPECT_EQ(published, (std::vector<bool>{true, false}));
        }

        // The sale ends: the register's real answer is published.
        clearCart();
        test::drainEvents();
        EXPECT_FALSE(header->checkoutAvailable());
        EXPECT_FALSE(header->checkoutGrace());
    }
}

// The line is in the cart before the header exists, and still no grace is given: grace prolongs an
// availability already published, and here the first value published is false.
TEST_F(HeaderTest, NoGraceWithoutAnEarlierAvailablePublication)
{
    // The register was found closed at the last check, before this start.
    ShiftDrawerState stored = ShiftDrawerState::initial({QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("3")});
    stored.registerCheckedAt = QDateTime::currentDateTime();
    PosBoxManager::shiftDrawerBox().putValue(stored.identity.storageKey(), nlohmann::json(stored.toMap()));
    addCartLine();
    openHeader();
    EXPECT_FALSE(header->checkoutAvailable());
    EXPECT_FALSE(header->checkoutGrace());
    ASSERT_FALSE(published.empty());
    EXPECT_FALSE(published.front());
}

TEST_F(HeaderTest, WithoutADrawerStateNothingIsPublishedAndTheRecheckAnswersTheLastValue)
{
    // SetUp() stored a user; without one there is no identity to bind the drawer to, and so no
    // state to publish.
    PosBoxManager::userBox().clear();
    openHeader();
    EXPECT_FALSE(drawer->state().has_value());
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(test::runTask(header->recheckRegisterBeforePrompt(std::chrono::milliseconds(50))));
    test::drainEvents();
    EXPECT_TRUE(published.empty());
}

TEST_F(HeaderTest, RecheckWithASilentServerReturnsAfterItsLimit)
{
    openHeader();
    server.setOffline(true);
    // The wide bound of 3 seconds against a limit of 100 ms leaves room for a slow machine.
    const auto started = std::chrono::steady_clock::now();
    const bool available = test::runTask(header->recheckRegisterBeforePrompt(std::chrono::milliseconds(100)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(available, header->checkoutAvailable());
}

TEST_F(HeaderTest, LogOutIsRefusedWhileTheShiftOrAnInvoiceBlocksIt)
{
    openHeader();
    // The cart is empty here, so this refusal comes from the shift; the next one has a signed-out
    // shift and comes from the cart.
    ShiftDrawerState signedIn = stateWith(DrawerStatus::open);
    signedIn.attendanceStatus = AttendanceStatus::signedIn;
    drawer->state.set(signedIn);
    EXPECT_FALSE(test::runTask(header->logout()));
    EXPECT_EQ(alerts.last(), QStringLiteral("warning:finish_shift_before_logout"));

    drawer->state.set(stateWith(DrawerStatus::closed));
    addCartLine();
    EXPECT_FALSE(test::runTask(header->logout()));
    EXPECT_EQ(alerts.last(), QStringLiteral("warning:finish_invoice_before_session_end"));

    clearCart();
    EXPECT_TRUE(test::runTask(header->logout()));
    test::drainEvents();
    // Exactly one, which also shows that the two refusals posted no sign-out.
    EXPECT_EQ(logOuts, 1);
}

TEST_F(HeaderTest, FullScreenToggledTwiceEndsMaximisedAndNotOnTop)
{
    openHeader();
    test::runTask(header->toggleFullScreenMode());
    EXPECT_TRUE(header->fullScreen());
    EXPECT_TRUE(windowModes->fullScreen && windowModes->onTop);
    test::runTask(header->toggleFullScreenMode());
    EXPECT_FALSE(header->fullScreen());
    // The order counts as well: on top before full screen on the way in, full screen left before
    // on top is dropped on the way out, and maximising last.
    EXPECT_EQ(windowModes->calls, (QStringList{"onTop", "fullScreen", "leaveFullScreen", "notOnTop", "maximize"}));
}

TEST_F(HeaderTest, ClockInOpensTheOpeningCashDialogWhileTheDrawerIsClosed)
{
    openHeader();
    // clockIn() picks its dialog by the drawer's status. The dialogs here merely record their
    // names, so the status is moved by hand between the calls.
    drawer->state.set(stateWith(DrawerStatus::closed));
    test::runTask(header->clockIn());
    drawer->state.set(stateWith(DrawerStatus::open));
    test::runTask(header->clockIn());
    EXPECT_EQ(dialogs, (QStringList{"openRegister", "register"}));
}

TEST_F(HeaderTest, ShortcutBindingsAreParsedAgainOnlyWhenTheBusinessTextsChange)
{
    openHeader();
    const auto *first = &header->shortcutBindings();
    ASSERT_EQ(first->size(), 6u);
    // Copied by value, because the refresh below may replace the list that the pointer refers to.
    const auto copy = *first;
    EXPECT_EQ(header->shortcutBindings(), copy);

    storeBusiness(QStringLiteral(R"({"pos":{"draft":"F2"}})"));
    test::runTask(header->refreshSession());
    // One binding, not six with one altered: the business's own texts replace the default set.
    ASSERT_EQ(header->shortcutBindings().size(), 1u);
    EXPECT_EQ(header->shortcutBindings().front().label(), QStringLiteral("F2"));
}

TEST_F(HeaderTest, KnownRegistersComeFromTheCashRegisterBox)
{
    auto record = std::make_shared<CashRegisterModel>();
    record->id = 15;
    record->status = QStringLiteral("open");
    record->locationId = QStringLiteral("3");
    record->userId = QStringLiteral("42");
    record->createdAt = QStringLiteral("2026-01-05 08:00:00");
    PosBoxManager::cashRegisterBox().put(BoxKey(15), record);
    openHeader();
    const auto known = header->knownRegisters();
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known.front().id, QStringLiteral("15"));
    // The record above was given no business id, and the header leaves it empty rather than
    // filling in its own.
    EXPECT_EQ(known.front().businessId, QString());
    EXPECT_TRUE(known.front().isOpen());
    EXPECT_TRUE(known.front().createdAt.has_value());
}

} // namespace
} // namespace quillomar::header_test
