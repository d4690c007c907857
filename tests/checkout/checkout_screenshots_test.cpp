// Pictures of the checkout panel and its dialogs in English and Arabic, for a person to look
// at. Runs only when QUILLOMAR_SHOTS_DIR names a folder; with QUILLOMAR_SHOTS_X set as well
// (a real X display with a window manager), the whole X screen is taken with "import" too.
#include "checkout/checkout_widget_fixture.h"

#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"
#include "features/home/invoice_side_view/presentation/invoice_control_side_view.h"
#include "features/home/invoice_side_view/presentation/multiple_pay_dialog.h"
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"
#include "features/home/invoice_side_view/presentation/tendered_cash_dialog.h"
#include "features/sell/data/model/sells_request.h"
#include "support/sample_records.h"
#include "support/screenshots.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace quillomar::test {
namespace {

// Takes the pictures over a cart of 30.00. Each test hands eachLanguage a callback that builds its
// widgets in a new window and saves one picture a round.
class CheckoutShots : public ShotTest<CheckoutWidgetTest> {
public:
    CheckoutShots()
    {
        shotSettleMs_ = 80;
        shotFont_.reset();
    }
    void SetUp() override
    {
        ShotTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // steps below would still run in a skipped test.
        if (skipped())
            return;
        clockIn();
        // 2 at 12.75 and 1 at 4.50 make 30.00, the total that the cash and the split payment
        // pictures use.
        addLine(QStringLiteral("a"), 2, 12.75);
        addLine(QStringLiteral("b"), 1, 4.5);
    }

    // Runs the callback four times, two locales by two window sizes, with suffixes such as
    // _en_1920 and _ar_1024 that keep the picture names apart.
    void eachLanguage(const std::function<void(const QString &suffix, QSize size)> &shoot)
    {
        for (const auto &[language, country] : {std::pair{QStringLiteral("en"), QStringLiteral("US")},
                                                std::pair{QStringLiteral("ar"), QStringLiteral("EG")}})
            for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
                // Comes before the callback, so that its widgets are built in this language and
                // direction.
                setLocale(language, country);
                shoot(QStringLiteral("_%1_%2").arg(language).arg(size.width()), size);
                // Dialogs the callback left open are ended before their parent window is
                // destroyed, and the drain lets pending work finish before the next round. The
                // list is a snapshot, so ending a dialog does not disturb the loop.
                const QWidgetList widgets = QApplication::allWidgets();
                for (QWidget *widget : widgets)
                    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                        dialog->done(QDialog::Rejected);
                window.reset();
                drainEvents();
            }
    }
};

TEST_F(CheckoutShots, PaymentPanelInBothColumnLayouts)
{
    eachLanguage([this](const QString &suffix, QSize size) {
        QWidget *host = showWindow(size.width(), size.height());
        auto *row = new QHBoxLayout(host);
        auto *wide = new InvoiceControlSideView(host);
        // Fixed widths, with the stretch below taking the rest of the row, put both layouts side
        // by side in one picture at either window size.
        wide->setFixedWidth(380);
        auto *narrow = new InvoiceControlSideView(host);
        narrow->setFixedWidth(290); // the buttons get 258: one column
        row->addWidget(wide);
        row->addWidget(narrow);
        row->addStretch(1);
        save(host, QStringLiteral("payment_panel") + suffix);
    });
}

TEST_F(CheckoutShots, CashDialogWithChange)
{
    eachLanguage([this](const QString &suffix, QSize size) {
        QWidget *host = showWindow(size.width(), size.height());
        auto *dialog = new TenderedCashDialog(30_money, QString(), &TenderedCashDialog::submitCash, host);
        dialog->show();
        drainEvents();
        // 50.00 given on 30.00 leaves 20.00 of change to show. The button is found by its object
        // name, which carries the amount with two decimals.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("tendered-quick-50.00")), Qt::LeftButton);
        save(host, QStringLiteral("cash_dialog") + suffix);
    });
}

TEST_F(CheckoutShots, MultiplePaymentWithThreeLines)
{
    eachLanguage([this](const QString &suffix, QSize size) {
        QWidget *host = showWindow(size.width(), size.height());
        auto controller = std::make_shared<MultiplePayController>(nullptr, summary);
        controller->onInit();
        controller->addPaymentLine();
        controller->addPaymentLine();
        // onInit gave the first line and the two calls added the others. This copy serves all the
        // edits below because each line is changed just once.
        auto lines = controller->lines();
        MultiplePayModel::Changes card, cheque;
        card.amount = 10_money;
        card.method = PaymentMethods::card;
        cheque.amount = 5_money;
        cheque.method = PaymentMethods::cheque;
        cheque.reference = QStringLiteral("000712");
        MultiplePayModel::Changes first;
        // 15, 10 and 5 make up the cart's 30.00, so the picture shows a sale paid in full.
        first.amount = 15_money;
        controller->onPaymentModelChanged(lines[0].copyWith(first));
        controller->onPaymentModelChanged(lines[1].copyWith(card));
        controller->onPaymentModelChanged(lines[2].copyWith(cheque));
        auto *dialog = new MultiplePayDialog(controller, host);
        dialog->show();
        save(host, QStringLiteral("multiple_pay") + suffix);
        dialog->done(QDialog::Rejected);
    });
}

TEST_F(CheckoutShots, SuspendedSalesList)
{
    eachLanguage([this](const QString &suffix, QSize size) {
        QWidget *host = showWindow(size.width(), size.height());
        SuspendedSalesDialog::Sales sales;
        for (int i = 0; i < 3; ++i) {
            // Gives CK-20 to CK-22 with totals 12.5, 25 and 37.5. The one arg call fills both
            // places in the date, so the first sale is dated 2026-01-02 12:05:00.
            auto sale = SaleBuilder(QStringLiteral("CK-%1").arg(20 + i))
                            .status(std::nullopt)
                            .transaction(300 + i)
                            .total(QString::number(12.5 * (i + 1)))
                            .on(QStringLiteral("2026-01-0%1 1%1:05:00").arg(i + 2))
                            .build();
            // The middle sale alone has a note, so the list shows rows with and without one.
            if (i == 1)
                sale->salesNote = QStringLiteral("Pick up after lunch");
            sales.push_back(sale);
        }
        auto *dialog = new SuspendedSalesDialog(
            [sales]() -> QCoro::Task<Outcome<SuspendedSalesDialog::Sales, QString>> { co_return sales; },
            [](const SellsRequest &) { return QStringLiteral("Mira Holt"); }, QString(), host);
        dialog->show();
        save(host, QStringLiteral("suspended_sales") + suffix);
        dialog->done(QDialog::Rejected);
    });
}

} // namespace
} // namespace quillomar::test
