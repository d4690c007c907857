// A cashier's day run by the real application against the local back-end, checked afterwards on
// both sides.

#include "support/till_day.h"

#include "features/sell/data/model/sells_request.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

using CashierDayTest = TillDay;

TEST_F(CashierDayTest, SignInOpenTheRegisterScanTwoProductsSellForCashAndUploadOnce)
{
    startApplication();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(scanProduct(1));
    ASSERT_NO_FATAL_FAILURE(scanProduct(2));
    const QString invoiceNo = payCash();
    ASSERT_FALSE(invoiceNo.isEmpty()) << shown();
    const qint64 payable = textCents(*storedSale(invoiceNo)->finalTotal);

    pushNow();
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto stored = storedSale(invoiceNo);
            return stored && stored->isSync;
        },
        10000));

    // The back-end holds it once, with the device's total to the cent.
    const auto &uploads = server->uploads();
    ASSERT_EQ(uploads.sales().size(), 1u);
    const auto *held = uploads.sale(invoiceNo);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->deliveries, 1);
    EXPECT_EQ(textCents(rowText(held->row, "final_total")), payable);
    EXPECT_EQ(rowText(held->row, "invoice_no"), invoiceNo);

    // The device marks it synced with the back-end's id.
    const auto synced = storedSale(invoiceNo);
    ASSERT_NE(synced, nullptr);
    EXPECT_TRUE(synced->isSync);
    ASSERT_TRUE(synced->transactionId);
    EXPECT_EQ(*synced->transactionId, held->id);

    // A second push sends nothing again.
    pushNow();
    EXPECT_EQ(uploads.sales().size(), 1u);
    EXPECT_EQ(uploads.sale(invoiceNo)->deliveries, 1);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

} // namespace
} // namespace quillomar::test
