// What every sale request ends in, seen from the till: a failure of any kind reaches the cashier
// as one translated error naming its invoice, the customer on screen is always sellable, every
// request is answered, and a return of one invoice runs once at a time.
#include "scenario_fixture.h"

#include "support/money_literal.h"

#include <QMutex>

namespace quillomar::test {
namespace {

using OutcomeScenarios = SaleScenarioTest;

// The warnings written to the debug log while it lives.
class WarningLog {
public:
    WarningLog()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QString text() const
    {
        QMutexLocker lock(&mutex_);
        return lines_.join(QLatin1Char('\n'));
    }

private:
    static WarningLog *&current()
    {
        static WarningLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (WarningLog *log = current()) {
            QMutexLocker lock(&log->mutex_);
            log->lines_ << message;
        }
    }
    mutable QMutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(OutcomeScenarios, AFailureWhileBuildingTheSaleReachesTheCashierAsTheGenericTranslatedError)
{
    openTill();
    // A catalogue row whose variation id is no number cannot become a sale line.
    tapProduct(QStringLiteral("not-a-number"));
    WarningLog log;
    tenderCash(50);

    EXPECT_EQ(errors, (std::vector<PostedError>{{QStringLiteral("invoice_could_not_be_saved"), QStringLiteral("AB-7")}}));
    EXPECT_EQ(redBanners, QStringList{translate(QStringLiteral("invoice_could_not_be_saved"))});
    EXPECT_NE(redBanners.front(), QStringLiteral("invoice_could_not_be_saved")) << "shown translated";
    EXPECT_TRUE(log.text().contains(QStringLiteral("building a sale failed"))) << "the detail goes to the log";
    EXPECT_EQ(storedRecords(), 0);
    EXPECT_EQ(cartQuantities(), std::vector<std::int64_t>{1});
}

TEST_F(OutcomeScenarios, TheCustomerOnScreenIsSellableWhateverThePickerLastSearched)
{
    openTill();
    pickCustomer(QStringLiteral("7"));
    customers().onSearchForCustomer(QStringLiteral("zz"));
    ASSERT_TRUE(customers().customers().empty());
    tapProduct(QStringLiteral("31"));
    tenderCash(50);
    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    EXPECT_EQ(storedSale(QStringLiteral("AB-7"))->contactId, QStringLiteral("7"));
}

TEST_F(OutcomeScenarios, EveryRequestIsAnsweredEvenWhenTwoTendersArriveTogether)
{
    openTill();
    tapProduct(QStringLiteral("31"));
    // A double tap on the confirm button: both requests are on the bus before the first is saved.
    EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of({payment(50)}));
    EventBusDispatcher::fire(pos_event::OnSellWithMultiplePayment::of({payment(50)}));
    settle();

    // One sale stored; the other request is answered with an error for the same invoice, so a
    // waiting dialog hears back either way.
    EXPECT_EQ(created, QStringList{QStringLiteral("AB-7")});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().invoiceNo, QStringLiteral("AB-7"));
    EXPECT_EQ(storedRecords(), 1);
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-8"));
}

TEST_F(OutcomeScenarios, AnEditedDraftIsFinishedUnderItsOwnNumberAndTheCounterStays)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("draft"));
    post(pos_event::OnEditSell{QStringLiteral("AB-3")});
    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    EXPECT_EQ(cartQuantities(), std::vector<std::int64_t>{2});
    EXPECT_EQ(summary().subTotal(), 20.0_money);

    post(pos_event::OnCreateSell{PaymentMethods::card});

    ASSERT_TRUE(errors.empty()) << errors.front().key.toStdString();
    EXPECT_EQ(created, QStringList{QStringLiteral("AB-3")});
    const auto sale = storedSale(QStringLiteral("AB-3"));
    EXPECT_EQ(sale->status, QStringLiteral("final"));
    EXPECT_EQ(sale->transactionDate, QStringLiteral("2026-01-04 10:00:00.000"));
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-7"));
    EXPECT_FALSE(panel().isInEditMode());
    EXPECT_TRUE(cart().orders().empty());
}

TEST_F(OutcomeScenarios, ADraftIsDeletedOnlyByAClockedInCashierAtItsOwnBranch)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("draft"));
    post(pos_event::OnUserClockStatusChanged{false});
    post(pos_event::OnDeleteSell{QStringLiteral("AB-3")});
    EXPECT_EQ(warnings, QStringList{toString(PosWarning{pos_warning::UserNotClockedIn{}})});
    EXPECT_TRUE(storedSale(QStringLiteral("AB-3")));

    post(pos_event::OnUserClockStatusChanged{true});
    post(pos_event::OnDeleteSell{QStringLiteral("AB-3")});
    EXPECT_TRUE(errors.empty()) << errors.front().key.toStdString();
    EXPECT_FALSE(storedSale(QStringLiteral("AB-3")));
}

TEST_F(OutcomeScenarios, APrintRequestPrintsTheStoredSaleAndAnUnknownInvoiceIsNotFound)
{
    openTill();
    tapProduct(QStringLiteral("31"));
    tenderCash(50);
    ASSERT_TRUE(storedSale(QStringLiteral("AB-7")));
    redBanners.clear();

    printers->calls.clear();
    post(pos_event::OnPrintSell{QStringLiteral("AB-7")});
    settle();
    ASSERT_EQ(printers->calls.size(), 1u) << "no printer chosen: the receipt is previewed";
    EXPECT_TRUE(printers->calls.front().startsWith(QStringLiteral("preview"))) << printers->calls.front().toStdString();
    post(pos_event::OnPrintSell{QStringLiteral("AB-99")});
    settle();
    EXPECT_EQ(printers->calls.size(), 1u);
    EXPECT_EQ(redBanners, (QStringList{translate(QStringLiteral("invoice_not_found"))}));
}

// Returns are built by a stand-in here: the whole sale as one return, with a key per build.
class ReturnScenarios : public SaleScenarioTest {
public:
    void SetUp() override
    {
        SaleScenarioTest::SetUp();
        builds = 0;
        customerNames.clear();
        duringBuild = nullptr;
        returnBuilder = [this](const SellsRequestPtr &sale, const std::optional<ReturnQuantities> &,
                               const std::optional<ReturnQuantities> &,
                               const std::optional<QString> &customerName) -> SellReturnRequestPtr {
            const int key = ++builds;
            customerNames << customerName.value_or(QStringLiteral("none"));
            if (auto during = std::exchange(duringBuild, nullptr))
                during();
            return std::make_shared<SellReturnRequest>(
                sale->transactionId, sale->transactionDate, sale->invoiceNo, std::nullopt, std::nullopt,
                SellReturnRequest::Lines{}, false, WholeOrReal<Money>::ofReal(Money::fromWhole(20)), customerName, sale->locationId,
                QString::number(key));
        };
    }

    int builds = 0;
    QStringList customerNames;
    // Runs once, inside the next build, while that return is in progress.
    std::function<void()> duringBuild;
};

TEST_F(ReturnScenarios, ASecondReturnOfTheSameInvoiceWhileOneRunsAnswersNoneAtOnce)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("final"));
    storeSale(QStringLiteral("AB-4"), QStringLiteral("final"));

    std::optional<QString> sameInvoice = QStringLiteral("unanswered");
    std::optional<QString> otherInvoice;
    duringBuild = [&] {
        sameInvoice = runTask(eventBus().submitReturn(QStringLiteral("AB-3"), std::nullopt, std::nullopt));
        otherInvoice = runTask(eventBus().submitReturn(QStringLiteral("AB-4"), std::nullopt, std::nullopt));
    };
    const auto first = submitReturn(QStringLiteral("AB-3"));

    EXPECT_EQ(first, QStringLiteral("RN-AB-3#1"));
    EXPECT_EQ(sameInvoice, std::nullopt) << "answered none at once";
    EXPECT_EQ(otherInvoice, QStringLiteral("RN-AB-4#2")) << "another invoice's return runs meanwhile";
    EXPECT_EQ(builds, 2) << "the refused request built nothing";
    EXPECT_TRUE(errors.empty()) << "and showed nothing";
    ASSERT_TRUE(sales().getSellReturnById(QStringLiteral("RN-AB-3#1")).isValue());
    EXPECT_EQ(banners.count(translate(QStringLiteral("return_created_successfully"))), 2);

    // Once the first has ended, the invoice can be returned again.
    EXPECT_EQ(submitReturn(QStringLiteral("AB-3")), QStringLiteral("RN-AB-3#3"));
    // A return touches neither the cart numbering nor the sale events.
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(numbering().invoiceNo(), QStringLiteral("AB-7"));
}

TEST_F(ReturnScenarios, AReturnKeepsItsCustomerNameWhateverThePickerLastSearched)
{
    openTill();
    storeSale(QStringLiteral("AB-3"), QStringLiteral("final"));
    customers().onSearchForCustomer(QStringLiteral("zz"));

    ASSERT_EQ(submitReturn(QStringLiteral("AB-3")), QStringLiteral("RN-AB-3#1"));
    EXPECT_EQ(customerNames, QStringList{QStringLiteral("Mira Holt")});
    const auto stored = sales().getSellReturnById(QStringLiteral("RN-AB-3#1"));
    ASSERT_TRUE(stored.isValue());
    EXPECT_EQ(stored.value()->customerName, QStringLiteral("Mira Holt"));
}

} // namespace
} // namespace quillomar::test
