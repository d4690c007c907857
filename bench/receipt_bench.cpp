// What a cashier waits for between "print" and the printer getting its bytes: an 80 mm receipt
// of 20 lines with its Code 128 barcode and QR code, from the stored sale (mapping, view,
// layout) to the PDF bytes, with the fonts already loaded (they load once per run).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   BM_Receipt80mm          ~10.9 ms   (goal: under 50 ms; the same on 2 cores)
//   BM_Receipt80mmArabic    ~12.4 ms   the same receipt printed in Arabic (shaping, right to left)
#include "bench_main.h"
#include "features/business_locations/data/model/business_location.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/variations/data/variation_model.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/printing_pages/receipt_page.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace quillomar;

struct StoredSale {
    SellsRequest sale;
    ReceiptVariations variations;
    std::shared_ptr<BusinessLocation> location = std::make_shared<BusinessLocation>();
};

StoredSale twentyLineSale()
{
    StoredSale s;
    s.sale.invoiceNo = QStringLiteral("INV-2024-000042");
    s.sale.transactionDate = QStringLiteral("2024-03-07T09:05:00Z");
    s.sale.invoiceUrl = QStringLiteral("https://shop.example.com/invoice/0f8e2c71-4a52-4a3c-9d55-1b2f7e0c9a11");
    for (int i = 0; i < 20; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(100 + i);
        line->variationId = 1000 + i;
        line->quantity = 1 + i % 3;
        line->unitPrice = Money::fromWhole(10 + i);
        line->unitPriceIncTax = Money(114000 + Money::Rep(i) * 10000);
        line->discountAmount = Money::fromWhole(i % 4 == 0 ? 10 : 0);
        line->discountType = QStringLiteral("percentage");
        s.sale.products.push_back(line);
        auto variation = std::make_shared<VariationModel>();
        variation->variationId = 1000 + i;
        variation->productName = i % 2 ? QStringLiteral("Cold brew large %1").arg(i)
                                       : QStringLiteral("\u0642\u0647\u0648\u0629 \u0628\u0627\u0631\u062F\u0629 %1").arg(i);
        variation->subSku = QStringLiteral("CB-%1").arg(i);
        s.variations.push_back(variation);
    }
    s.sale.payments.push_back(std::make_shared<PaymentSellLine>(Money::fromWhole(500), QStringLiteral("cash")));
    s.location->id = QStringLiteral("1");
    s.location->name = QStringLiteral("North branch");
    s.location->invoiceLayout = QStringLiteral(
        R"({"design":"slim","show_business_name":1,"show_location_name":1,"show_barcode":1,"show_qr_code":1,
            "show_sku":1,"show_customer":1,"show_cashier":1,"footer_text":"Thank you"})");
    return s;
}

void receipt(benchmark::State &state, bool arabic)
{
    LocalizationState::ensureRegistered();
    LocalizationService::setInterfaceLookupLocale(arabic ? AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))
                                                         : AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    ReceiptFonts::load();
    const StoredSale stored = twentyLineSale();
    const ReceiptContext context(QStringLiteral("Quillomar Cafe"), stored.location, QStringLiteral("Mr Ali"));
    for (auto _ : state) {
        const ReceiptModel model = ReceiptMapper::fromSale(stored.sale, context, {}, stored.variations);
        const QByteArray pdf = ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::roll80).toPdf();
        benchmark::DoNotOptimize(pdf.data());
    }
}

void BM_Receipt80mm(benchmark::State &state)
{
    receipt(state, false);
}
BENCHMARK(BM_Receipt80mm)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Receipt80mmArabic(benchmark::State &state)
{
    receipt(state, true);
}
BENCHMARK(BM_Receipt80mmArabic)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    using quillomar::bench::BenchRun;
    return quillomar::bench::runBenchmarks<QGuiApplication>(argc, argv, {BenchRun::Platform::OffscreenUnlessSet});
}
