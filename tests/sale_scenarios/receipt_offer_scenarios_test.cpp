// The till on screen: after a stored sale or return the cashier is offered a receipt over the
// root window, and only a confirmation asks for a print.
#include "on_screen_fixture.h"
#include "support/screenshots.h"

#include <QPointer>

namespace quillomar::test {
namespace {

using ReceiptOfferScenarios = OnScreenScenarioTest;

TEST_F(ReceiptOfferScenarios, AStoredSaleOffersItsReceiptAndOnlyAConfirmationAsksForAPrint)
{
    openTillOnScreen();
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "print" : "skip");
        printRequests.clear();
        printers->calls.clear();
        const QString invoiceNo = numbering().invoiceNo();
        tapProduct(QStringLiteral("31"));
        tenderCash(50);
        ASSERT_TRUE(storedSale(invoiceNo));

        // The offer deletes itself once answered, so it is watched through a guarded pointer.
        QPointer<QDialog> dialog = visibleDialog(QStringLiteral("print-receipt-prompt"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(labelTexts(dialog).contains(translate(QStringLiteral("print_receipt_title"))));
        EXPECT_TRUE(labelTexts(dialog).contains(
            translateParams(QStringLiteral("print_receipt_message"), {{QStringLiteral("invoice"), invoiceNo}})));
        auto *print = dialog->findChild<QPushButton *>(QStringLiteral("print-receipt-confirm"));
        auto *skip = dialog->findChild<QPushButton *>(QStringLiteral("print-receipt-skip"));
        ASSERT_TRUE(print && skip);
        EXPECT_TRUE(print->hasFocus()) << "printing is the default answer";
        EXPECT_FALSE(print->icon().isNull());
        EXPECT_TRUE(printRequests.isEmpty()) << "nothing printed before the cashier answers";

        QTest::mouseClick(confirm ? print : skip, Qt::LeftButton);
        settle();
        EXPECT_FALSE(dialog && dialog->isVisible());
        if (confirm) {
            EXPECT_EQ(printRequests, QStringList{invoiceNo});
            EXPECT_EQ(printers->calls.size(), 1u) << "the receipt went to the printers once";
        } else {
            EXPECT_TRUE(printRequests.isEmpty());
        }
    }
}

TEST_F(ReceiptOfferScenarios, AStoredReturnOffersItsReceipt)
{
    returnBuilder = [](const SellsRequestPtr &sale, const std::optional<ReturnQuantities> &,
                       const std::optional<ReturnQuantities> &, const std::optional<QString> &name) {
        return std::make_shared<const SellReturnRequest>(sale->transactionId, sale->transactionDate, sale->invoiceNo,
                                                         std::nullopt, std::nullopt, SellReturnRequest::Lines{}, false,
                                                         WholeOrReal<Money>::ofReal(Money::fromWhole(20)), name, sale->locationId, QStringLiteral("1"));
    };
    openTillOnScreen();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("final"));
    ASSERT_EQ(submitReturn(QStringLiteral("AB-3")), QStringLiteral("RN-AB-3#1"));

    QDialog *dialog = visibleDialog(QStringLiteral("print-return-prompt"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelTexts(dialog).contains(translate(QStringLiteral("print_return_receipt_message"))));
    printers->calls.clear();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("print-return-confirm")), Qt::LeftButton);
    settle();
    EXPECT_EQ(printers->calls.size(), 1u) << "the return receipt went to the printers once";
}

// Pictures of the offer over the root window in English and Arabic at two window sizes, for a
// person to look at. Runs only when QUILLOMAR_SHOTS_DIR names a folder.
TEST_F(ReceiptOfferScenarios, Pictures)
{
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    useShotFont(ShotFamilies::packagedOnly);
    struct Shot {
        AppLocale locale;
        QSize size;
    };
    for (const Shot &shot : {Shot{AppLocale(QStringLiteral("en"), QStringLiteral("US")), QSize(1920, 1080)},
                             Shot{AppLocale(QStringLiteral("en"), QStringLiteral("US")), QSize(1024, 768)},
                             Shot{AppLocale(QStringLiteral("ar"), QStringLiteral("EG")), QSize(1920, 1080)},
                             Shot{AppLocale(QStringLiteral("ar"), QStringLiteral("EG")), QSize(1024, 768)}}) {
        TearDown();
        SetUp();
        openTillOnScreen(shot.size);
        LocalizationService::switchInterfaceLocale(shot.locale);
        settle();
        tapProduct(QStringLiteral("31"));
        tenderCash(50);
        QDialog *dialog = visibleDialog(QStringLiteral("print-receipt-prompt"));
        ASSERT_NE(dialog, nullptr);
        shots.save(root.get(), QStringLiteral("receipt_offer_%1_%2x%3")
                                   .arg(shot.locale.languageCode())
                                   .arg(shot.size.width())
                                   .arg(shot.size.height()),
                   300);
    }
}

} // namespace
} // namespace quillomar::test
