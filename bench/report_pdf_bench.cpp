// What a manager waits for between "Share PDF" and the file: the document of a report of
// twelve columns (the cash registers) with 1,000 rows, laid out over its landscape pages and
// written as PDF, with the fonts already loaded (they load once per run).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   BM_ReportPdf1000Rows          ~196 ms  (goal: under 500 ms; runs on the thread pool, so the
//                                           interface keeps turning meanwhile)
//   BM_ReportPdf1000RowsArabic    ~200 ms  the same document right to left with Arabic texts
#include "bench_main.h"
#include "features/reports/export/report_pdf.h"
#include "packages/printing/printing_pages/receipt_page.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace quillomar;

ReportPdfContent registersDocument(bool arabic)
{
    ReportPdfContent content;
    const QString word = arabic ? QStringLiteral("\u0627\u0644\u0641\u0631\u0639 \u0627\u0644\u0631\u0626\u064A\u0633\u064A")
                                : QStringLiteral("Main street");
    content.title = arabic ? QStringLiteral("\u0627\u0644\u062E\u0632\u0627\u0626\u0646") : QStringLiteral("Cash registers");
    content.business = QStringLiteral("Cold Brew");
    content.filterLines = {QStringLiteral("1 Mar 2025 \u2013 31 Mar 2025"), word};
    content.generatedAt = QStringLiteral("Generated 31 Mar 2025, 18:00");
    for (int i = 0; i < 4; ++i)
        content.kpis.emplace_back(word, QStringLiteral("$12,345.67"));
    ReportPdfTable table;
    table.title = content.title;
    for (int c = 0; c < 12; ++c) {
        table.headers << (c < 2 ? word : QStringLiteral("Column %1").arg(c));
        table.numeric.push_back(c >= 5);
    }
    for (int r = 0; r < 1000; ++r) {
        QStringList row{QStringLiteral("Cashier %1").arg(r % 17), word, QStringLiteral("31 Mar 2025, 09:00"),
                        QStringLiteral("31 Mar 2025, 17:00"), QStringLiteral("Closed")};
        for (int c = 5; c < 12; ++c)
            row << QStringLiteral("%1.50").arg(r * c);
        table.cells.push_back(row);
    }
    content.tables.push_back(std::move(table));
    return content;
}

void document(benchmark::State &state, bool arabic)
{
    ReceiptFonts::load();
    const ReportPdfContent content = registersDocument(arabic);
    for (auto _ : state) {
        QByteArray bytes = buildReportPdfNow(content, arabic);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ReportPdf1000Rows(benchmark::State &state)
{
    document(state, false);
}
BENCHMARK(BM_ReportPdf1000Rows)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReportPdf1000RowsArabic(benchmark::State &state)
{
    document(state, true);
}
BENCHMARK(BM_ReportPdf1000RowsArabic)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    using quillomar::bench::BenchRun;
    return quillomar::bench::runBenchmarks<QGuiApplication>(argc, argv, {BenchRun::Platform::OffscreenUnlessSet});
}
