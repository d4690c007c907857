// Two tills on one local back-end. Till A makes a café sale (a coffee with two priced
// modifiers, a line note, a line discount, an invoice discount and a sale note), a sale of two
// discounted items, and a suspended sale with a note; it uploads them as its push job does,
// returns part of one and all of the other, and prints each. Till B, a new device, reads what
// its start-up download reads and prints the same records: every slip reads as till A's, and
// the suspended-sales list shows the note. The café sale's figures on the back-end (stored row,
// reports, refund) are the till's.
#include "receipts_fixture.h"

#include "backend/local_backend.h"
#include "backend/sample_business.h"
#include "features/sell/data/repository/suspended_sales_repository.h"
#include "features/sell/sell.h"
#include "features/sell_return/domain/partial_return_service.h"
#include "features/sell_return/sell_return.h"
#include "features/home/invoice_side_view/presentation/suspended_sales_dialog.h"
#include "networking/http_interceptor.h"
#include "networking/http_service.h"
#include "networking/networking_app_service.h"
#include "packages/pos_online/data/models/sync_manager_compact_request.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "support/money_literal.h"
#include "support/till_day_close.h"

#include <QDateTime>
#include <QLabel>
#include <QNetworkRequest>

namespace quillomar::test {
namespace {

using OJson = nlohmann::ordered_json;

class BearerSession final : public HttpInterceptor {
public:
    QByteArray value;
    void onRequest(QNetworkRequest &request, const HttpRequest &) override
    {
        if (!value.isEmpty())
            request.setRawHeader("Authorization", value);
    }
};

// One line as a till's cart gives it to a sale: `quantity` of a variation at its prices, with
// a line discount, a note and modifiers (id, price, quantity, set) when given.
struct Modifier {
    const char *id, *price, *quantity, *set;
};
std::shared_ptr<ProductSellLine> soldLine(int product, double quantity, const char *unitPrice, const char *incTax,
                                          std::optional<QString> discountType = std::nullopt,
                                          const char *discount = nullptr, std::optional<QString> note = std::nullopt,
                                          const std::vector<Modifier> &modifiers = {})
{
    const auto entry = backend::SampleBusiness::catalogueEntry(product);
    auto line = std::make_shared<ProductSellLine>();
    line->productId = QString::number(entry.product.at("id").get<std::int64_t>());
    line->variationId = entry.variations.front().at("variation_id").get<std::int64_t>();
    line->quantity = quantity;
    line->unitPrice = *decimalMoney(QString::fromLatin1(unitPrice));
    line->unitPriceIncTax = decimalMoney(QString::fromLatin1(incTax));
    line->taxRateId = 1;
    if (discount) {
        line->discountAmount = decimalMoney(QString::fromLatin1(discount));
        line->discountType = discountType;
    }
    line->note = note;
    if (!modifiers.empty()) {
        line->modifier = QStringList();
        line->modifierPrice = QStringList();
        line->modifierQuantity = QStringList();
        line->modifierSetId = QStringList();
        for (const auto &m : modifiers) {
            *line->modifier << QString::fromLatin1(m.id);
            *line->modifierPrice << QString::fromLatin1(m.price);
            *line->modifierQuantity << QString::fromLatin1(m.quantity);
            *line->modifierSetId << QString::fromLatin1(m.set);
        }
    }
    return line;
}

Money amountOf(const QString &text)
{
    return Money::of(QStringView(text)).value();
}

// What a slip reads: the printed page's text where pdftotext is at hand, and the receipt's
// figures and texts always.
QString slipText(const ReceiptModel &receipt, const QString &folder)
{
    QStringList parts;
    for (const auto &item : receipt.items)
        parts << QStringList{item.name, item.sku, item.quantity, item.unitPrice, item.lineTotal, item.discount, item.note}
                     .join(QLatin1Char('|'));
    parts << receipt.number << receipt.customerName << receipt.date << receipt.subtotal << receipt.discount
          << receipt.tax << receipt.adjustment << receipt.shipping << receipt.total << receipt.paid << receipt.due
          << receipt.change;
    for (const auto &payment : receipt.payments)
        parts << payment.method + QLatin1Char(' ') + payment.amount;
    QString text = parts.join(QLatin1Char('\n'));
    const QByteArray pdf = ReceiptPageCreator::build(receipt, std::nullopt, ReceiptPaper::roll80).toPdf();
    if (const auto page = pdfText(pdf, folder))
        text += QStringLiteral("\n--- page\n") + page->simplified();
    return text;
}

class TwoTills : public ReceiptsTest {
protected:
    void SetUp() override
    {
        ReceiptsTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        options.databasePath = folder.filePath(QStringLiteral("backend.sqlite"));
        options.productCount = 5;
        server = std::make_unique<backend::LocalBackend>(options);
        ASSERT_TRUE(server->listen());
        port = server->port();
        http = std::make_shared<HttpService>(QUrl(server->origin().toString() + QStringLiteral("/public/")));
        http->start();
        session = std::make_shared<BearerSession>();
        http->addInterceptor(session);
        app = std::make_shared<NetworkingAppService>(http);
        const HttpResponse login = runTask(http->post(
            QStringLiteral("connector/api/pos/login"),
            OJson{{"username", server->username()}, {"password", server->password()}}));
        session->value = "Bearer " + QByteArray::fromStdString(login.data.value("access_token", std::string()));
        ASSERT_GT(session->value.size(), 7);
    }

    OJson get(const QString &path)
    {
        const HttpResponse reply = runTask(http->get(path));
        return OJson(reply.data);
    }

    // The sale as the back-end's look-up gives it (with its line ids), as a till returns it.
    std::shared_ptr<const SellsRequest> lookedUp(const QString &invoiceNo)
    {
        const OJson rows = get(QStringLiteral("connector/api/sell/") + invoiceNo)["data"];
        for (const auto &row : rows)
            if (row["type"] == "sell")
                return SellsRequest::fromApi(nlohmann::json(row));
        return nullptr;
    }

    QTemporaryDir folder;
    backend::LocalBackendOptions options;
    quint16 port = 0;
    std::unique_ptr<backend::LocalBackend> server;
    std::shared_ptr<HttpService> http;
    std::shared_ptr<BearerSession> session;
    std::shared_ptr<NetworkingAppService> app;
};

TEST_F(TwoTills, ASecondTillPrintsEverySaleAndReturnAsTheFirstAndListsTheHeldSaleWithItsNote)
{
    const QString location = QString::number(backend::SampleBusiness::locations().front()["id"].get<std::int64_t>());
    const QString walkIn = QString::number(backend::SampleBusiness::customers().front()["id"].get<std::int64_t>());
    const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int places = currencyPlaces();
    ReceiptVariations variations;
    for (int i = 0; i < 5; ++i)
        for (const auto &row : backend::SampleBusiness::catalogueEntry(i).variations)
            variations.push_back(VariationModel::fromJson(nlohmann::json(row)));
    const ReceiptContext context(QStringLiteral("Corner Café"), nullptr, QStringLiteral("Sam"));

    // What till A makes: each sale with its total as the cart counts it, paid in cash.
    struct Made {
        const char *name;
        QString invoiceNo;
        QString status;
        std::vector<std::shared_ptr<ProductSellLine>> lines;
        std::optional<QString> invoiceDiscountType;
        const char *invoiceDiscount;
        std::optional<QString> note;
    };
    const QString fixed = QStringLiteral("fixed"), percentage = QStringLiteral("percentage");
    std::vector<Made> made = {
        {"a café sale: a coffee (15 % tax included) with two priced modifiers, a line discount, a line "
         "note, a second item, an invoice discount and a sale note",
         QStringLiteral("TA-1"), QStringLiteral("final"),
         {soldLine(0, 1, "13.0435", "15.00", percentage, "10", QStringLiteral("no ice please"),
                   {{"4", "2.50", "1", "3"}, {"5", "1.75", "1", "3"}}),
          soldLine(1, 2, "8.6957", "10.00")},
         fixed, "1.00", QStringLiteral("window seat")},
        {"two discounted items and an invoice discount", QStringLiteral("TA-2"), QStringLiteral("final"),
         {soldLine(2, 2, "17.3913", "20.00", fixed, "1.7391", QStringLiteral("gift wrap"))}, percentage, "5",
         std::nullopt},
        {"a suspended sale with a note", QStringLiteral("TA-3"), QStringLiteral("suspend"),
         {soldLine(3, 1, "4.3478", "5.00")}, std::nullopt, nullptr, QStringLiteral("table 4")},
    };
    std::map<QString, QString> slipsOnA;
    std::map<QString, std::shared_ptr<const SellsRequest>> sales;
    SyncManagerCompactRequest batch;
    for (const auto &m : made) {
        auto sale = SaleBuilder(m.invoiceNo).status(m.status).contact(walkIn).at(location).on(today).build();
        for (const auto &line : m.lines)
            sale->products.push_back(line);
        sale->discountType = m.invoiceDiscountType;
        if (m.invoiceDiscount)
            sale->discountAmount = decimalMoney(QString::fromLatin1(m.invoiceDiscount));
        sale->salesNote = m.note;
        const ReceiptModel priced = ReceiptMapper::fromSale(*sale, context, {}, variations);
        sale->finalTotal = decimalMoney(priced.total);
        sale->payments.push_back(cashPayment(amountOf(priced.total).toDouble()));
        sales[m.invoiceNo] = sale;
        batch.sellRequests.push_back(sale);
        if (m.status == QStringLiteral("final"))
            slipsOnA[m.invoiceNo] = slipText(ReceiptMapper::fromSale(*sale, context, {}, variations), folder.path());
    }
    const HttpResponse uploaded = runTask(app->syncManger(batch));
    ASSERT_EQ(uploaded.data["data"]["sell_requests"].size(), made.size()) << uploaded.data.dump();
    for (const auto &row : uploaded.data["data"]["sell_requests"])
        ASSERT_EQ(row["status_code"], 200) << row.dump();

    // The café sale on the back-end: its line keeps the note and the modifiers as sent, the sale
    // its note, and the reports count it at the till's figures.
    const ReceiptModel cafe = ReceiptMapper::fromSale(*sales[QStringLiteral("TA-1")], context, {}, variations);
    {
        const OJson stored = server->uploads().sale(QStringLiteral("TA-1"))->row;
        EXPECT_EQ(stored["additional_notes"], "window seat");
        EXPECT_EQ(stored["sell_lines"][0]["sell_line_note"], "no ice please");
        EXPECT_EQ(stored["sell_lines"][0]["modifier"], OJson::array({"4", "5"}));
        EXPECT_EQ(stored["sell_lines"][0]["modifier_price"], OJson::array({"2.50", "1.75"}));
        EXPECT_EQ(stored["sell_lines"][0]["modifier_quantity"], OJson::array({"1", "1"}));
        EXPECT_EQ(stored["sell_lines"][0]["modifier_set_id"], OJson::array({"3", "3"}));
        const QString day = today.left(10);
        const auto report = [&](const char *key) {
            return get(QStringLiteral("connector/api/pos/reports/%1?start_date=%2&end_date=%2").arg(QLatin1String(key), day))["data"];
        };
        const ReceiptModel twoItems = ReceiptMapper::fromSale(*sales[QStringLiteral("TA-2")], context, {}, variations);
        const auto cents = [places](const OJson &figure) { return Money::orZero(figure.get<double>()).text(places); };
        const OJson summary = report("sales_summary")["summary"];
        EXPECT_EQ(cents(summary["net_sales"]), (amountOf(cafe.total) + amountOf(twoItems.total)).text(places));
        EXPECT_EQ(cents(summary["tax"]), (amountOf(cafe.tax) + amountOf(twoItems.tax)).text(places));
        EXPECT_EQ(cents(report("tax")["summary"]["output_tax"]), (amountOf(cafe.tax) + amountOf(twoItems.tax)).text(places))
            << report("tax").dump();
        // The products report: every printed line is a product's revenue, modifiers included.
        const OJson products = report("product_sales");
        Money printed;
        for (const ReceiptModel *receipt : {&cafe, &twoItems})
            for (const auto &item : receipt->items)
                printed += amountOf(item.lineTotal);
        EXPECT_EQ(cents(products["summary"]["total_revenue"]), printed.text(places)) << products.dump();
    }

    // Till A returns one of the two discounted items, and the coffee with its modifiers.
    std::map<QString, QString> returnSlipsOnA;
    std::vector<std::shared_ptr<SellReturnRequest>> returns;
    const std::vector<std::tuple<QString, ReturnSelection, QString>> returning = {
        {QStringLiteral("TA-2"), ReturnSelection{{0, 1.0}}, QStringLiteral("1 of 2 discounted items")},
        {QStringLiteral("TA-1"), ReturnSelection{{0, 1.0}, {1, 2.0}}, QStringLiteral("the café sale, whole")},
    };
    std::int64_t step = 0;
    for (const auto &[invoiceNo, selection, what] : returning) {
        SCOPED_TRACE(what.toStdString());
        const auto sale = lookedUp(invoiceNo);
        ASSERT_TRUE(sale);
        const ReturnableSale returnable = PartialReturnService::evaluate(sale, {});
        ASSERT_EQ(returnable.blockReason, std::nullopt);
        const auto built = PartialReturnService::build(returnable, selection, QStringLiteral("Walk-In Customer"),
                                                       QDateTime::currentDateTime().addSecs(++step));
        const HttpResponse reply = runTask(app->addSellReturn(*built));
        ASSERT_EQ(reply.data["status_code"], 200) << reply.data.dump();
        returnSlipsOnA[built->modelId()] = slipText(ReceiptMapper::fromReturn(*built, context, {}, variations), folder.path());
        returns.push_back(built);
    }
    // The discounted item's slip shows its share of the discount; the coffee's refund takes its
    // modifiers back with it: the whole sale's total, which the back-end accepted.
    EXPECT_EQ(ReceiptMapper::fromReturn(*returns[0], context, {}, variations).adjustment, Money().text(places));
    EXPECT_NE(ReceiptMapper::fromReturn(*returns[0], context, {}, variations).discount, Money().text(places));
    EXPECT_EQ(returns[1]->finalTotal->value().text(places), cafe.total);
    EXPECT_EQ(ReceiptMapper::fromReturn(*returns[1], context, {}, variations).subtotal,
              (amountOf(cafe.subtotal)).text(places));
    EXPECT_EQ(amountOf(QString::fromStdString(server->uploads().saleReturn(returns[1]->modelId())->row.at("final_total").get<std::string>()))
                  .text(places),
              cafe.total);

    // The back-end stops and starts again on its file (same address, sessions kept); till B, a
    // new device, then prints what its download reads.
    server.reset();
    backend::LocalBackendOptions again = options;
    again.port = port;
    server = std::make_unique<backend::LocalBackend>(again);
    ASSERT_TRUE(server->listen());
    const OJson soldRows = get(QStringLiteral("connector/api/new_sell"))["data"];
    const OJson returnRows = get(QStringLiteral("connector/api/list-sell-return"))["data"];
    std::map<QString, std::shared_ptr<const SellsRequest>> onB;
    for (const auto &row : soldRows) {
        const auto sale = SellsRequest::fromApi(nlohmann::json(row));
        onB[*sale->invoiceNo] = sale;
    }
    for (const auto &[invoiceNo, slip] : slipsOnA) {
        SCOPED_TRACE(invoiceNo.toStdString());
        ASSERT_TRUE(onB.count(invoiceNo));
        EXPECT_EQ(slipText(ReceiptMapper::fromSale(*onB[invoiceNo], context, {}, variations), folder.path()), slip);
    }
    ASSERT_EQ(returnRows.size(), returnSlipsOnA.size());
    for (const auto &row : returnRows) {
        const auto downloaded = SellReturnRequest::fromApi(nlohmann::json(row));
        SCOPED_TRACE(downloaded->modelId().toStdString());
        ASSERT_TRUE(returnSlipsOnA.count(downloaded->modelId()));
        EXPECT_FALSE(downloaded->awaitsLineDetails());
        EXPECT_EQ(slipText(ReceiptMapper::fromReturn(*downloaded, context, {}, variations), folder.path()),
                  returnSlipsOnA[downloaded->modelId()]);
    }

    // Till B's list of held sales: the row of the suspended sale carries its note.
    QWidget window;
    window.resize(1200, 900);
    window.show();
    const auto repository = std::make_shared<SuspendedSalesRepository>(SuspendedSalesRepository::network(app));
    auto *dialog = new SuspendedSalesDialog([repository, location] { return repository->fetch(location); },
                                            [](const SellsRequest &sale) { return sale.contactId; }, QStringLiteral("SAR"),
                                            &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    ASSERT_TRUE(spinUntil([dialog] { return !dialog->isLoading(); }, 10000));
    QStringList shown;
    for (const auto *label : dialog->findChildren<QLabel *>())
        if (label->isVisible())
            shown << label->text();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &text) {
        return text.endsWith(QStringLiteral(" · table 4"));
    })) << shown.join(QLatin1Char('\n')).toStdString();
    dialog->close();
}

} // namespace
} // namespace quillomar::test
