/*
 * Sells, parks and reopens sales by pressing the controls of the sales screen, then checks the
 * result in the device's box of sales. Steps that store a sale share one path: take a salesShot,
 * press the button, and let awaitStoredSale find the invoice number whose status is new compared
 * with that shot. The shot must therefore come before the press. Steps that reopen a sale need an
 * empty cart, because a filled one is part of their sign of success. Functions that return a value
 * record failures with EXPECT and return an empty result, as gtest's fatal assertions work only in
 * void functions.
 */
#include "support/till_day_sales.h"
#include "support/money_literal.h"

#include "features/home/home_left_view/home_left_controller_impl.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"
#include "utils/money.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace quillomar::test {

namespace {

// Null when no such controller exists yet or another implementation is registered, so the waits
// below test the pointer on each poll.
HomeLeftControllerImpl *invoicePanel()
{
    return dynamic_cast<HomeLeftControllerImpl *>(TillDay::registry().existing<HomeLeftController>());
}

// A payment line's amount in the currency's smallest unit.
qint64 unitsOf(Money amount, int places) { return textUnits(amount.text(Money::kPlaces), places); }

// Presses a button of the checkout panel once it can be pressed.
bool press(TillDay &day, const QString &name)
{
    // Searched again on each poll, since the panel may replace or enable the button meanwhile. A
    // button that never becomes ready is not clicked; the false result lets the caller stop
    // instead of waiting for a sale that cannot come.
    QWidget *button = nullptr;
    const bool ready = spinUntil([&] {
        button = day.control(name);
        return button && button->isVisible() && button->isEnabled();
    });
    EXPECT_TRUE(ready) << name.toStdString() << " " << day.shown();
    if (!ready)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The amount fields of the multiple-payment dialog's lines, in the lines' order (each line's
// editor is made in that order).
QList<QLineEdit *> amountFields(QDialog *dialog)
{
    QList<QLineEdit *> fields;
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        if (field->objectName().startsWith(QLatin1String("payment-amount-")))
            fields << field;
    return fields;
}

// Selecting the whole text first makes the typed amount replace the one the dialog put there,
// rather than being added to it.
void typeAmount(QLineEdit *field, qint64 amount, int places)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, unitsText(amount, places));
}

} // namespace

// Keyed by invoice number, not by box key, with the status as the value. Sales without a number
// share the empty key, and a missing status reads as empty text.
SalesShot salesShot()
{
    SalesShot shot;
    const auto &box = PosBoxManager::sellsBox();
    for (const auto &key : box.keys())
        if (const auto sale = box.get<SellsRequest>(key))
            shot[sale->invoiceNo.value_or(QString())] = sale->status.value_or(QString());
    return shot;
}

// Only a change into `status` counts: a number absent from `before`, or one that had another
// status there. A draft that is now "final" is found, while a sale that was already "final" is
// passed over. Returns an empty string when the limit runs out.
QString awaitStoredSale(TillDay &day, const SalesShot &before, const QString &status, int limitMs)
{
    QString found;
    const bool stored = spinUntil(
        [&] {
            // The sale is not accepted while the cart still holds orders, so the next step starts
            // from an empty cart.
            if (!TillDay::cart().orders().empty())
                return false;
            for (const auto &[invoiceNo, now] : salesShot()) {
                const auto earlier = before.find(invoiceNo);
                if (now == status && (earlier == before.end() || earlier->second != status)) {
                    found = invoiceNo;
                    return true;
                }
            }
            return false;
        },
        limitMs);
    EXPECT_TRUE(stored) << "no sale stored as " << status.toStdString() << ": " << day.shown();
    return stored ? found : QString();
}

void skipReceipt(TillDay &day)
{
    QDialog *prompt = TillDay::shownDialog(QStringLiteral("print-receipt-prompt"));
    ASSERT_NE(prompt, nullptr) << day.shown();
    auto *skip = prompt->findChild<QPushButton *>(QStringLiteral("print-receipt-skip"));
    ASSERT_NE(skip, nullptr);
    QTest::mouseClick(skip, Qt::LeftButton);
    // Waiting until the prompt is hidden keeps it from covering the controls the next step clicks.
    ASSERT_TRUE(spinUntil([&] { return !prompt->isVisible(); })) << day.shown();
}

QString payByCard(TillDay &day)
{
    const SalesShot before = salesShot();
    // Read before the button is pressed, because paying empties the cart and the label would no
    // longer show this sale's amount.
    auto *amount = day.control<QLabel>(QStringLiteral("payable-amount"));
    EXPECT_NE(amount, nullptr);
    // Only the part before the first space is parsed, which drops a currency written after it:
    // "12.50 USD" gives "12.50", or 1250 units with two places.
    const qint64 shown = amount ? textUnits(amount->text().section(QLatin1Char(' '), 0, 0), day.places) : 0;
    if (!press(day, QStringLiteral("quick-card")))
        return {};
    const QString invoiceNo = awaitStoredSale(day, before, QStringLiteral("final"));
    if (invoiceNo.isEmpty())
        return {};
    const auto sale = TillDay::storedSale(invoiceNo);
    EXPECT_TRUE(sale && sale->finalTotal);
    if (!sale || !sale->finalTotal)
        return {};
    // The amount the cashier saw has to match twice: as the sale's total here and as its single
    // card payment below.
    EXPECT_EQ(textUnits(decimalText(sale->finalTotal), day.places), shown);
    EXPECT_EQ(sale->payments.size(), 1u);
    if (sale->payments.size() == 1) {
        EXPECT_EQ(sale->payments.front()->method, QStringLiteral("card"));
        EXPECT_EQ(unitsOf(sale->payments.front()->amount, day.places), shown);
    }
    return invoiceNo;
}

QString payCashAndCard(TillDay &day)
{
    const SalesShot before = salesShot();
    if (!press(day, QStringLiteral("custom-payment")))
        return {};
    QDialog *dialog = TillDay::shownDialog(QStringLiteral("multiple-pay-dialog"));
    EXPECT_NE(dialog, nullptr) << day.shown();
    if (!dialog)
        return {};
    auto *payableLabel = dialog->findChild<QLabel *>(QStringLiteral("split-payment-payable"));
    EXPECT_NE(payableLabel, nullptr);
    const qint64 payable = payableLabel ? textUnits(payableLabel->text(), day.places) : 0;
    // Integer division rounds down, and the second line later gets the remainder. A payable of
    // 1001 is split into 500 cash and 501 card, so the parts add up exactly. A payable of 1 would
    // leave no cash and fails the next check.
    const qint64 cash = payable / 2;
    EXPECT_GT(cash, 0);

    auto *add = dialog->findChild<QPushButton *>(QStringLiteral("add-payment-line"));
    EXPECT_NE(add, nullptr);
    if (!add)
        return {};
    QTest::mouseClick(add, Qt::LeftButton);
    QList<QLineEdit *> amounts;
    // The dialog rebuilds its editors and deletes the old ones later, as a running event loop
    // would: the test's spinning does not run deferred deletions by itself.
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Exactly two fields are needed, not at least two: an old field still awaiting deletion
        // beside two new ones would make three, and typing could then go into an editor about to
        // vanish.
        return (amounts = amountFields(dialog)).size() == 2;
    })) << day.shown();
    if (amounts.size() != 2)
        return {};
    typeAmount(amounts[0], cash, day.places);
    typeAmount(amounts[1], payable - cash, day.places);

    // The second line's method: card, chosen with the keyboard as in any list box.
    const QString cardLine = amounts[1]->objectName().mid(int(qstrlen("payment-amount-")));
    // The amount field and the method box of a line share the ending of their object names, so the
    // ending taken from the second amount field leads to the method box of the same line.
    auto *method = dialog->findChild<QComboBox *>(QStringLiteral("payment-method-") + cardLine);
    EXPECT_NE(method, nullptr);
    if (!method)
        return {};
    // findData gives -1 when the list does not offer card, which the next check reports.
    const int card = method->findData(int(PaymentMethods::card));
    EXPECT_GE(card, 0);
    method->setFocus();
    // Each key press moves one entry towards card: from index 0 to card at 2 takes two presses
    // down. The limit of count() presses ends the loop even if the keys do not move the selection.
    for (int step = 0; step < method->count() && method->currentIndex() != card; ++step)
        QTest::keyClick(method, method->currentIndex() < card ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(method->currentIndex(), card);

    auto *paying = dialog->findChild<QLabel *>(QStringLiteral("split-payment-paying"));
    // Checked before finalizing, so that a wrongly typed amount shows up in the dialog and not
    // only in the stored sale.
    EXPECT_TRUE(paying && textUnits(paying->text(), day.places) == payable) << (paying ? paying->text().toStdString() : "");
    auto *finalize = dialog->findChild<QPushButton *>(QStringLiteral("split-payment-finalize"));
    EXPECT_TRUE(finalize && finalize->isEnabled());
    if (!finalize)
        return {};
    QTest::mouseClick(finalize, Qt::LeftButton);
    const QString invoiceNo = awaitStoredSale(day, before, QStringLiteral("final"));
    EXPECT_TRUE(spinUntil([&] { return !dialog || !dialog->isVisible(); })) << day.shown();
    if (invoiceNo.isEmpty())
        return {};

    const auto sale = TillDay::storedSale(invoiceNo);
    EXPECT_TRUE(sale && sale->finalTotal);
    if (!sale || !sale->finalTotal)
        return {};
    EXPECT_EQ(textUnits(decimalText(sale->finalTotal), day.places), payable);
    EXPECT_EQ(sale->payments.size(), 2u);
    if (sale->payments.size() == 2) {
        // The first line's method was never touched above, so this also checks that the dialog
        // starts that line with cash.
        EXPECT_EQ(sale->payments[0]->method, QStringLiteral("cash"));
        EXPECT_EQ(unitsOf(sale->payments[0]->amount, day.places), cash);
        EXPECT_EQ(sale->payments[1]->method, QStringLiteral("card"));
        EXPECT_EQ(unitsOf(sale->payments[1]->amount, day.places), payable - cash);
    }
    return invoiceNo;
}

QString saveDraft(TillDay &day)
{
    // A draft that was opened and is saved again under its old number already stands as "draft" in
    // this shot, so it would not be recognised as newly stored.
    const SalesShot before = salesShot();
    if (!press(day, QStringLiteral("save-draft")))
        return {};
    return awaitStoredSale(day, before, QStringLiteral("draft"));
}

void openDraft(TillDay &day, const QString &invoiceNo)
{
    // With an empty cart at the start, orders appearing later can only come from the draft.
    ASSERT_TRUE(TillDay::cart().orders().empty());
    auto *recent = day.control<QPushButton>(QStringLiteral("recent-transaction-button"));
    ASSERT_NE(recent, nullptr) << day.shown();
    QTest::mouseClick(recent, Qt::LeftButton);
    QDialog *browser = TillDay::shownDialog(QStringLiteral("recent-transactions-dialog"));
    ASSERT_NE(browser, nullptr) << day.shown();
    auto *drafts = browser->findChild<QPushButton *>(QStringLiteral("recent-type-draft"));
    ASSERT_NE(drafts, nullptr);
    QTest::mouseClick(drafts, Qt::LeftButton);
    // The list is filled anew after the switch to drafts, so the button is looked up on each poll,
    // and the QPointer turns null if its widget is deleted.
    QPointer<QAbstractButton> edit;
    ASSERT_TRUE(spinUntil([&] {
        edit = browser->findChild<QAbstractButton *>(QStringLiteral("recent-edit-") + invoiceNo);
        return edit && edit->isVisible() && edit->isEnabled();
    })) << "the draft is listed: "
        << day.shown();
    QTest::mouseClick(edit, Qt::LeftButton);
    // Orders in the cart are not enough: the panel must also be editing this very invoice, and the
    // browser must be hidden before another control is pressed.
    ASSERT_TRUE(spinUntil([&] {
        const auto *panel = invoicePanel();
        return !TillDay::cart().orders().empty() && panel && panel->editedSale()
            && panel->editedSale()->invoiceNo == invoiceNo && !browser->isVisible();
    })) << day.shown();
}

QString suspendSale(TillDay &day, const QString &note)
{
    const SalesShot before = salesShot();
    if (!press(day, QStringLiteral("suspend-sale")))
        return {};
    QDialog *dialog = TillDay::shownDialog(QStringLiteral("suspend-sale-dialog"));
    EXPECT_NE(dialog, nullptr) << day.shown();
    // Both lookups give null when the dialog is missing, so the single check below covers all
    // three.
    auto *input = dialog ? dialog->findChild<QPlainTextEdit *>(QStringLiteral("sale-note-input")) : nullptr;
    auto *confirm = dialog ? dialog->findChild<QPushButton *>(QStringLiteral("sale-note-confirm")) : nullptr;
    EXPECT_TRUE(input && confirm);
    if (!input || !confirm)
        return {};
    input->setFocus();
    QTest::keyClicks(input, note);
    QTest::mouseClick(confirm, Qt::LeftButton);
    const QString invoiceNo = awaitStoredSale(day, before, QStringLiteral("suspend"));
    // Without an invoice number the lookup and its checks are skipped, as the failed wait has
    // already been recorded. A suspended sale must keep the typed note and hold no payments.
    if (const auto sale = invoiceNo.isEmpty() ? nullptr : TillDay::storedSale(invoiceNo)) {
        EXPECT_EQ(sale->salesNote.value_or(QString()), note);
        EXPECT_TRUE(sale->payments.empty());
    }
    return invoiceNo;
}

// Identified by the back-end's id instead of the invoice number, since the buttons of the list are
// named by that id. The resumed sale is recognised by the same id in its transactionId.
void resumeSuspended(TillDay &day, std::int64_t serverId)
{
    ASSERT_TRUE(TillDay::cart().orders().empty());
    ASSERT_TRUE(press(day, QStringLiteral("suspended-sales")));
    QDialog *list = TillDay::shownDialog(QStringLiteral("suspended-sales-dialog"));
    ASSERT_NE(list, nullptr) << day.shown();
    QPointer<QPushButton> resume;
    ASSERT_TRUE(spinUntil([&] {
        resume = list->findChild<QPushButton *>(QStringLiteral("suspended-sale-resume-") + QString::number(serverId));
        return resume && resume->isVisible();
    })) << "the back-end lists the suspended sale "
        << serverId << ": " << day.shown();
    QTest::mouseClick(resume, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        const auto *panel = invoicePanel();
        return !TillDay::cart().orders().empty() && panel && panel->resumedSale()
            && panel->resumedSale()->transactionId == serverId;
    })) << day.shown();
}

QDialog *openSuspendedSales(TillDay &day)
{
    if (!press(day, QStringLiteral("suspended-sales")))
        return nullptr;
    QDialog *dialog = TillDay::shownDialog(QStringLiteral("suspended-sales-dialog"));
    EXPECT_NE(dialog, nullptr) << day.shown();
    // The concrete type is needed for isLoading(). If the dialog is of another type, or is deleted
    // during the wait, the pointer is null, the expectation fails and the caller receives null.
    const QPointer<SuspendedSalesDialog> list(qobject_cast<SuspendedSalesDialog *>(dialog));
    EXPECT_TRUE(spinUntil([&] { return list && !list->isLoading(); }, TillDay::kPatienceMs)) << day.shown();
    drainEvents(5);
    // The dialog is left open for the caller to work with, unlike in listedSuspended, which closes
    // it.
    return list;
}

QStringList listedSuspended(TillDay &day)
{
    if (!press(day, QStringLiteral("suspended-sales")))
        return {};
    QDialog *list = TillDay::shownDialog(QStringLiteral("suspended-sales-dialog"));
    EXPECT_NE(list, nullptr) << day.shown();
    if (!list)
        return {};
    QStringList ids;
    const QString resume = QStringLiteral("suspended-sale-resume-");
    // Three outcomes end the wait: at least one visible resume button, the empty notice, or the
    // error notice. Without the last two, an empty list could not be told from one still loading.
    // The ids are cleared on each poll so that none is collected twice.
    const bool loaded = spinUntil([&] {
        ids.clear();
        for (QPushButton *button : list->findChildren<QPushButton *>())
            if (button->objectName().startsWith(resume) && button->isVisible())
                ids << button->objectName().mid(resume.size());
        const QWidget *empty = list->findChild<QWidget *>(QStringLiteral("suspended-sales-empty"));
        const QWidget *failed = list->findChild<QWidget *>(QStringLiteral("suspended-sales-error"));
        return !ids.isEmpty() || (empty && empty->isVisible()) || (failed && failed->isVisible());
    });
    EXPECT_TRUE(loaded) << day.shown();
    const QWidget *failed = list->findChild<QWidget *>(QStringLiteral("suspended-sales-error"));
    // An error notice fails the test but does not stop the function, so the dialog is still closed
    // for the steps that follow.
    EXPECT_FALSE(failed && failed->isVisible()) << day.shown();
    auto *close = list->findChild<QAbstractButton *>(QStringLiteral("suspended-sales-close"));
    EXPECT_NE(close, nullptr);
    if (close)
        QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return !list->isVisible(); })) << day.shown();
    // Sorted as text, not as numbers, so "10" comes before "9"; an expected list has to be in the
    // same order.
    ids.sort();
    return ids;
}

} // namespace quillomar::test
