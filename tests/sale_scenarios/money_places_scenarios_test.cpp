// Carts in the business's currency, from the cart to the paper: every amount the cashier reads
// on the cart rows, the cash dialog and the receipt, and every amount stored and uploaded, is in
// the currency's places, the shown parts add up to the shown whole, and each place shows the
// same figures.
#include "scenario_fixture.h"
#include "support/money_literal.h"

#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"
#include "features/home/home_left_view/presentation/order_container/quantity_modifier.h"
#include "features/home/invoice_side_view/presentation/tendered_cash_dialog.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/printing/data/models/receipt_context.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "support/till_day_close.h"
#include "utils/backend_value.h"
#include "utils/money.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include <cctype>
#include <string>
#include <vector>

namespace quillomar::test {
namespace {

// One cart line: the tile's price, then the line edit sheet's price without and with tax and
// its discount, and the quantity.
struct CartLine {
    // Prices are texts, so 2.345 reaches the cart as exactly that amount.
    const char *priceExTax;
    const char *priceIncTax;
    std::int64_t quantity;
    const char *discountType; // null for none
    // A percentage or an amount, depending on the type. It is ignored in effect when the type is
    // null, where the rows give 0.
    double discount;
};

// The input of one cart and the texts expected from it. The same expected texts serve the cart,
// the dialog, the upload and the receipt, so the places cannot disagree unnoticed.
struct MoneyCase {
    const char *name;
    const char *currency;
    std::vector<CartLine> lines;
    DiscountType invoiceDiscountType;
    double invoiceDiscount;
    double shipping;
    std::int64_t points;
    // What every place shows.
    std::vector<const char *> lineTotals;
    // Compared as text, so the number of places counts: zero is "0.00", "0" or "0.000" depending
    // on the currency.
    const char *subtotal;
    const char *discount;
    const char *pointsAmount;
    const char *total;
    // The tax contained in the total, not an amount added to it.
    const char *taxIncluded;
};

// Seven make 16.128: shown as 16.13 with two places and in full with three.
const CartLine espresso{"2.5", "2.88", 7, "fixed", 0.5}; // 2.304 each after 0.50 off without tax
// Three make 7.035, a half that has to round up to 7.04 with two places. The equal prices mean it
// carries no tax.
const CartLine edited{"2.345", "2.345", 3, nullptr, 0};
const CartLine pastry{"4.10", "4.10", 1, nullptr, 0};

const MoneyCase kCases[] = {
    {"fixed line discount on a tax-inclusive price", "SAR", {espresso}, DiscountType::fixed, 0, 0, 0,
     {"16.13"}, "16.13", "0.00", "0.00", "16.13", "2.13"},
    {"percentage line discount", "SAR", {{"10", "11.5", 3, "percentage", 15}}, DiscountType::fixed, 0, 0, 0,
     {"29.33"}, "29.33", "0.00", "0.00", "29.33", "3.83"},
    {"price with three decimals", "SAR", {edited}, DiscountType::fixed, 0, 0, 0,
     {"7.04"}, "7.04", "0.00", "0.00", "7.04", "0.00"},
    {"10 % invoice discount: the tax is that of what is paid", "SAR", {espresso, edited},
     DiscountType::percentage, 10, 0, 0, {"16.13", "7.04"}, "23.17", "2.32", "0.00", "20.85", "1.92"},
    {"15 % invoice discount", "SAR", {pastry}, DiscountType::percentage, 15, 0, 0,
     {"4.10"}, "4.10", "0.62", "0.00", "3.48", "0.00"},
    {"shipping", "SAR", {pastry}, DiscountType::fixed, 0, 2.5, 0,
     {"4.10"}, "4.10", "0.00", "0.00", "6.60", "0.00"},
    // Points come off what is paid like a discount: the tax printed is the tax of the 6.13 paid, as
    // the back-end's tax report counts it.
    {"reward points", "SAR", {espresso}, DiscountType::fixed, 0, 0, 10,
     {"16.13"}, "16.13", "0.00", "10.00", "6.13", "0.81"},
    {"no decimals", "JPY", {{"250", "288", 7, "fixed", 50}}, DiscountType::percentage, 10, 0, 0,
     {"1613"}, "1613", "161", "0", "1452", "192"},
    {"three decimals", "KWD", {espresso, edited}, DiscountType::percentage, 15, 0, 0,
     {"16.128", "7.035"}, "23.163", "3.474", "0.000", "19.689", "1.809"},
    {"three decimals, whole price", "KWD", {{"12.79", "12.79", 1, nullptr, 0}}, DiscountType::fixed, 0, 0, 0,
     {"12.790"}, "12.790", "0.000", "0.000", "12.790", "0.000"},
};

// Reads a shown amount back into money, dropping the commas that group thousands. Unreadable text
// is recorded as a failure and counts as zero, so the test goes on and reports the remaining
// places too.
Money amountOf(const QString &text)
{
    const std::optional<Money> amount = Money::of(QStringView(QString(text).remove(QLatin1Char(','))));
    EXPECT_TRUE(amount) << text.toStdString();
    return amount.value_or(Money());
}

class MoneyPlacesScenarios : public SaleScenarioTest, public ::testing::WithParamInterface<MoneyCase> {
public:
    // Hides the fixture's function of the same name. It first stores a business with reward points
    // enabled and then calls the hidden one, whose qualified name keeps this from calling itself.
    static void putCurrency(const char *code)
    {
        CheckoutSettings settings;
        settings.enableRp = true;
        putBusiness(1, settings);
        SaleScenarioTest::putCurrency(code);
    }

    // The cashier fills the cart as the case says.
    void fillCart(const MoneyCase &c)
    {
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const CartLine &line = c.lines[i];
            // Each line gets its own variation id, 31, 32 and so on. The business uses addition
            // method 1, under which a repeated product would merge into the line before it.
            tapProduct(QString::number(31 + i), QString::fromLatin1(line.priceIncTax));
            const QString uuid = cart().orders().back().uuid;
            // The quantity is changed and settled first, so the edit that follows prices the line
            // at its final quantity.
            cart().onUpdateQuantity(uuid, line.quantity);
            settle();
            ASSERT_TRUE(cart().applyLineEdit(
                uuid, line.discountType ? std::optional<QString>(QString::fromLatin1(line.discountType)) : std::nullopt,
                std::nullopt, moneyOf(line.discount), amountOf(QString::fromLatin1(line.priceExTax)),
                amountOf(QString::fromLatin1(line.priceIncTax))));
            settle();
        }
        // Points come from a customer's balance, so one has to be picked before the adjustments
        // are set.
        if (c.points > 0)
            pickCustomer(QStringLiteral("7"));
        settle();
        // Comes after all the lines, because the discount is checked against the subtotal. Being
        // fatal, a refusal here makes the test stop before it compares figures of a wrong cart.
        ASSERT_EQ(summary().setAdjustments(c.invoiceDiscountType, moneyOf(c.invoiceDiscount), moneyOf(c.shipping), c.points),
                  std::nullopt);
        settle();
    }
};

TEST_P(MoneyPlacesScenarios, EveryPlaceShowsTheSameFiguresInTheCurrencysPlacesAndTheyAddUp)
{
    // Working space for reading the PDF's text; it is deleted when the test ends.
    QTemporaryDir pdfFolder;
    const MoneyCase &c = GetParam();
    {
        putCurrency(c.currency);
        openTill();
        const int places = currencyPlaces();
        // Taken now, because paying moves the till on to the next number.
        const QString invoiceNo = numbering().invoiceNo();
        fillCart(c);
        if (HasFatalFailure())
            return;

        // The cart: each row's value and the payable total.
        std::vector<OrderModel> lines = cart().orders();
        // Fatal, since the loop uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lineTotals.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            InvoiceOrderRow row(lines[i]);
            // Found by object name, so renaming that label breaks this lookup.
            const auto *value = row.findChild<QLabel *>(QStringLiteral("cart_line_subtotal"));
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->text(), QString::fromLatin1(c.lineTotals[i])) << "cart row " << i;
        }
        EXPECT_EQ(summary().subTotal().text(places), QString::fromLatin1(c.subtotal));
        EXPECT_EQ(summary().payableTotal().text(places), QString::fromLatin1(c.total));

        // The cash dialog offers exactly the total.
        const QString shots = qEnvironmentVariable("QUILLOMAR_SHOTS_DIR");
        {
            // The host is declared before the dialog, so the dialog is destroyed first and leaves
            // its parent. The other way round the host would delete a dialog that lives on the
            // stack.
            QWidget host;
            host.resize(900, 700);
            TenderedCashDialog dialog(summary().payableTotal(), QString(), {}, &host);
            EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("tendered-input"))->text(),
                      QString::fromLatin1(c.total));
            // Pictures for a person to look at, only when asked for.
            if (!shots.isEmpty()) {
                dialog.resize(620, 560);
                dialog.grab().save(shots + QStringLiteral("/cash-%1.png").arg(GetParam().currency));
                InvoiceOrderRow row(lines.front());
                row.resize(900, 64);
                row.grab().save(shots + QStringLiteral("/row-%1.png").arg(GetParam().currency));
            }
        }

        // Paid in cash: the stored sale and its upload carry the same total.
        tenderCash(summary().payableTotal());
        const SellsRequestPtr stored = storedSale(invoiceNo);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(stored->finalTotal);
        // The stored text may have fewer places than the currency, such as "100.0", so it is
        // parsed and written out again before comparing.
        EXPECT_EQ(amountOf(decimalText(stored->finalTotal)).text(places), QString::fromLatin1(c.total));
        SyncManagerCompactRequest request;
        request.sellRequests = {std::make_shared<SellsRequest>(*stored)};
        const auto body = request.toMap();
        const auto &uploaded = body["sell_requests"][0]["sells"][0];
        // The upload carries the total as a string but the payment as a number, so each needs its
        // own way back to money.
        EXPECT_EQ(amountOf(QString::fromStdString(uploaded["final_total"].get<std::string>())).text(places),
                  QString::fromLatin1(c.total));
        EXPECT_EQ(Money::orZero(uploaded["payments"][0]["amount"].get<double>()).text(places),
                  QString::fromLatin1(c.total));

        // The receipt: the same figures, and they add up.
        const ReceiptModel receipt =
            ReceiptMapper::fromSale(*stored, ReceiptContext(QStringLiteral("Shop"), nullptr, QStringLiteral("Sam")), {}, {});
        ASSERT_EQ(receipt.items.size(), c.lineTotals.size());
        Money lineSum;
        for (std::size_t i = 0; i < receipt.items.size(); ++i) {
            EXPECT_EQ(receipt.items[i].lineTotal, QString::fromLatin1(c.lineTotals[i])) << "receipt line " << i;
            // Adds up the texts as printed, already rounded, because those are what a customer
            // would add up.
            lineSum += amountOf(receipt.items[i].lineTotal);
        }
        EXPECT_EQ(receipt.subtotal, QString::fromLatin1(c.subtotal));
        EXPECT_EQ(receipt.discount, QString::fromLatin1(c.discount));
        EXPECT_EQ(receipt.pointsAmount, QString::fromLatin1(c.pointsAmount));
        EXPECT_EQ(receipt.total, QString::fromLatin1(c.total));
        EXPECT_EQ(receipt.tax, QString::fromLatin1(c.taxIncluded));
        EXPECT_EQ(lineSum, amountOf(receipt.subtotal)) << "the lines add up to the subtotal";
        // For the 10 % case: 23.17 less 2.32, with no shipping or points, is 20.85. Tax is left
        // out because the prices already contain it.
        EXPECT_EQ(amountOf(receipt.subtotal) - amountOf(receipt.discount) + amountOf(receipt.shipping)
                      - amountOf(receipt.pointsAmount),
                  amountOf(receipt.total))
            << "the parts add up to the total";

        // The printed paper reads the same.
        const QByteArray pdf = ReceiptPageCreator::build(receipt, std::nullopt, ReceiptPaper::roll80).toPdf();
        if (!shots.isEmpty()) {
            QFile file(shots + QStringLiteral("/receipt-%1.pdf").arg(GetParam().currency));
            if (file.open(QIODevice::WriteOnly))
                file.write(pdf);
        }
        // May yield no text, and then the checks on the page are skipped; the receipt's own
        // figures have been compared by now.
        const auto text = pdfText(pdf, pdfFolder.path());
        if (text) {
            // Turns each run of spaces and line breaks into one space, so a label and its amount
            // can be looked for as one phrase.
            const QString page = text->simplified();
            for (const char *line : c.lineTotals)
                EXPECT_TRUE(page.contains(QString::fromLatin1(line))) << line << "\n" << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Subtotal ") + QString::fromLatin1(c.subtotal)))
                << page.toStdString();
            // The capital T matters: the search is case-sensitive, so "Subtotal" cannot satisfy
            // it.
            EXPECT_TRUE(page.contains(QStringLiteral("Total ") + QString::fromLatin1(c.total))) << page.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Carts, MoneyPlacesScenarios, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MoneyCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             // The index keeps names unique even when two of them become equal
                             // after the replacement.
                             return name + std::to_string(info.index);
                         });

} // namespace
} // namespace quillomar::test
