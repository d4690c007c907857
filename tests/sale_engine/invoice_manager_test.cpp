/*
 * Exercises the numbering of invoices and daily orders against the stored configuration record. A
 * test stores a record with scheme, counters and last update, drives the manager, and reads the
 * outcome from the manager and from the box. The manager is never handed the record, so one that
 * is replaced during a run has to show in the next number at once. The counters name the numbers
 * to be given out next, and saving a sale under the current invoice number moves them on.
 */
#include "sale_engine_fixture.h"

#include "features/core/data/model/config_model.h"
#include "features/core/data/repository/state_error.h"
#include "features/sell/domain/invoice_manager.h"
#include "packages/pos_caching/box.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

class InvoiceManagerTest : public SaleEngineTest {
protected:
    // Puts a new record under the one configuration key and so replaces the earlier one. The order
    // of the parameters is not that of the ConfigModel constructor, which takes the secret and the
    // client id first.
    void storeConfig(const QString &prefix, std::int64_t orderNo, std::int64_t counter, const QDateTime &lastUpdate,
                     const QString &clientId = QStringLiteral("client-1"),
                     const QString &secret = QStringLiteral("secret-1"))
    {
        PosBoxManager::configBox().put(
            BoxKey(ConfigModel::kBoxKey),
            std::make_shared<ConfigModel>(secret, clientId, prefix, orderNo, counter, lastUpdate));
    }
    // Reads the box on each call, so a check sees the record written last and not one held from
    // before.
    std::shared_ptr<const ConfigModel> stored() const
    {
        return PosBoxManager::configBox().get<ConfigModel>(BoxKey(ConfigModel::kBoxKey));
    }
    QDateTime at(int day, int hour, int minute) const { return QDateTime(QDate(2026, 1, day), QTime(hour, minute)); }

    // Built with the fixture object, before a test body stores its configuration, so the manager
    // has to look the record up when it is called.
    InvoiceManager manager;
};

// Matching the saved number with the current one makes the call repeatable: AB-12 moves the
// counters from 12 and 4 to 13 and 5, and the same number a second time no longer matches AB-13
// and changes nothing.
TEST_F(InvoiceManagerTest, OnlyTheCurrentNumberAdvancesTheCounters)
{
    clock.setNow(at(5, 10, 0));
    storeConfig(QStringLiteral("AB-"), 4, 12, at(5, 9, 0));
    runTask(manager.initialize());
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("AB-12"));

    struct Case {
        QString saved;
        bool advanced;
        QString invoiceAfter;
        QString orderAfter;
    };
    // The rows run in order on one record, each starting from the counters the row before has
    // left.
    const Case cases[] = {
        {QStringLiteral("AB-11"), false, QStringLiteral("AB-12"), QStringLiteral("4")}, // an older sale saved again
        {QStringLiteral("AB-12"), true, QStringLiteral("AB-13"), QStringLiteral("5")},
        {QStringLiteral("AB-12"), false, QStringLiteral("AB-13"), QStringLiteral("5")}, // the same event twice
        {QStringLiteral(""), false, QStringLiteral("AB-13"), QStringLiteral("5")},
        {QStringLiteral("AB-13"), true, QStringLiteral("AB-14"), QStringLiteral("6")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        EXPECT_EQ(runTask(manager.onInvoiceSaved(c.saved)), c.advanced);
        EXPECT_EQ(manager.invoiceNo(), c.invoiceAfter);
        EXPECT_EQ(manager.orderNo(), c.orderAfter);
    }
    EXPECT_EQ(manager.invoiceIncrementalNo(), QStringLiteral("14"));
    // The record was stored with 9:00 and now carries the clock's time; the change of day is
    // judged by this stamp.
    EXPECT_EQ(stored()->lastUpdate, at(5, 10, 0));
}

TEST_F(InvoiceManagerTest, DailyOrderNumberRestartsAcrossMidnight)
{
    // Last moved yesterday: the start resets the order number and stamps today.
    clock.setNow(at(5, 23, 50));
    storeConfig(QStringLiteral("AB-"), 9, 30, at(4, 18, 0));
    runTask(manager.initialize());
    EXPECT_EQ(manager.orderNo(), QStringLiteral("1"));
    EXPECT_EQ(stored()->lastUpdate, at(5, 23, 50));
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("AB-30"));

    // Replaces the record with one stamped on the clock's own day, so the next save counts on from
    // 15 to 16.
    storeConfig(QStringLiteral("AB-"), 15, 30, at(5, 23, 50));
    clock.setNow(at(5, 23, 59));
    ASSERT_TRUE(runTask(manager.onInvoiceSaved(QStringLiteral("AB-30"))));
    EXPECT_EQ(manager.orderNo(), QStringLiteral("16"));

    // Two minutes later it is 6 January: the save sets the order number to 1 instead of 17, while
    // the invoice counter goes on from 31 to 32. The result is 1 and not 2, so 1 is the next order
    // number of the new day.
    clock.setNow(at(6, 0, 1));
    ASSERT_TRUE(runTask(manager.onInvoiceSaved(QStringLiteral("AB-31"))));
    EXPECT_EQ(manager.orderNo(), QStringLiteral("1"));
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("AB-32"));
    EXPECT_EQ(stored()->lastUpdate, at(6, 0, 1));

    // A start on the same day keeps the order number.
    runTask(manager.initialize());
    EXPECT_EQ(manager.orderNo(), QStringLiteral("1"));
}

// Lowering the counter would give out invoice numbers a second time, so from 9 a value of 5 leaves
// 9 and a value of 20 sets 20.
TEST_F(InvoiceManagerTest, SetInvoiceNoOnlyRaisesTheCounter)
{
    const struct {
        std::int64_t given;
        std::int64_t expected;
    } cases[] = {{5, 9}, {9, 9}, {20, 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        // Stored anew for each row, so that no row starts from a counter raised by the one before.
        storeConfig(QStringLiteral("AB-"), 3, 9, at(5, 9, 0));
        runTask(manager.setInvoiceNo(c.given));
        EXPECT_EQ(stored()->invoiceIncrementalNo, c.expected);
        EXPECT_EQ(stored()->invoiceOrderNo, 3);
        EXPECT_EQ(stored()->invoiceScheme, QStringLiteral("AB-"));
    }
}

// A sign-in writes a new configuration record while the manager runs: every advance works on
// the fresh record and changes only its counters.
TEST_F(InvoiceManagerTest, AConfigurationWrittenMeanwhileIsNeverOverwritten)
{
    clock.setNow(at(5, 10, 0));
    storeConfig(QStringLiteral("OLD-"), 2, 40, at(5, 9, 0), QStringLiteral("old-client"), QStringLiteral("old-secret"));
    runTask(manager.initialize());
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("OLD-40"));

    storeConfig(QStringLiteral("NEW-"), 1, 7, at(5, 9, 30), QStringLiteral("new-client"), QStringLiteral("new-secret"));
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("NEW-7"));
    // OLD-40 was current under the replaced record; now it is compared with NEW-7 and moves
    // nothing.
    EXPECT_FALSE(runTask(manager.onInvoiceSaved(QStringLiteral("OLD-40"))));
    EXPECT_TRUE(runTask(manager.onInvoiceSaved(QStringLiteral("NEW-7"))));
    // The save before has moved the counter to 8 and the order number from 1 to 2; this call
    // raises the counter to 12 and leaves the order number at 2.
    runTask(manager.setInvoiceNo(12));

    const auto config = stored();
    EXPECT_EQ(config->invoiceScheme, QStringLiteral("NEW-"));
    EXPECT_EQ(config->clientId, QStringLiteral("new-client"));
    EXPECT_EQ(config->clientSecret, QStringLiteral("new-secret"));
    EXPECT_EQ(config->invoiceIncrementalNo, 12);
    EXPECT_EQ(config->invoiceOrderNo, 2);
    EXPECT_EQ(manager.invoiceNo(), QStringLiteral("NEW-12"));
}

TEST_F(InvoiceManagerTest, WithoutAConfigurationNothingIsWrittenAndNoNumberIsHandedOut)
{
    runTask(manager.initialize());
    EXPECT_EQ(manager.invoiceNo(), QString());
    EXPECT_EQ(manager.orderNo(), QString());
    EXPECT_EQ(manager.invoiceIncrementalNo(), QString());
    // The empty number equals the empty current number here, and still it must not count as an
    // advance.
    EXPECT_FALSE(runTask(manager.onInvoiceSaved(QString())));
    runTask(manager.setInvoiceNo(50));
    EXPECT_TRUE(PosBoxManager::configBox().isEmpty());
    // Where a number is required its absence is an error: these two calls throw, while the plain
    // getters above return an empty string. The box is checked again afterwards, as a failed call
    // must not leave a record behind.
    EXPECT_THROW(runTask(manager.onSellCreated()), StateError);
    EXPECT_THROW(manager.requireInvoiceNo(), StateError);
    EXPECT_TRUE(PosBoxManager::configBox().isEmpty());

    // The first sign-in writes the record during the run: the number is there at once.
    storeConfig(QStringLiteral("AB-"), 1, 1, at(5, 9, 0));
    EXPECT_EQ(manager.requireInvoiceNo(), QStringLiteral("AB-1"));
}

} // namespace
} // namespace quillomar::test
