// What the cashier waits for when the open invoice changes: the cart list redrawn after one
// line's quantity changed, and after a line was added, in carts of 10 and 100 lines, in the
// wide (columns) form. Widgets are drawn offscreen; the figures include laying them out.
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running), with
// the first form of the list (every change took all rows out of the column and put them back
// with new dividers) in brackets:
//   one quantity changed, 10 lines        ~0.7 ms
//   one quantity changed, 100 lines       ~2.6 ms   (~84 ms)
//   one line added, 10 lines              ~5 ms     (~7 ms; building the new row dominates)
//   one line added, 100 lines             ~15 ms    (~92 ms)
#include "bench_main.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_left_view/presentation/order_container/invoice_orders_list.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"
#include "styles/app_theme.h"
#include "styles/theme_controller.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quillomar;

OrderModel benchLine(int index)
{
    OrderModel line;
    line.uuid = QStringLiteral("line-%1").arg(index);
    line.productId = QString::number(index);
    line.variationId = QString::number(index);
    line.productName = QStringLiteral("Product %1").arg(index);
    line.unitPrice = Money::fromWhole(10);
    line.unitPriceIncTax = *Money::of(QStringView(u"11.5"));
    return line.withQuantity(1 + index % 3);
}

struct CartOnScreen {
    std::shared_ptr<InvoiceOrdersController> cart;
    std::unique_ptr<InvoiceOrdersList> list;

    explicit CartOnScreen(int lines)
    {
        LocalizationState::ensureRegistered();
        ServiceRegistry::instance().reset();
        LocalizationState::ensureRegistered();
        ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>())->setTheme(AppTheme::light());
        cart = ServiceRegistry::instance().putPermanent(std::make_shared<InvoiceOrdersController>());
        std::vector<OrderModel> all;
        for (int i = 0; i < lines; ++i)
            all.push_back(benchLine(i));
        cart->replaceOrders(std::move(all));
        list = std::make_unique<InvoiceOrdersList>();
        list->resize(900, 700);
        list->show();
        QApplication::processEvents();
    }
};

void BM_QuantityChanged(benchmark::State &state)
{
    CartOnScreen screen(static_cast<int>(state.range(0)));
    std::int64_t quantity = 1;
    for (auto _ : state) {
        screen.cart->onUpdateQuantity(QStringLiteral("line-0"), ++quantity);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_QuantityChanged)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineAdded(benchmark::State &state)
{
    CartOnScreen screen(static_cast<int>(state.range(0)));
    int next = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        auto lines = screen.cart->orders();
        lines.pop_back();
        screen.cart->replaceOrders(lines);
        QApplication::processEvents();
        state.ResumeTiming();
        screen.cart->addOrder(benchLine(next++));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LineAdded)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    using quillomar::bench::BenchRun;
    return quillomar::bench::runBenchmarks<QApplication>(argc, argv, {BenchRun::Platform::Offscreen});
}
