#include "checkout/checkout_widget_fixture.h"

#include "features/home/invoice_side_view/presentation/tendered_cash_dialog.h"
#include "support/async.h"
#include "support/money_literal.h"
#include "support/sample_records.h"
#include "widgets/alert_dialog.h"
#include "widgets/progress_spinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quillomar::test {
namespace {

QString changeText(TenderedCashDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("tendered-change-amount"))->text();
}

// Taps a key of the dialog's own keypad as a cashier does; "clear" is "back" held down.
void tap(TenderedCashDialog &dialog, const QString &key)
{
    if (key == QLatin1String("clear")) {
        auto *back = dialog.findChild<QPushButton *>(QStringLiteral("tendered-key-back"));
        ASSERT_NE(back, nullptr);
        QTest::mousePress(back, Qt::LeftButton);
        // Held until the long press has emptied the entry.
        ASSERT_TRUE(spinUntil([&] { return dialog.entry()->text().isEmpty() && !back->isDown(); }, 10000));
        QTest::mouseRelease(back, Qt::LeftButton);
        return;
    }
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("tendered-key-") + key);
    ASSERT_NE(button, nullptr) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

TenderedCashDialog *openCash(QWidget *host, Money payable)
{
    auto *dialog = new TenderedCashDialog(payable, QString(), [](Money) -> QCoro::Task<SaleOutcome> { co_return SaleOutcome::failed; }, host);
    dialog->show();
    drainEvents();
    return dialog;
}

// Opens the dialog over the real sale engine as the checkout does; its answer goes to result.
TenderedCashDialog *execCash(QWidget *host, Money payable, std::optional<int> &result)
{
    auto *dialog = new TenderedCashDialog(payable, QString(), &TenderedCashDialog::submitCash, host);
    startDetached([](TenderedCashDialog *d, std::optional<int> *out) -> QCoro::Task<> { *out = co_await execDialog(d); }(dialog, &result));
    drainEvents();
    return dialog;
}

namespace {

// A cash dialog for `total` on `host`, shown, whose submit keeps each tender in `submitted` and
// completes no sale.
TenderedCashDialog *showRecordingCashDialog(Money total, std::vector<Money> &submitted, QWidget *host)
{
    auto *dialog = new TenderedCashDialog(
        total, QString(),
        [&submitted](Money tendered) -> QCoro::Task<SaleOutcome> {
            submitted.push_back(tendered);
            co_return SaleOutcome::failed;
        },
        host);
    dialog->show();
    return dialog;
}

} // namespace

// The amount opens wholly selected, so the first tap on the keypad replaces it, "back" clears
// it and a quick amount overwrites it; the keypad never takes the entry's focus.
TEST_F(CheckoutWidgetTest, TheFirstKeypadTapReplacesTheSelectedAmount)
{
    QWidget *host = showWindow();
    struct Case {
        QStringList taps;
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral("5"), QStringLiteral("0")}, QStringLiteral("50")},
        {{QStringLiteral("back")}, QString()},
        {{QStringLiteral(".")}, QStringLiteral("0.")},
        {{QStringLiteral("tendered-quick-40.00"), QStringLiteral("5")}, QStringLiteral("40.00")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taps.join(QLatin1Char(' ')).toStdString());
        TenderedCashDialog *dialog = openCash(host, 37.14_money);
        QLineEdit *entry = dialog->entry();
        ASSERT_EQ(entry->selectedText(), QStringLiteral("37.14"));
        ASSERT_TRUE(entry->hasFocus());
        for (const QString &key : c.taps) {
            if (key.startsWith(QLatin1String("tendered-quick-")))
                QTest::mouseClick(dialog->findChild<QPushButton *>(key), Qt::LeftButton);
            else
                tap(*dialog, key);
        }
        EXPECT_EQ(entry->text(), c.text);
        EXPECT_TRUE(entry->hasFocus());
        if (c.text == QLatin1String("50"))
            EXPECT_EQ(changeText(*dialog), QStringLiteral("12.86"));
        dialog->done(QDialog::Rejected);
        drainEvents();
    }
}

TEST_F(CheckoutWidgetTest, KeypadEditsTheTenderedAmount)
{
    QWidget *host = showWindow();
    TenderedCashDialog *dialog = openCash(host, 12.5_money);
    QLineEdit *entry = dialog->entry();
    EXPECT_EQ(entry->text(), QStringLiteral("12.50"));
    EXPECT_EQ(entry->selectedText(), QStringLiteral("12.50"));

    struct Step {
        QString key;
        QString text;
    };
    // The first key replaces the selected amount; "." twice, a third decimal and a 13th
    // character are refused; "back" removes one character; "clear" empties.
    const Step steps[] = {
        {QStringLiteral("2"), QStringLiteral("2")},           {QStringLiteral("clear"), QString()},
        {QStringLiteral("."), QStringLiteral("0.")},          {QStringLiteral("."), QStringLiteral("0.")},
        {QStringLiteral("2"), QStringLiteral("0.2")},         {QStringLiteral("5"), QStringLiteral("0.25")},
        {QStringLiteral("9"), QStringLiteral("0.25")},        {QStringLiteral("back"), QStringLiteral("0.2")},
        {QStringLiteral("clear"), QString()},
    };
    for (const Step &step : steps) {
        tap(*dialog, step.key);
        EXPECT_EQ(entry->text(), step.text) << step.key.toStdString();
    }
    for (int i = 0; i < 14; ++i)
        tap(*dialog, QStringLiteral("9"));
    EXPECT_EQ(entry->text(), QString(12, QLatin1Char('9')));
    tap(*dialog, QStringLiteral("back"));
    EXPECT_EQ(entry->text().size(), 11);

    tap(*dialog, QStringLiteral("clear"));
    tap(*dialog, QStringLiteral("2"));
    EXPECT_EQ(changeText(*dialog), QStringLiteral("10.50")); // remaining
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"))->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tendered-quick-20.00")), Qt::LeftButton);
    EXPECT_EQ(entry->text(), QStringLiteral("20.00"));
    EXPECT_EQ(changeText(*dialog), QStringLiteral("7.50"));
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"))->isEnabled());
    // The exact amount is labelled as such.
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("tendered-quick-12.50"))->text(), translate(QStringLiteral("tendered_exact")));
    dialog->done(QDialog::Rejected);
}

// The keypad, the typed entry and the quick amounts follow the currency's places: a third
// decimal in dinars, no point key and no decimals in yen, whose quick amounts are the notes a
// customer hands over.
TEST_F(CheckoutWidgetTest, TheKeypadTakesTheCurrencysPlaces)
{
    QWidget *host = showWindow();
    struct Case {
        const char *currency;
        Money payable;
        const char *opened;
        QStringList taps;
        const char *tapped;
        const char *change;
        const char *typed; // typed characters ...
        const char *kept;  // ... and what the entry takes of them
        QStringList quick;
    };
    const Case cases[] = {
        {"KWD", 12.79_money, "12.790", {"1", "2", ".", "7", "9", "5", "1", ".", "2"}, "12.795", "0.005", "13.2505", "13.250",
         {"12.790", "15.000", "20.000", "50.000", "100.000"}},
        {"JPY", 1452_money, "1452", {"2", "0", ".", "0", "0"}, "2000", "548", "1500.5", "15005",
         {"1452", "1500", "2000", "5000", "10000"}},
        {"SAR", 37.14_money, "37.14", {"5", "0", ".", "2", "5", "9"}, "50.25", "13.11", "40.505", "40.50",
         {"37.14", "40.00", "50.00", "100.00", "200.00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.currency);
        storeBusinessCurrency(QString::fromLatin1(c.currency));
        TenderedCashDialog *dialog = openCash(host, c.payable);
        QLineEdit *entry = dialog->entry();
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.opened));
        EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("tendered-key-.")) != nullptr, std::string(c.currency) != "JPY")
            << "a point key only where the currency has decimals";
        for (const QString &key : c.taps) {
            if (key == QLatin1String(".") && std::string(c.currency) == "JPY")
                continue; // no such key
            tap(*dialog, key);
        }
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.tapped));
        EXPECT_EQ(changeText(*dialog), QString::fromLatin1(c.change));

        entry->selectAll();
        QTest::keyClicks(entry, QString::fromLatin1(c.typed));
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.kept));

        QStringList quick;
        for (QPushButton *button : dialog->findChild<QWidget *>(QStringLiteral("tendered-quick"))->findChildren<QPushButton *>())
            quick << button->objectName().mid(int(qstrlen("tendered-quick-")));
        EXPECT_EQ(quick, c.quick);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tendered-quick-") + c.quick[2]), Qt::LeftButton);
        EXPECT_EQ(entry->text(), c.quick[2]);
        dialog->done(QDialog::Rejected);
        drainEvents();
    }
}

// A scanner's burst typed into the cash received is no tender: the amount stays as it was
// (selected whole, as it opened), its Enter completes no sale, and the cashier is told a code
// was scanned. Typing by hand and the keypad make the amount as ever.
TEST_F(CheckoutWidgetTest, AScannerBurstIntoTheCashReceivedIsNoTender)
{
    QWidget *host = showWindow();
    ListeningScanner scanner;
    std::vector<Money> submitted;
    auto *dialog = showRecordingCashDialog(16.92_money, submitted, host);
    drainEvents();
    QLineEdit *entry = dialog->entry();
    ASSERT_TRUE(entry->hasFocus());
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("tendered-error"));
    ASSERT_NE(error, nullptr);

    StampedKeys keys;
    keys.type(entry, QStringLiteral("6290000001051"), 5);
    keys.enter(entry, 5);
    drainEvents();
    EXPECT_EQ(entry->text(), QStringLiteral("16.92"));
    EXPECT_EQ(entry->selectedText(), QStringLiteral("16.92"));
    EXPECT_EQ(changeText(*dialog), QStringLiteral("0.00"));
    EXPECT_TRUE(error->text().isEmpty());
    EXPECT_EQ(scanner.messages, QStringList{QStringLiteral("scan_not_an_amount")});
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(dialog->isVisible());

    // By hand, 150 ms a key: the amount and its Enter are the cashier's.
    keys.type(entry, QStringLiteral("20"), 150);
    keys.enter(entry, 150);
    drainEvents();
    EXPECT_EQ(submitted, std::vector<Money>{20_money});
    // And the keypad.
    tap(*dialog, QStringLiteral("back"));
    tap(*dialog, QStringLiteral("5"));
    EXPECT_EQ(entry->text(), QStringLiteral("25"));
    EXPECT_EQ(scanner.messages.size(), 1);
    dialog->done(QDialog::Rejected);
}

// A scanner stalled by a busy machine pauses inside its burst: wherever the pause falls, the
// amount goes back to what it held before the burst's first key and the bar says so once. A
// key typed by hand before a scan is the cashier's and stays.
TEST_F(CheckoutWidgetTest, AScanSplitByAPauseStillLeavesTheAmountAsItWas)
{
    QWidget *host = showWindow();
    struct Case {
        const char *name;
        const char *byHand; // typed 150 ms a key over the selected amount before the scan
        ulong scanAfter;    // from the last key typed by hand to the scan's first
        int pauseAfter;     // the scan's characters before its pause
        ulong pause;
        const char *kept;
    };
    const Case cases[] = {
        {"a pause after the second digit", "", 0, 2, 80, "16.92"},
        {"a pause after the first digit", "", 0, 1, 80, "16.92"},
        {"a pause before the last digit", "", 0, 12, 120, "16.92"},
        {"a pause after the second digit, a key typed before", "5", 900, 2, 80, "5"},
        {"a scan soon after a key typed by hand", "5", 400, 13, 0, "5"},
    };
    const QString code = QStringLiteral("6290000001051");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListeningScanner scanner;
        std::vector<Money> submitted;
        auto *dialog = showRecordingCashDialog(16.92_money, submitted, host);
        drainEvents();
        QLineEdit *entry = dialog->entry();
        ASSERT_TRUE(entry->hasFocus());
        StampedKeys keys;
        keys.type(entry, QString::fromLatin1(c.byHand), 150);
        const QString head = code.left(c.pauseAfter);
        const QString tail = code.mid(c.pauseAfter);
        keys.type(entry, head.left(1), c.byHand[0] ? c.scanAfter : 5);
        keys.type(entry, head.mid(1), 5);
        if (!tail.isEmpty()) {
            keys.type(entry, tail.left(1), c.pause);
            keys.type(entry, tail.mid(1), 5);
        }
        keys.enter(entry, 5);
        drainEvents();
        EXPECT_EQ(entry->text(), QString::fromLatin1(c.kept));
        EXPECT_EQ(scanner.messages, QStringList{QStringLiteral("scan_not_an_amount")});
        EXPECT_TRUE(submitted.empty());
        EXPECT_TRUE(dialog->isVisible());
        dialog->done(QDialog::Rejected);
        drainEvents();
    }
}

// A tender the back-end cannot book (its payments would reach what a sale may carry) is refused
// in the dialog while it is typed; one far beyond the total (a code keyed in) is confirmed
// once, in place: the first press only says so, the second completes the sale. Neither message
// moves "Complete sale".
TEST_F(CheckoutWidgetTest, ATenderPastTheBoundIsRefusedAndOneFarBeyondTheTotalIsConfirmed)
{
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "SA"}}) {
        SCOPED_TRACE(language);
        setLocale(QLatin1String(language), QLatin1String(country));
        QWidget *host = showWindow(1024, 768);
        host->setLayoutDirection(QGuiApplication::layoutDirection());
        std::vector<Money> submitted;
        auto *dialog = showRecordingCashDialog(42.77_money, submitted, host);
        drainEvents(20);
        host->grab();
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("tendered-error"));
        ASSERT_TRUE(confirm && error);
        const QRect place(confirm->mapTo(host, QPoint(0, 0)), confirm->size());
        const auto typed = [&](const QString &text) {
            dialog->entry()->selectAll();
            QTest::keyClicks(dialog->entry(), text);
            drainEvents(10);
            host->grab();
        };

        // At the bound: refused as typed, nothing to press.
        typed(QStringLiteral("1000000000000"));
        EXPECT_EQ(error->text(), translate(QStringLiteral("payment_amount_too_large")));
        EXPECT_FALSE(confirm->isEnabled());
        // The sale is paid over: nothing is still to pay, and no change can be handed back.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("tendered-change-label"))->text(), translate(QStringLiteral("change_due")));
        EXPECT_EQ(changeText(*dialog), QStringLiteral("\u2014"));
        QTest::keyClick(dialog->entry(), Qt::Key_Return);
        drainEvents(10);
        EXPECT_TRUE(submitted.empty());
        EXPECT_EQ(QRect(confirm->mapTo(host, QPoint(0, 0)), confirm->size()), place) << "the refusal moved the button";

        // A cent below it, far beyond the total: asked once, then taken.
        typed(QStringLiteral("999999999999.99"));
        EXPECT_TRUE(error->text().isEmpty());
        ASSERT_TRUE(confirm->isEnabled());
        QTest::mouseClick(confirm, Qt::LeftButton);
        drainEvents(10);
        host->grab();
        EXPECT_EQ(error->text(), translate(QStringLiteral("payment_confirm_large")));
        EXPECT_TRUE(submitted.empty());
        EXPECT_EQ(QRect(confirm->mapTo(host, QPoint(0, 0)), confirm->size()), place) << "the question moved the button";
        // Another amount is asked about anew.
        typed(QStringLiteral("5000"));
        EXPECT_TRUE(error->text().isEmpty());
        QTest::keyClick(dialog->entry(), Qt::Key_Return);
        drainEvents(10);
        EXPECT_EQ(error->text(), translate(QStringLiteral("payment_confirm_large")));
        QTest::mouseClick(confirm, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !submitted.empty(); }));
        EXPECT_EQ(submitted, std::vector<Money>{5000_money});
        // An everyday tender is never asked about.
        typed(QStringLiteral("50"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return submitted.size() == 2; }));
        EXPECT_EQ(submitted.back(), 50_money);
        dialog->done(QDialog::Rejected);
        drainEvents();
    }
}

// A tender typed in Arabic-Indic digits is that amount: the change shows it and the submit
// action receives it exactly.
TEST_F(CheckoutWidgetTest, ATypedTenderInEitherDigitsIsSubmittedExactly)
{
    QWidget *host = showWindow();
    std::vector<Money> submitted;
    auto *dialog = showRecordingCashDialog(12.5_money, submitted, host);
    drainEvents();
    // Key events carrying the characters, as an Arabic keyboard layout sends them; the first
    // replaces the selected amount.
    for (const QChar ch : QStringLiteral("\u0662\u0660\u066b\u0661\u0665")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(dialog->entry(), &press);
    }
    EXPECT_EQ(changeText(*dialog), QStringLiteral("7.65"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(submitted, std::vector<Money>{20.15_money});
    dialog->done(QDialog::Rejected);
}

TEST_F(CheckoutWidgetTest, ASecondCompleteSaleDuringTheSaveNeverStoresASecondSale)
{
    clockIn();
    addLine(QStringLiteral("a"), 2, 10.0);
    holdSaves = true;
    QWidget *host = showWindow();
    std::optional<int> result;
    auto *dialog = execCash(host, 20_money, result);
    QPointer<TenderedCashDialog> guard(dialog);
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(dialog->isBusy());
    // Pressed again, by Enter and by the button: nothing more is posted.
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(dialog->entry(), Qt::Key_Return);
    dialog->reject(); // nor can it be closed while the sale is being stored
    drainEvents();
    EXPECT_TRUE(guard && guard->isVisible());
    advance(5000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, int(QDialog::Accepted));
    EXPECT_EQ(storedSaleCount(), 1);
    EXPECT_EQ(createdInvoices, QStringList{QStringLiteral("CK-3")});
    EXPECT_EQ(events.filter(QStringLiteral("onSellWithMultiplePayment")).size(), 1);
}

// Counts its paints: it fills the window under the dialogs, so every repaint of a dialog's
// scrim or panel paints it too.
class PaintCounter : public QWidget {
public:
    explicit PaintCounter(QWidget *parent) : QWidget(parent) { setGeometry(parent->rect()); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// A sale stored at once closes the dialog in the frame after the press, without a frame of
// its busy look first (a repaint of the whole window under the scrim); a slow save shows the
// busy look once it has lasted a while, and refuses input all the while either way.
TEST_F(CheckoutWidgetTest, TheBusyLookShowsOnlyWhenTheSaveTakesAWhile)
{
    clockIn();
    QWidget *host = showWindow();
    auto *under = new PaintCounter(host);
    under->show();
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "a slow save" : "a quick save");
        addLine(slow ? QStringLiteral("b") : QStringLiteral("a"), 1, 10.0);
        holdSaves = slow;
        std::optional<int> result;
        auto *dialog = execCash(host, 10_money, result);
        QPointer<TenderedCashDialog> guard(dialog);
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
        auto *spinner = confirm->findChild<ProgressSpinner *>();
        ASSERT_NE(spinner, nullptr);
        // The button's own press and release repaint it at once.
        QTest::mouseClick(confirm, Qt::LeftButton);
        const int afterClick = under->paints;
        drainEvents();
        if (!slow) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, int(QDialog::Accepted));
            EXPECT_EQ(under->paints, afterClick + 1) << "one frame: the dialog gone";
            continue;
        }
        EXPECT_TRUE(dialog->isBusy());
        EXPECT_FALSE(confirm->isEnabled());
        EXPECT_EQ(under->paints, afterClick);
        advance(OverlayDialog::kBusyLookDelayMs - 1);
        EXPECT_EQ(under->paints, afterClick);
        advance(1);
        EXPECT_GT(under->paints, afterClick);
        EXPECT_TRUE(spinner->isVisible());
        const int busyShown = under->paints;
        dialog->reject(); // still refused
        advance(5000);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, int(QDialog::Accepted));
        EXPECT_FALSE(guard && guard->isVisible());
        EXPECT_GT(under->paints, busyShown);
    }
    EXPECT_EQ(storedSaleCount(), 2);
}

TEST_F(CheckoutWidgetTest, ARefusedSaleInvitesARetryButAnUnansweredOneDoesNot)
{
    QWidget *host = showWindow();
    // Not clocked in: the gate's warning ends the wait as failed.
    addLine(QStringLiteral("a"), 1, 5.0);
    auto *dialog = new TenderedCashDialog(5_money, QString(), &TenderedCashDialog::submitCash, host);
    dialog->show();
    drainEvents();
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_EQ(dialog->errorKey(), std::optional<QString>(QStringLiteral("payment_not_saved")));
    EXPECT_TRUE(confirm->isEnabled());
    tap(*dialog, QStringLiteral("back"));
    EXPECT_FALSE(dialog->errorKey().has_value());
    dialog->done(QDialog::Rejected);

    // No answer within 30 s and nothing stored: the outcome is unknown, so the dialog keeps
    // its confirm button off and can be closed.
    auto *silent = new TenderedCashDialog(
        5_money, QString(),
        [](Money) {
            return awaitSaleOutcome([] {}, SaleOutcomeWait{QStringLiteral("CK-3"), &isSaleStored});
        },
        host);
    silent->show();
    drainEvents();
    auto *silentConfirm = silent->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    QTest::mouseClick(silentConfirm, Qt::LeftButton);
    advance(29999);
    EXPECT_TRUE(silent->isBusy());
    advance(1);
    EXPECT_FALSE(silent->isBusy());
    EXPECT_EQ(silent->errorKey(), std::optional<QString>(QStringLiteral("payment_outcome_unknown")));
    EXPECT_FALSE(silentConfirm->isEnabled());
    EXPECT_TRUE(silent->findChild<QPushButton *>(QStringLiteral("tendered-close"))->isEnabled());
    silent->done(QDialog::Rejected);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// With quick amounts that take two rows (the Arabic "exact amount" is the wide one; payables
// reached by summing lines, 37.13925 shown as 37.14 or 3 x 17.20 held as 51.599999999999994,
// offer more of them), the dialog grows to show the change without a scroll bar while the
// window has room, at both screen sizes.
TEST_F(CheckoutWidgetTest, TheChangeShowsWithoutScrolling)
{
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "SA"}}) {
        setLocale(QLatin1String(language), QLatin1String(country));
        // The theme of the language, with its own fonts, as the root gives it.
        ServiceRegistry::instance().find<ThemeController>()->setTheme(
            AppTheme::forLocale(QString::fromLatin1(language), Brightness::light));
        for (const QSize size : {QSize(1024, 745), QSize(1024, 768), QSize(1920, 1080)}) {
            for (const double payable : {16.92, 37.13925, 51.599999999999994, 1234.5}) {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(QLatin1String(language)).arg(size.width()).arg(size.height()).arg(payable, 0, 'g', 17).toStdString());
                QWidget *host = showWindow(size.width(), size.height());
                host->setLayoutDirection(QGuiApplication::layoutDirection());
                auto *dialog = new TenderedCashDialog(
                    moneyOf(payable), QString(), [](Money) -> QCoro::Task<SaleOutcome> { co_return SaleOutcome::failed; }, host);
                dialog->show();
                drainEvents(20);
                auto *scroll = dialog->findChild<QScrollArea *>();
                ASSERT_NE(scroll, nullptr);
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
                    << "content " << scroll->widget()->height() << " in " << scroll->viewport()->height();
                auto *change = dialog->findChild<QLabel *>(QStringLiteral("tendered-change-amount"));
                ASSERT_NE(change, nullptr);
                const QRect shown = QRect(change->mapTo(scroll->viewport(), QPoint(0, 0)), change->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
                dialog->done(QDialog::Rejected);
                drainEvents();
            }
        }
    }
}

// "Complete sale" stands in one place whatever the total (17.34 offers quick amounts that once
// wrapped to a second row, 42.77 ones that did not, 988.38 only three, in one row) and whether a
// message shows: an amount too
// small, pressed with Enter, shows its message without moving the button, the next key takes
// the message away, and a tap where the button stood lands on it.
TEST_F(CheckoutWidgetTest, CompleteSaleStandsStillForEveryTotalAndMessage)
{
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "SA"}}) {
        setLocale(QLatin1String(language), QLatin1String(country));
        ServiceRegistry::instance().find<ThemeController>()->setTheme(
            AppTheme::forLocale(QString::fromLatin1(language), Brightness::light));
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            std::optional<QRect> place;
            for (const Money payable : {17.34_money, 42.77_money, 988.38_money, 100_money, 1234.5_money}) {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(QLatin1String(language)).arg(size.width()).arg(size.height()).arg(payable.text(2)).toStdString());
                QWidget *host = showWindow(size.width(), size.height());
                host->setLayoutDirection(QGuiApplication::layoutDirection());
                std::optional<Money> submitted;
                auto *dialog = new TenderedCashDialog(
                    payable, QString(),
                    [&submitted](Money tendered) -> QCoro::Task<SaleOutcome> {
                        submitted = tendered;
                        co_return SaleOutcome::failed;
                    },
                    host);
                dialog->show();
                drainEvents(20);
                host->grab();
                auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
                auto *error = dialog->findChild<QLabel *>(QStringLiteral("tendered-error"));
                ASSERT_TRUE(confirm && error);
                const QRect before(confirm->mapTo(host, QPoint(0, 0)), confirm->size());
                if (!place)
                    place = before;
                EXPECT_EQ(before, *place) << "the button moved with the total";

                // Too little, submitted with Enter: the message shows, the button stays.
                ASSERT_NO_FATAL_FAILURE(tap(*dialog, QStringLiteral("1")));
                QTest::keyClick(dialog->entry(), Qt::Key_Return);
                drainEvents(10);
                host->grab();
                EXPECT_EQ(error->text(), translate(QStringLiteral("tendered_less_than_total")));
                EXPECT_EQ(QRect(confirm->mapTo(host, QPoint(0, 0)), confirm->size()), before) << "the message moved the button";
                EXPECT_FALSE(submitted.has_value());

                // The exact amount mends it: the message goes, the button stays, a tap at its
                // place submits.
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tendered-quick-") + payable.text(2)), Qt::LeftButton);
                drainEvents(10);
                host->grab();
                EXPECT_TRUE(error->text().isEmpty());
                EXPECT_EQ(QRect(confirm->mapTo(host, QPoint(0, 0)), confirm->size()), before);
                QWidget *under = host->childAt(before.center());
                ASSERT_NE(under, nullptr);
                EXPECT_TRUE(under == confirm || confirm->isAncestorOf(under)) << under->objectName().toStdString();
                QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(host, before.center()));
                ASSERT_TRUE(spinUntil([&] { return submitted.has_value(); }));
                EXPECT_EQ(*submitted, payable);
                dialog->done(QDialog::Rejected);
                drainEvents();
            }
        }
    }
}

} // namespace
} // namespace quillomar::test
