/*
 * Exercises SellController against the real repository and box database: a sale handed to
 * createSell is completed with shipping and discount values, stored through the repository and
 * announced on the event bus. The fixture listens to the bus and turns the events into short
 * texts, so the tests can compare what was stored with what was announced, and in which order.
 * Stored sales are read back from the box under their invoice number. The usage report and the
 * decision whether a local session is open are static functions checked from tables, the latter
 * without the fixture.
 */
#include "sale_engine_fixture.h"

#include "features/core/data/model/clock_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell/domain/sell_controller.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "packages/event_handler/service/sale_bus_notices.h"
#include "packages/pos_caching/box.h"
#include "sale_records/sale_support.h"
#include "support/money_literal.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace quillomar::test {
namespace {

// The real repository behind a store that takes a moment, as a slow disk does: a second save
// can then arrive while the first one waits.
class SlowSellStore final : public SellRepositoryImpl {
public:
    SlowSellStore() : SellRepositoryImpl([] { return QStringLiteral("2"); }) {}
    QCoro::Task<TextOutcome<NoValue>> cacheSell(SellRequestModelPtr record) override
    {
        // The timer suspends the coroutine and gives control back to the caller, so createSell
        // returns while its save is still open. The record is a by-value parameter and lives in
        // the coroutine frame, which keeps it valid across the wait.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await SellRepositoryImpl::cacheSell(std::move(record));
    }
};

std::shared_ptr<SellsRequest> controllerSale(const QString &invoiceNo, const QString &status = QStringLiteral("final"))
{
    auto sale = std::make_shared<SellsRequest>(*sampleSale());
    sale->invoiceNo = invoiceNo;
    sale->status = status;
    return sale;
}

class SellControllerTest : public SaleEngineTest {
protected:
    void SetUp() override
    {
        SaleEngineTest::SetUp();
        subscription_ = std::make_unique<BusSubscription>(
            EventBusDispatcher::stream().listen([this](const PosEventState &event) { events.push_back(event); }));
    }
    void TearDown() override
    {
        // The listener writes into this fixture, so it is detached before the base class drains
        // the event loop and closes the database; events delivered during that drain are no longer
        // recorded.
        subscription_.reset();
        SaleEngineTest::TearDown();
    }
    // The events posted so far, as "created <number>" and "error <text>".
    QStringList posted()
    {
        drainEvents();
        QStringList lines;
        // The recorded events are not cleared, so a later call returns the earlier lines as well
        // and expected lists hold the test's whole history. Other kinds of event are skipped. An
        // error has to carry a message: std::get throws on another alternative.
        for (const auto &event : events) {
            if (const auto *created = std::get_if<pos_event::OnSellCreated>(&event))
                lines << QStringLiteral("created ") + created->invoiceNo;
            else if (const auto *error = std::get_if<pos_event::OnError>(&event))
                lines << QStringLiteral("error ") + std::get<pos_error::Message>(error->error).message;
        }
        return lines;
    }
    std::shared_ptr<const SellsRequest> stored(const QString &key) { return PosBoxManager::sellsBox().get<SellsRequest>(key); }
    // The controller's notices wired to the bus, as the application wires them.
    static SellControllerNotices onBus()
    {
        SellControllerNotices notices;
        postSaleNoticesOnBus(notices);
        return notices;
    }

    std::shared_ptr<SellRepositoryImpl> repository = std::make_shared<SellRepositoryImpl>([] { return QStringLiteral("2"); });
    std::vector<PosEventState> events;

private:
    std::unique_ptr<BusSubscription> subscription_;
};

TEST_F(SellControllerTest, ASaleGetsTheShippingAndDiscountValuesItLacks)
{
    SellController controller(repository, onBus());
    auto bare = controllerSale(QStringLiteral("C-1"));
    bare->shippingAddress.reset();
    bare->shippingStatus.reset();
    bare->shippingDetails.reset();
    bare->deliveredTo.reset();
    bare->shippingCharges.reset();
    bare->discountAmount.reset();
    bare->discountType.reset();
    runTask(controller.createSell(bare));
    const auto first = stored(QStringLiteral("C-1"));
    ASSERT_TRUE(first);
    // An absent optional does not equal an empty string, so these checks prove that the missing
    // fields were filled and not just left out.
    EXPECT_EQ(first->shippingAddress, QString());
    EXPECT_EQ(first->shippingStatus, QString());
    EXPECT_EQ(first->shippingDetails, QString());
    EXPECT_EQ(first->deliveredTo, QString());
    EXPECT_EQ(first->shippingCharges, 0_money);
    EXPECT_EQ(first->discountAmount, 0_money);
    EXPECT_EQ(first->discountType, QStringLiteral("fixed"));

    // Entered shipping values fill what the sale lacks and are cleared after the save; a
    // discount the sale carries stays.
    controller.setShippingAddress(QStringLiteral("1 Quay St"));
    controller.setShippingCharges(QStringLiteral("12.5"));
    controller.setShippingBill(QStringLiteral("B-9"));
    auto discounted = controllerSale(QStringLiteral("C-2"));
    discounted->shippingAddress.reset();
    discounted->shippingCharges.reset();
    discounted->discountAmount = 5.0_money;
    discounted->discountType = QStringLiteral("percentage");
    runTask(controller.createSell(discounted));
    const auto second = stored(QStringLiteral("C-2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->shippingAddress, QStringLiteral("1 Quay St"));
    EXPECT_EQ(second->shippingCharges, 12.5_money);
    EXPECT_EQ(second->discountAmount, 5_money);
    EXPECT_EQ(second->discountType, QStringLiteral("percentage"));
    EXPECT_EQ(controller.shippingAddress.value(), QString());
    EXPECT_EQ(controller.shippingBill.value(), QString());
    EXPECT_EQ(posted(), QStringList({"created C-1", "created C-2"}));
}

TEST_F(SellControllerTest, ASecondSaveWhileOneRunsIsAnsweredWithAnErrorAndStoresNothing)
{
    SellController controller(std::make_shared<SlowSellStore>(), onBus());
    // A QCoro task starts running when it is called, so the guard is already set here, before
    // runTask drives the event loop; the slow store holds the save open at its timer.
    auto first = controller.createSell(controllerSale(QStringLiteral("F-1")));
    EXPECT_TRUE(controller.isSaving.value());
    auto second = controller.createSell(controllerSale(QStringLiteral("F-2")));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_FALSE(controller.isSaving.value());
    EXPECT_TRUE(stored(QStringLiteral("F-1")));
    EXPECT_FALSE(stored(QStringLiteral("F-2")));
    // The refusal comes first: the second call meets the guard at once, while the first sale is
    // announced after its 5 ms wait.
    EXPECT_EQ(posted(), QStringList({"error sale_already_saving", "created F-1"}));
}

TEST_F(SellControllerTest, ARefusedSaveEndsAsOneErrorEvent)
{
    SellController controller(repository, onBus());
    runTask(controller.createSell(controllerSale(QStringLiteral("E-1"))));
    // Entered after the successful save and before the two refused ones. Clearing the entered
    // values belongs to a successful save, so this text has to survive both refusals.
    controller.setShippingAddress(QStringLiteral("kept"));
    runTask(controller.createSell(controllerSale(QStringLiteral("E-1"), QStringLiteral("draft"))));
    // No number: refused, never stored under an empty key.
    runTask(controller.createSell(controllerSale(QString())));
    EXPECT_EQ(posted(), QStringList({"created E-1", "error saved_invoice_cannot_be_overwritten",
                                     "error invoice_could_not_be_saved"}));
    EXPECT_EQ(stored(QStringLiteral("E-1"))->status, QStringLiteral("final"));
    EXPECT_EQ(controller.shippingAddress.value(), QStringLiteral("kept"));
    EXPECT_EQ(PosBoxManager::sellsBox().length(), 1);
    EXPECT_FALSE(controller.isSaving.value());

    runTask(controller.deleteDraftSell(QStringLiteral("E-1")));
    EXPECT_EQ(posted().last(), QStringLiteral("error draft_delete_local_only"));
}

TEST_F(SellControllerTest, UnreadableShippingChargesFailTheSaveAndReleaseTheGuard)
{
    SellController controller(repository, onBus());
    controller.setShippingCharges(QStringLiteral("twelve"));
    auto sale = controllerSale(QStringLiteral("G-1"));
    // Cleared so that the save has to use the entered text; entered values fill what a sale lacks.
    sale->shippingCharges.reset();
    // The exception travels through the task to the caller instead of becoming an error event. The
    // guard has to be released on this path too, or later saves would be answered as already
    // saving.
    EXPECT_THROW(runTask(controller.createSell(sale)), std::invalid_argument);
    EXPECT_FALSE(controller.isSaving.value());
    EXPECT_TRUE(PosBoxManager::sellsBox().isEmpty());
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(SellControllerTest, WithoutNoticesSavesAndRefusalsStillEndQuietly)
{
    // Empty notices: storing and refusing have to work with nobody to tell, and the refused draft
    // must leave the final sale in place.
    SellController controller(repository, {});
    runTask(controller.createSell(controllerSale(QStringLiteral("Q-1"))));
    runTask(controller.createSell(controllerSale(QStringLiteral("Q-1"), QStringLiteral("draft"))));
    runTask(controller.deleteDraftSell(QStringLiteral("Q-1")));
    EXPECT_EQ(stored(QStringLiteral("Q-1"))->status, QStringLiteral("final"));
    EXPECT_FALSE(controller.isSaving.value());
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(SellControllerTest, EachStoredSaleMakesItsUsageReport)
{
    const auto make = [](const QString &status, std::optional<std::int64_t> credit) {
        auto sale = controllerSale(QStringLiteral("U-1"), status);
        sale->isCreditSale = credit;
        return sale;
    };
    using Report = SellController::SaleReport;
    // A final sale is reported with "cash", the amount 20.85 and an empty first field; a suspended
    // sale, quotation or draft gives its status there and leaves the remaining fields at their
    // defaults.
    const struct {
        const char *name;
        std::shared_ptr<SellsRequest> sale;
        bool connected;
        Report expected;
    } cases[] = {
        {"credit sale online", make(QStringLiteral("final"), 1), true, {{}, true, {"cash"}, false, 20.85}},
        {"final sale offline", make(QStringLiteral("final"), std::nullopt), false, {{}, false, {"cash"}, true, 20.85}},
        {"suspended", make(QStringLiteral("suspend"), std::nullopt), true, {QStringLiteral("suspend")}},
        {"quotation", make(QStringLiteral("quotation"), std::nullopt), true, {QStringLiteral("quotation")}},
        {"draft", make(QStringLiteral("draft"), std::nullopt), true, {QStringLiteral("draft")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SellController::reportFor(*c.sale, c.connected), c.expected);
    }
    auto untotalled = make(QStringLiteral("final"), std::nullopt);
    untotalled->finalTotal = std::nullopt;
    // Without a final total the amount stays absent; it is not reported as 0.
    EXPECT_EQ(SellController::reportFor(*untotalled, true).amount, std::nullopt);
}

// Successful clock-in and clock-out records of the asked user decide, by highest sequence, then
// later time, then later place in the list; the session is open if the winner is a clock-in.
// Sequence 3 at nine thus beats sequence 2 at ten. A missing sequence counts as 0, and a record
// without a business is accepted, while one of another business is not.
TEST(LocalSessionStateTest, TheLatestSuccessfulClockRecordOfTheUserDecides)
{
    const QDateTime nine(QDate(2026, 1, 5), QTime(9, 0));
    const QDateTime ten(QDate(2026, 1, 5), QTime(10, 0));
    const auto record = [](QString type, QString user, std::optional<std::int64_t> sequence, QDateTime at,
                           bool success = true, std::optional<QString> business = QStringLiteral("1")) {
        return std::make_shared<const ClockModel>(at, success, std::nullopt, type, user, business, sequence);
    };
    using Records = std::vector<std::shared_ptr<const ClockModel>>;
    const QString in = QStringLiteral("clock_in");
    const QString out = QStringLiteral("clock_out");
    const QString me = QStringLiteral("7");
    const QString other = QStringLiteral("8");
    const struct {
        const char *name;
        Records records;
        // The stored flag answers when the list holds no successful clock-in or clock-out. A
        // successful one of another user or business does not decide for this user, yet it still
        // rules the flag out, and the session counts as closed. Rows decided by records carry a
        // flag opposite to the expected answer, so a wrong fallback shows.
        bool storedFlag;
        // An empty user id gives a closed session even with the flag set.
        QString userId;
        bool expected;
    } cases[] = {
        {"higher sequence wins over later time", {record(in, me, 3, nine), record(out, me, 2, ten)}, false, me, true},
        {"equal sequence: later time", {record(in, me, 2, ten), record(out, me, 2, nine)}, false, me, true},
        {"equal sequence: later time out", {record(in, me, 2, nine), record(out, me, 2, ten)}, true, me, false},
        {"equal sequence and time: later in scan", {record(out, me, 2, nine), record(in, me, 2, nine)}, false, me, true},
        {"absent sequence counts as 0", {record(in, me, std::nullopt, ten), record(out, me, 1, nine)}, true, me, false},
        {"failed record does not count", {record(in, me, 5, ten, false), record(out, me, 1, nine)}, true, me, false},
        {"only failed records: stored flag", {record(in, me, 5, ten, false)}, true, me, true},
        {"only failed records: flag off", {record(in, me, 5, ten, false)}, false, me, false},
        {"other user's clock-in only", {record(in, other, 1, ten)}, true, me, false},
        {"other business does not count", {record(in, me, 1, ten, true, QStringLiteral("9"))}, true, me, false},
        {"record without business counts", {record(in, me, 1, ten, true, std::nullopt)}, false, me, true},
        {"other types ignored", {record(QStringLiteral("break"), me, 1, ten)}, true, me, true},
        {"no records: stored flag", {}, true, me, true},
        {"no user", {record(in, me, 1, ten)}, true, QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalSessionState::isOpen(QStringLiteral("1"), c.storedFlag, c.records, c.userId), c.expected);
    }
}

} // namespace
} // namespace quillomar::test
