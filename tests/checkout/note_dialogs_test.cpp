/*
 * Runs the sale-note and suspended-sales dialogs as real widgets and checks what they show and
 * hand back. A test starts the dialog's coroutine detached, waits for the dialog by its object
 * name, types or clicks, and drains events so the coroutine can go on. Where the answer matters,
 * the coroutine writes it through a pointer to a local of the test, so the dialog has to be
 * finished before that local ends. The suspended-sales tests build their records with one helper
 * and feed them in through a loader coroutine.
 */
#include "checkout/checkout_widget_fixture.h"
#include "support/money_literal.h"

#include "features/home/invoice_side_view/presentation/sale_note_dialog.h"
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"
#include "features/sell/data/model/sells_request.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>

namespace quillomar::test {
namespace {

TEST_F(CheckoutWidgetTest, NoteDialogGivesTheTrimmedNoteHeldAt250Characters)
{
    QWidget *host = showWindow();
    // An empty note here means the dialog was cancelled. A confirmed blank entry still gives a
    // note that is present but holds an empty string, so callers can tell the two apart.
    struct Case {
        QString typed;
        bool confirm;
        std::optional<QString> note;
    };
    // Blanks are cut at both ends only: "  back at 5 " comes back as "back at 5" with its inner
    // spaces. Of 300 typed characters the first 250 are kept.
    const Case cases[] = {
        {QString(), true, QString()},
        {QStringLiteral("   "), true, QString()},
        {QStringLiteral("  back at 5 "), true, QStringLiteral("back at 5")},
        {QString(300, QLatin1Char('n')), true, QString(250, QLatin1Char('n'))},
        {QStringLiteral("kept"), false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Two layers: the outer optional is filled once the coroutine has its answer, the inner
        // one is that answer. With a single layer, a cancelled dialog would look the same as one
        // still open.
        std::optional<std::optional<QString>> answer;
        // The lambda takes its pointers as parameters instead of capturing them. Parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda as
        // soon as this statement ends, long before the dialog is answered.
        startDetached([](QWidget *context, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
            *out = co_await SaleNoteDialog::ask({QStringLiteral("suspend-sale-dialog"), QStringLiteral("suspend_title"),
                                                 QStringLiteral("suspend_message"), QStringLiteral("suspend_action"),
                                                 Glyph::pause, {}},
                                                context);
        }(host, &answer));
        QDialog *dialog = waitForDialog(QStringLiteral("suspend-sale-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *entry = dialog->findChild<QPlainTextEdit *>(QStringLiteral("sale-note-input"));
        entry->setFocus();
        QTest::keyClicks(entry, c.typed);
        clickButton(dialog, c.confirm ? QStringLiteral("sale-note-confirm") : QStringLiteral("sale-note-cancel"));
        drainEvents();
        // Stops here if the dialog has not answered, since reading through an empty optional below
        // would be undefined behaviour.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.note);
    }
}

// Builds a sale with just the fields the dialog tests use. Invoice number, total and date may be
// absent, but the id is always set, so a test that wants an unsent sale has to reset it
// afterwards.
std::shared_ptr<SellsRequest> suspendedSale(std::optional<QString> invoiceNo, std::optional<QString> total,
                                            std::optional<QString> date, std::int64_t id)
{
    auto sale = std::make_shared<SellsRequest>();
    sale->invoiceNo = std::move(invoiceNo);
    sale->finalTotal = total ? decimalMoney(*total) : std::nullopt;
    sale->transactionDate = std::move(date);
    sale->transactionId = id;
    sale->contactId = QStringLiteral("7");
    return sale;
}

TEST_F(CheckoutWidgetTest, SuspendedSalesShowTheirRowsRetryAfterAFailureAndResume)
{
    // The static formatters need no window. With no invoice number the title keeps its separator,
    // and a missing total reads as 0.00 with no trailing space when the currency is empty. A date
    // loses its seconds, 09:03:07 becoming 09:03, while text that is no date passes through
    // unchanged.
    EXPECT_EQ(SuspendedSalesDialog::titleOf(*suspendedSale(std::nullopt, {}, {}, 1), QStringLiteral("Mira")),
              QStringLiteral(" · Mira"));
    EXPECT_EQ(SuspendedSalesDialog::moneyOf(std::nullopt, QString()), QStringLiteral("0.00"));
    EXPECT_EQ(SuspendedSalesDialog::moneyOf(12.5_money, QStringLiteral("QAR")), QStringLiteral("12.50 QAR"));
    EXPECT_EQ(SuspendedSalesDialog::dateOf(QStringLiteral("2026-01-05 09:03:07")), QStringLiteral("2026-01-05 09:03"));
    EXPECT_EQ(SuspendedSalesDialog::dateOf(QStringLiteral("last tuesday")), QStringLiteral("last tuesday"));

    QWidget *host = showWindow();
    int loads = 0;
    const auto sale = suspendedSale(QStringLiteral("CK-9"), QStringLiteral("20.0"), QStringLiteral("2026-01-04 18:30:00"), 41);
    // The counter is captured by reference because the loader is copied and moved on its way into
    // the dialog; a counter held by value would not reach the checks below.
    SuspendedSalesDialog::Loader loader = [&loads, sale]() -> QCoro::Task<Outcome<SuspendedSalesDialog::Sales, QString>> {
        ++loads;
        // The first load fails and the next one succeeds, so the dialog has to pass through its
        // error state before it has any row.
        if (loads == 1)
            co_return Outcome<SuspendedSalesDialog::Sales, QString>::failure(QStringLiteral("suspended_sales_load_failed"));
        co_return Outcome<SuspendedSalesDialog::Sales, QString>(SuspendedSalesDialog::Sales{sale});
    };
    std::shared_ptr<const SellsRequest> picked;
    // Kept apart from the picked sale, because a null pointer alone could not tell a pick still
    // waiting from one that returned nothing.
    bool done = false;
    startDetached([](SuspendedSalesDialog::Loader load, QWidget *context, std::shared_ptr<const SellsRequest> *out,
                     bool *finished) -> QCoro::Task<> {
        *out = co_await SuspendedSalesDialog::pick(std::move(load), [](const SellsRequest &) { return QStringLiteral("Mira Holt"); },
                                                   QString(), context);
        *finished = true;
    }(loader, host, &picked, &done));
    QDialog *dialog = waitForDialog(QStringLiteral("suspended-sales-dialog"));
    ASSERT_NE(dialog, nullptr);
    drainEvents();
    ASSERT_NE(dialog->findChild<QLabel *>(QStringLiteral("suspended-sales-error")), nullptr);
    clickButton(dialog, QStringLiteral("suspended-sales-retry"));
    drainEvents();
    // The row and its resume button carry the transaction id in their object names, here 41.
    ASSERT_NE(dialog->findChild<QWidget *>(QStringLiteral("suspended-sale-41")), nullptr);
    clickButton(dialog, QStringLiteral("suspended-sale-resume-41"));
    drainEvents();
    EXPECT_TRUE(done);
    // Shared pointers compare by address, so this asks for the very object the loader gave, not an
    // equal copy.
    EXPECT_EQ(picked, sale);
    // One load on opening and one for the retry; resuming a sale does not load again.
    EXPECT_EQ(loads, 2);
}

TEST_F(CheckoutWidgetTest, SuspendedSaleRowsStartWhereTheScreenIsRead)
{
    // Latin invoice numbers and names beside the Arabic line of a sale not sent yet: every line
    // of a row starts at the edge the screen is read from, whatever its own script.
    for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        // Set before the window and dialog are made, so both are built in the direction under
        // test.
        QGuiApplication::setLayoutDirection(direction);
        QWidget *host = showWindow();
        const auto sent = suspendedSale(QStringLiteral("CK-9"), QStringLiteral("20.0"), QStringLiteral("2026-01-04 18:30:00"), 41);
        auto held = suspendedSale(QStringLiteral("CK-10"), QStringLiteral("7.5"), QStringLiteral("2026-01-04 18:31:00"), 0);
        // A sale without a transaction id stands for one not sent yet. Its row is then named after
        // the invoice number, as suspended-sale-local-CK-10.
        held->transactionId.reset();
        held->salesNote = QStringLiteral("table 4");
        SuspendedSalesDialog::Loader loader = [sent]() -> QCoro::Task<Outcome<SuspendedSalesDialog::Sales, QString>> {
            co_return Outcome<SuspendedSalesDialog::Sales, QString>(SuspendedSalesDialog::Sales{sent});
        };
        startDetached([](SuspendedSalesDialog::Loader load, std::shared_ptr<SellsRequest> local, QWidget *context) -> QCoro::Task<> {
            // The last argument supplies the local sales, which are listed together with the
            // loaded ones. The picked sale is dropped, since only the rows matter here.
            co_await SuspendedSalesDialog::pick(std::move(load), [](const SellsRequest &) { return QStringLiteral("Mira Holt"); },
                                                QString(), context, [local] { return SuspendedSalesDialog::Sales{local}; });
        }(loader, held, host));
        QDialog *dialog = waitForDialog(QStringLiteral("suspended-sales-dialog"));
        ASSERT_NE(dialog, nullptr);
        drainEvents();
        // Without AlignAbsolute, Qt mirrors left and right in a right-to-left layout. With the
        // flag, AlignRight means the right edge itself, so the expected value names a physical
        // side.
        const Qt::Alignment start = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
        for (const char *name : {"suspended-sale-41", "suspended-sale-local-CK-10"}) {
            auto *row = dialog->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(row, nullptr) << name;
            const auto lines = row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
            // Guards the loop below, which would pass without checking anything if the row had no
            // labels.
            ASSERT_GE(lines.size(), 2) << name;
            for (const QLabel *line : lines)
                EXPECT_EQ(line->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute), start) << name << ": " << line->text().toStdString();
        }
        ASSERT_NE(dialog->findChild<QLabel *>(QStringLiteral("suspended-sale-not-sent")), nullptr);
        // Closes the dialog and lets its coroutine end before the next direction opens another
        // dialog under the same object name.
        dialog->reject();
        drainEvents();
    }
    // The layout direction belongs to the whole application and would otherwise carry over into
    // tests that run later.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace quillomar::test
