/*
 * Carries out a cashier's later steps on a running till through its widgets: returning goods,
 * booking an expense, closing the register, printing a receipt and logging out. A step first
 * clears leftover receipt offers, clicks its way through dialogs found by object name, then waits
 * until the box, the drawer controller, the printer record or the route shows the outcome. Results
 * go back through reference parameters, because the fatal assertions used here need functions
 * returning void. Steps that store a record note the box's keys beforehand and look for a new one
 * afterwards. Two helpers at the end read a receipt's PDF with command-line tools.
 */
#include "support/till_day_close.h"

#include "features/expenses/data/model/expense_request.h"
#include "features/form_fields/dropdown_form.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "localization/localization_service.h"
#include "packages/event_handler/service/warning_manager.h"
#include "navigation/app_pages.h"
#include "navigation/navigator.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"
#include "utils/money.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillomar::test {
namespace {

// A named button of a dialog once it is shown and enabled; null after the limit.
QAbstractButton *readyButton(QWidget *dialog, const QString &name, int limitMs = TillDay::kPatienceMs)
{
    // The dialog may be deleted while events are processed, so the search goes through a guard and
    // simply finds nothing then.
    const QPointer<QWidget> guard(dialog);
    QPointer<QAbstractButton> button;
    // Looks the button up again on each poll, so one that is created late or replaced while the
    // dialog refreshes is still found.
    const auto ready = [&] {
        button = guard ? guard->findChild<QAbstractButton *>(name) : nullptr;
        return button && button->isVisible() && button->isEnabled();
    };
    spinUntil(ready, limitMs);
    // Asked once more after the wait, so the pointer handed out belongs to a button that is ready
    // now and not to the last poll's answer.
    return ready() ? button.data() : nullptr;
}

// A dialog counts as gone when it is hidden or deleted. Callers make the QPointer before the click
// that closes the dialog, since one made afterwards from a raw pointer could not notice the
// deletion.
bool gone(QPointer<QDialog> dialog, int limitMs = TillDay::kPatienceMs)
{
    return spinUntil([&] { return !dialog || !dialog->isVisible(); }, limitMs);
}

// The header's action: its own button when the header is wide enough to show it, else the entry
// of the header's menu.
void headerAction(TillDay &day, const QString &button, const QString &menuEntry)
{
    // Being found is not enough: the button can exist while a narrow header hides it, and then the
    // menu is the way in.
    if (auto *inlineButton = day.control<QAbstractButton>(button); inlineButton && inlineButton->isVisible()) {
        QTest::mouseClick(inlineButton, Qt::LeftButton);
        return;
    }
    // A failed assertion here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    auto *overflow = day.control<QToolButton>(QStringLiteral("pos-header-overflow"));
    ASSERT_NE(overflow, nullptr) << day.shown();
    QTest::mouseClick(overflow, Qt::LeftButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        menu = day.control<QMenu>(QStringLiteral("pos-header-menu"));
        return menu && menu->isVisible();
    })) << day.shown();
    auto *entry = menu->findChild<QAction *>(QStringLiteral("pos-header-menu-") + menuEntry);
    ASSERT_NE(entry, nullptr) << menuEntry.toStdString();
    // A menu entry is a QAction and not a widget, so the click goes to the menu itself, at the
    // centre of the rectangle the entry occupies.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

// The recent transactions of the checkout panel, open and searched for the invoice (the list
// shows ten sales a page, and a long day has more).
QDialog *openRecent(TillDay &day, const QString &invoiceNo)
{
    // Returns a pointer, so it cannot use fatal assertions: a missing control is recorded with
    // EXPECT and the caller asserts on the null.
    auto *open = day.control<QPushButton>(QStringLiteral("recent-transaction-button"));
    EXPECT_NE(open, nullptr) << day.shown();
    if (!open)
        return nullptr;
    QTest::mouseClick(open, Qt::LeftButton);
    QDialog *recent = TillDay::shownDialog(QStringLiteral("recent-transactions-dialog"));
    EXPECT_NE(recent, nullptr) << day.shown();
    auto *search = recent ? recent->findChild<QLineEdit *>(QStringLiteral("recent-transaction-search")) : nullptr;
    EXPECT_NE(search, nullptr);
    // Without a search field the failure is already recorded, and the dialog is still returned if
    // it was shown.
    if (!search)
        return recent;
    search->setFocus();
    QTest::keyClicks(search, invoiceNo);
    // Returns without waiting for the search to finish. Callers wait by asking readyButton for a
    // button whose name ends in the invoice number.
    QTest::keyClick(search, Qt::Key_Return);
    return recent;
}

// Does nothing when the dialog is already hidden, so a step can call it whether or not the list
// closed by itself.
void closeRecent(TillDay &day, QDialog *recent)
{
    QPointer<QDialog> guard(recent);
    if (!guard || !guard->isVisible())
        return;
    auto *close = recent->findChild<QAbstractButton *>(QStringLiteral("recent-transactions-close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(gone(guard)) << day.shown();
}

// The first key of the box that is not in the earlier list, or nothing while no record has been
// added. Were several added, the box's own key order decides, so callers take the earlier list
// just before the single action they watch.
std::optional<BoxKey> newKey(Box &box, const std::vector<BoxKey> &before)
{
    for (const auto &key : box.keys())
        if (std::find(before.begin(), before.end(), key) == before.end())
            return key;
    return std::nullopt;
}

} // namespace

// Dismisses the visible receipt offers one after another and returns at once when none shows. It
// does not wait for an offer still to come, so a caller that expects one waits for it first, as
// returnUnits does.
void skipReceiptOffers(TillDay &day)
{
    // The bound turns an offer that keeps coming back into a failure instead of an endless loop.
    for (int offers = 0; offers < 50; ++offers) {
        QDialog *offer = nullptr;
        QString skip;
        // The widgets are listed afresh in each pass, because closing one offer may delete widgets
        // or bring up the next dialog.
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            // The dialog and the name of its skip button are set together, so they still match
            // when both kinds of offer are visible; the one listed last is dismissed first.
            if (dialog->objectName() == QLatin1String("print-receipt-prompt"))
                offer = dialog, skip = QStringLiteral("print-receipt-skip");
            else if (dialog->objectName() == QLatin1String("print-return-prompt"))
                offer = dialog, skip = QStringLiteral("print-return-skip");
        }
        if (!offer)
            return;
        QPointer<QDialog> guard(offer);
        QAbstractButton *button = readyButton(offer, skip);
        ASSERT_NE(button, nullptr) << day.shown();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(gone(guard)) << day.shown();
    }
    FAIL() << "the receipt offers do not go: " << day.shown();
}

// Writes cents as decimal text with two places. For example -1205 gives "-12.05": 1205 / 100 is
// 12, and the remainder 5 is padded to "05".
QString amountText(qint64 cents)
{
    // The sign is taken before the division, which would lose it for small amounts: -5 / 100 is 0,
    // yet the text must be "-0.05".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    cents = std::llabs(cents);
    return sign + QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

void returnOneUnit(TillDay &day, const QString &invoiceNo, int line, DayReturn &stored)
{
    returnUnits(day, invoiceNo, line, 1, stored);
}

// Returns `units` pieces of one line of a stored sale and fills `stored` with what the dialog
// showed and what the box then holds. It compares the dialog's total with the stored refund, which
// works because only this one line is chosen.
void returnUnits(TillDay &day, const QString &invoiceNo, int line, int units, DayReturn &stored)
{
    // A return prompt left over from an earlier step would otherwise satisfy the wait for this
    // return's own prompt further down.
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    Box &sales = PosBoxManager::sellsBox();
    // Taken before the dialogs are opened, so that the return stored on confirming stands out as
    // the new key.
    const auto keys = sales.keys();
    const std::vector<BoxKey> before(keys.begin(), keys.end());
    QDialog *recent = openRecent(day, invoiceNo);
    ASSERT_NE(recent, nullptr);
    QAbstractButton *start = readyButton(recent, QStringLiteral("recent-return-") + invoiceNo);
    ASSERT_NE(start, nullptr) << "no return offered for " << invoiceNo.toStdString() << ": " << day.shown();
    QTest::mouseClick(start, Qt::LeftButton);

    QDialog *lines = TillDay::shownDialog(QStringLiteral("return-lines-dialog"));
    ASSERT_NE(lines, nullptr) << day.shown();
    QPointer<QDialog> linesGuard(lines);
    QAbstractButton *more = readyButton(lines, QStringLiteral("return-line-add-") + QString::number(line));
    ASSERT_NE(more, nullptr) << day.shown();
    // The add button is clicked once for each unit, and the quantity label then has to show the
    // same number, which reveals a click that was not taken.
    for (int i = 0; i < units; ++i)
        QTest::mouseClick(more, Qt::LeftButton);
    auto *quantity = lines->findChild<QLabel *>(QStringLiteral("return-line-qty-") + QString::number(line));
    ASSERT_NE(quantity, nullptr);
    EXPECT_EQ(quantity->text(), QString::number(units));
    // The line shows what it gives back, and with a single line chosen that is the refund.
    auto *lineRefund = lines->findChild<QLabel *>(QStringLiteral("return-line-refund-") + QString::number(line));
    ASSERT_NE(lineRefund, nullptr);
    stored.lineRefundShown = lineRefund->text();
    auto *total = lines->findChild<QLabel *>(QStringLiteral("return-total"));
    ASSERT_NE(total, nullptr);
    // Keeps the text before the first space, so a total shown as "12.50 USD" is read as "12.50".
    // It is read now because the dialog is gone after confirming.
    const QString shownRefund = total->text().section(QLatin1Char(' '), 0, 0);
    QAbstractButton *confirm = readyButton(lines, QStringLiteral("return-confirm"));
    ASSERT_NE(confirm, nullptr) << day.shown();
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(gone(linesGuard)) << day.shown();

    std::optional<BoxKey> key;
    // The dialog can close before the record is in the box, so the key is polled for; the
    // assignment inside the condition keeps the key that ended the wait.
    ASSERT_TRUE(spinUntil([&] { return (key = newKey(sales, before)).has_value(); }, TillDay::kPatienceMs)) << day.shown();
    // The box also holds sales, so the typed read doubles as the check that the new record is a
    // return.
    const auto held = sales.get<SellReturnRequest>(*key);
    ASSERT_NE(held, nullptr) << key->toDisplayString().toStdString() << " is not a return";
    ASSERT_TRUE(held->finalTotal);
    stored.key = key->toDisplayString();
    // Converted to the currency's smallest unit, as the shown refund is below, so the two compare
    // as whole numbers even when their texts have different numbers of decimals.
    stored.refundCents = textUnits(held->finalTotal->value().text(Money::kPlaces), day.places);
    // The cashier declines the refund receipt the till offers.
    ASSERT_TRUE(TillDay::shownDialog(QStringLiteral("print-return-prompt")) != nullptr) << day.shown();
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    EXPECT_EQ(stored.refundCents, textUnits(shownRefund, day.places)) << "the refund the dialog showed is the one stored";
    ASSERT_NO_FATAL_FAILURE(closeRecent(day, recent));
}

// Books an expense of `amount`, paid in full, and hands back the stored record's id, by which
// storedExpense finds it again.
void recordExpense(TillDay &day, const QString &amount, std::int64_t &expenseId)
{
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    Box &expenses = PosBoxManager::expensesBox();
    // Noted before the form opens, so that the saved expense can be told from earlier ones.
    const auto keys = expenses.keys();
    const std::vector<BoxKey> before(keys.begin(), keys.end());
    ASSERT_NO_FATAL_FAILURE(headerAction(day, QStringLiteral("pos-header-expense"), QStringLiteral("expense")));
    QDialog *dialog = TillDay::shownDialog(QStringLiteral("add_expense_dialog"));
    ASSERT_NE(dialog, nullptr) << day.shown();
    QPointer<QDialog> guard(dialog);

    // The lists offer their entries once the form has loaded them. The cashier books the
    // expense on the till's own branch (as the header names it) and picks the first category and
    // the first person, stepping through each list with the arrow key.
    QString branch;
    // The header shows the branch either as a list to pick from or as read-only text, so both are
    // tried.
    if (auto *picker = day.control<QComboBox>(QStringLiteral("pos-branch-picker")))
        branch = picker->currentText();
    else if (auto *readOnly = day.control<QLineEdit>(QStringLiteral("pos-branch-readonly")))
        branch = readOnly->text();
    // An empty name would make the search in the branch list below meaningless, so the step stops
    // here.
    ASSERT_FALSE(branch.isEmpty()) << day.shown();
    for (const char *name : {"expense_location-field", "expense_category-field", "expense_for-field"}) {
        auto *field = dialog->findChild<DropdownForm *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr) << name;
        QComboBox *combo = field->comboBox();
        ASSERT_TRUE(spinUntil([&] { return combo->count() > 0; })) << name << ": " << day.shown();
        const bool isBranch = QLatin1String(name) == QLatin1String("expense_location-field");
        // The branch is looked up by its text, with -1 when it is not listed. The other two lists
        // keep an entry already chosen; with none chosen, the current index -1 becomes 0, the
        // first entry.
        const int wanted = isBranch ? combo->findText(branch.trimmed()) : std::max(0, combo->currentIndex());
        ASSERT_GE(wanted, 0) << "the branch " << branch.toStdString() << " is not offered";
        combo->setFocus();
        // Going from no choice (-1) to entry 2 takes three presses of Down. The step limit ends
        // the loop when the key does not move the list, and the assertion after it then reports
        // the field.
        for (int step = 0; combo->currentIndex() != wanted && step <= combo->count(); ++step)
            QTest::keyClick(combo, combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), wanted) << name;
    }
    // The same amount goes into the total and the payment, so nothing of the expense is left
    // owing.
    for (const char *name : {"expense_total_amount", "expense_payment_amount"}) {
        auto *input = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(input, nullptr) << name;
        input->setFocus();
        // Selected first so that typing replaces a value the field already holds instead of adding
        // to it.
        input->selectAll();
        QTest::keyClicks(input, amount);
        // Catches a field that rejects or reformats typed characters before a different amount is
        // saved.
        EXPECT_EQ(input->text(), amount) << name;
    }
    QAbstractButton *save = readyButton(dialog, QStringLiteral("expense_save"));
    ASSERT_NE(save, nullptr) << day.shown();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(gone(guard)) << day.shown();

    std::optional<BoxKey> key;
    ASSERT_TRUE(spinUntil([&] { return (key = newKey(expenses, before)).has_value(); }, TillDay::kPatienceMs)) << day.shown();
    const auto held = expenses.get<ExpenseRequest>(*key);
    ASSERT_NE(held, nullptr);
    // The stored amount counts ten-thousandths: "12.50" is 1250 cents, and times 100 that is
    // 125000. The amount passed in is therefore read as having two decimals.
    EXPECT_EQ(held->finalTotal, Money(Money::Rep(textCents(amount)) * 100));
    expenseId = held->id;
}

namespace {

// The header's register chip → the register's panel; null when it does not show.
QDialog *openRegisterPanel(TillDay &day)
{
    // Records failures with EXPECT because it returns a pointer; callers assert that the panel is
    // not null.
    auto *chip = day.control<QPushButton>(QStringLiteral("pos-register-chip"));
    EXPECT_NE(chip, nullptr) << day.shown();
    if (!chip)
        return nullptr;
    QTest::mouseClick(chip, Qt::LeftButton);
    QDialog *panel = TillDay::shownDialog(QStringLiteral("shift-drawer-dialog"));
    EXPECT_NE(panel, nullptr) << day.shown();
    return panel;
}

// The panel's "drawer-close" → the closing dialog, its summary rows read, the counted cash (empty:
// what it offers) and the note typed, confirmed; waits until the dialog is gone.
void confirmClosing(TillDay &day, QDialog *panel, const QString &countedCash, const QString &note, DayClosing &closing)
{
    QAbstractButton *close = readyButton(panel, QStringLiteral("drawer-close"));
    ASSERT_NE(close, nullptr) << day.shown();
    QTest::mouseClick(close, Qt::LeftButton);
    QDialog *dialog = TillDay::shownDialog(QStringLiteral("close-register-dialog"));
    ASSERT_NE(dialog, nullptr) << day.shown();
    // Made before the confirming click, which may delete the dialog.
    QPointer<QDialog> dialogGuard(dialog);

    // The rows are collected by object name, not by position, so a test can look one up whatever
    // the order in the dialog. They have to be read before confirming closes it.
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->objectName().startsWith(QLatin1String("register-")))
            closing.summaryRows[label->objectName()] = label->text();
    auto *counted = dialog->findChild<QLineEdit *>(QStringLiteral("counted-cash-field"));
    ASSERT_NE(counted, nullptr);
    // Read before anything is typed, so the offered amount is kept even when the cashier enters
    // another.
    closing.offeredCountedCash = counted->text();
    if (!countedCash.isEmpty()) {
        counted->setFocus();
        counted->selectAll();
        QTest::keyClicks(counted, countedCash);
    }
    // Read back from the field, so it holds the offered amount when no count was given and
    // otherwise what the field made of the typing.
    closing.countedCash = counted->text();
    if (!note.isEmpty()) {
        // Found by type alone, without a name, so this relies on the note being the first
        // multi-line text field in the dialog.
        auto *noteField = dialog->findChild<QPlainTextEdit *>();
        ASSERT_NE(noteField, nullptr);
        noteField->setFocus();
        QTest::keyClicks(noteField, note);
    }
    QAbstractButton *confirm = readyButton(dialog, QStringLiteral("confirm-close-drawer"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(gone(dialogGuard)) << day.shown();
}

// Shuts the register's panel when it still shows.
void shutRegisterPanel(TillDay &day, QPointer<QDialog> panel)
{
    // The panel may have closed along with the closing dialog, which is a normal end.
    if (!panel || !panel->isVisible())
        return;
    QAbstractButton *shut = readyButton(panel, QStringLiteral("shift-drawer-close"));
    ASSERT_NE(shut, nullptr);
    QTest::mouseClick(shut, Qt::LeftButton);
    ASSERT_TRUE(gone(panel)) << day.shown();
}

} // namespace

// Closes an open register and waits for the controller to report it closed, leaving the summary
// rows and the counted cash in `closing`. It needs a register that is open and a back-end that can
// deliver the summary.
void closeRegister(TillDay &day, const QString &countedCash, const QString &note, DayClosing &closing)
{
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    auto &drawer = *TillDay::registry().find<ShiftDrawerController>();
    // Gives no value while the controller has no state yet, so comparing with a status is simply
    // false then.
    const auto status = [&] {
        const auto &state = drawer.state.value();
        return state ? std::optional<DrawerStatus>(state->drawerStatus) : std::nullopt;
    };
    ASSERT_EQ(status(), DrawerStatus::open) << day.shown();
    // The panel loads the register's summary from the back-end when it opens (an earlier one
    // stays shown meanwhile); the cashier waits for the fresh figures, which the closing dialog
    // starts from.
    bool loading = drawer.summaryLoading();
    bool loaded = false;
    // Subscribed before the panel opens, or a quick load could start and finish unseen. Only an
    // end that follows a start counts: false, true, false sets `loaded`, while a lone false does
    // not.
    const auto watch = drawer.summaryLoading.subscribe([&](const bool &now) {
        if (now)
            loading = true;
        else if (loading)
            loaded = true;
    });
    QPointer<QDialog> panel = openRegisterPanel(day);
    ASSERT_NE(panel, nullptr);
    // Both parts are needed: a load may end without a summary, and a summary from earlier may be
    // there before the load has ended.
    ASSERT_TRUE(spinUntil([&] { return loaded && drawer.summary().has_value(); }, TillDay::kPatienceMs))
        << "no summary: " << day.shown();
    ASSERT_NO_FATAL_FAILURE(confirmClosing(day, panel, countedCash, note, closing));
    // The dialog going away only shows that the cashier confirmed, so the controller's own status
    // is awaited as well.
    ASSERT_TRUE(spinUntil([&] { return status() == DrawerStatus::closed; }, TillDay::kPatienceMs))
        << "the register stays " << int(status().value_or(DrawerStatus::unavailable)) << ": " << day.shown();
    ASSERT_NO_FATAL_FAILURE(shutRegisterPanel(day, panel));
}

// The closing of a register whose session has ended: the count is accepted and kept as pending
// until the cashier signs in again. It expects an open register and leaves it in pendingClose.
void closeRegisterAwaitingSignIn(TillDay &day, const QString &countedCash)
{
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    auto &drawer = *TillDay::registry().find<ShiftDrawerController>();
    ASSERT_TRUE(drawer.state() && drawer.state()->drawerStatus == DrawerStatus::open) << day.shown();
    QPointer<QDialog> panel = openRegisterPanel(day);
    ASSERT_NE(panel, nullptr);
    // The details cannot load: the panel says why, not that a connection is missing.
    QPointer<QLabel> why;
    // The label is looked up on each poll, since the panel may show it only after its attempt to
    // load has failed.
    ASSERT_TRUE(spinUntil(
        [&] {
            why = panel ? panel->findChild<QLabel *>(QStringLiteral("register-details-unavailable")) : nullptr;
            return why && why->isVisible();
        },
        TillDay::kPatienceMs))
        << day.shown();
    // Compared through the translation, so the check holds in whichever language the till runs.
    EXPECT_EQ(why->text(), translate(QStringLiteral("register_details_session_ended")));
    EXPECT_NE(readyButton(panel, QStringLiteral("register-details-sign-in-again")), nullptr) << day.shown();

    // Filled by confirmClosing as usual but not handed back, since this step is about the pending
    // state and not the figures.
    DayClosing closing;
    ASSERT_NO_FATAL_FAILURE(confirmClosing(day, panel, countedCash, QString(), closing));
    ASSERT_TRUE(spinUntil(
        [&] {
            // The status alone would also fit a closing that is pending for another reason, so the
            // error is checked with it.
            const auto &state = drawer.state();
            return state && state->drawerStatus == DrawerStatus::pendingClose
                && state->lastError == QLatin1String(kWaitsForSignIn);
        },
        TillDay::kPatienceMs))
        << day.shown();
    // Kept, and the panel says the closing waits for the sign-in it offers.
    EXPECT_NE(readyButton(panel, QStringLiteral("register-sign-in-again")), nullptr) << day.shown();
    // Offered once: the details, which cannot load either, leave the sign-in to the closing.
    const auto offers = [&] {
        int shown = 0;
        // The suffix matches the details' button and the closing's button alike, so two visible
        // offers would be counted as 2.
        for (const QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            shown += button->objectName().endsWith(QLatin1String("sign-in-again")) && button->isVisible() ? 1 : 0;
        return shown;
    };
    // Polled because the details' button may still be visible for a moment after the closing's
    // button appears.
    EXPECT_TRUE(spinUntil([&] { return offers() == 1; }, TillDay::kPatienceMs)) << offers() << " offers: " << day.shown();
    ASSERT_NO_FATAL_FAILURE(shutRegisterPanel(day, panel));
}

// Prints a stored sale from the recent transactions and hands back the PDF bytes that the fake
// printer received as a preview.
void printSaleReceipt(TillDay &day, const QString &invoiceNo, QByteArray &pdf)
{
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    // Only calls recorded after this point count. With 3 calls so far the search below starts at
    // the fourth, so an earlier receipt's preview cannot end the wait.
    const std::size_t calls = day.printers->calls.size();
    QDialog *recent = openRecent(day, invoiceNo);
    ASSERT_NE(recent, nullptr);
    QAbstractButton *print = readyButton(recent, QStringLiteral("recent-print-") + invoiceNo);
    ASSERT_NE(print, nullptr) << invoiceNo.toStdString() << ": " << day.shown();
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto &all = day.printers->calls;
            return std::any_of(all.begin() + std::ptrdiff_t(calls), all.end(),
                               [](const QString &call) { return call.startsWith(QLatin1String("preview ")); });
        },
        TillDay::kPatienceMs))
        << "no preview for " << invoiceNo.toStdString() << ": " << day.shown();
    pdf = day.printers->previewBytes;
    // A PDF begins with these characters, so an empty or different document fails here and not
    // later in a reading tool.
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    ASSERT_NO_FATAL_FAILURE(closeRecent(day, recent));
}

// Logs out through the header and the confirmation dialog, and ends when the router has reached
// the sign-in screen.
void logOut(TillDay &day)
{
    ASSERT_NO_FATAL_FAILURE(skipReceiptOffers(day));
    ASSERT_NO_FATAL_FAILURE(headerAction(day, QStringLiteral("pos-header-logout"), QStringLiteral("logout")));
    QDialog *confirm = TillDay::shownDialog(WarningManager::dialogName(QStringLiteral("log_out")));
    ASSERT_NE(confirm, nullptr) << day.shown();
    QAbstractButton *yes = readyButton(confirm, WarningManager::kConfirmButton);
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    // Log-out leaves for the sign-in screen.
    ASSERT_TRUE(day.reaches(AppPages::login)) << day.shown();
}

// The text of the PDF, or no value when pdftotext is not installed, so that a caller can tell a
// missing tool from a receipt without text.
std::optional<QString> pdfText(const QByteArray &pdf, const QString &folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    // Numbers the files across calls, so several receipts written to the same folder do not
    // overwrite one another.
    static int counter = 0;
    const QString path = folder + QStringLiteral("/receipt-%1.pdf").arg(++counter);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closed before the tool starts, so that all buffered bytes are in the file it reads.
    file.close();
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    // Compatibility normalisation turns presentation forms back into ordinary letters, for example
    // the single ligature character for "fi" into "f" and "i", so tests can search for plain
    // words.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Renders the first page to an image and reads its bar codes. Gives no value unless both tools are
// installed.
std::optional<ScannedReceipt> scanReceipt(const QByteArray &pdf, const QString &folder)
{
    const QString render = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString scan = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (render.isEmpty() || scan.isEmpty())
        return std::nullopt;
    static int counter = 0;
    const QString base = folder + QStringLiteral("/scanned-%1").arg(++counter);
    QFile file(base + QStringLiteral(".pdf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess process;
    // At 300 dots per inch a page 3 inches wide becomes 900 pixels wide. With -singlefile the tool
    // adds only ".png" to the base name, which is the path read next.
    process.start(render, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                           QStringLiteral("-f"), QStringLiteral("1"), base + QStringLiteral(".pdf"), base});
    EXPECT_TRUE(process.waitForFinished(30000));
    ScannedReceipt scanned;
    // An image that could not be loaded has width 0, so a failed rendering shows in the result.
    scanned.widthPixels = QImage(base + QStringLiteral(".png")).width();
    process.start(scan, {QStringLiteral("-q"), base + QStringLiteral(".png")});
    EXPECT_TRUE(process.waitForFinished(30000));
    scanned.codes = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted so that comparisons do not depend on the order in which the scanner found the codes.
    scanned.codes.sort();
    return scanned;
}

// Searches the box record by record for the id, since the keys are not built from it here; null
// when no expense has it.
std::shared_ptr<const ExpenseRequest> storedExpense(std::int64_t id)
{
    Box &box = PosBoxManager::expensesBox();
    for (const auto &key : box.keys())
        if (const auto expense = box.get<ExpenseRequest>(key); expense && expense->id == id)
            return expense;
    return nullptr;
}

} // namespace quillomar::test
