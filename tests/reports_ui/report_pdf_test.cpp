// The report document: its content from the controller and results, its pages read back as a
// PDF reader reads them, and the export menu over a stand-in printing service.
#include "features/reports/domain/report_formatter.h"
#include "features/reports/export/report_pdf.h"
#include "features/reports/presentation/report_export_button.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/screenshots.h"
#include "widgets/widget_test_support.h"
#include "report_controller_fixture.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

using json = nlohmann::json;

// Records what the export hands to the printing service; fails when told to.
class RecordingPrintingService final : public ReportPrintingService {
public:
    // A failing share throws before anything is recorded, so shared holds successful shares only.
    // The exception reaches whoever awaits the task.
    QCoro::Task<> sharePdf(QByteArray bytes, QString fileName) override
    {
        if (fail)
            throw std::runtime_error("no share");
        shared.emplace_back(fileName, bytes);
        co_return;
    }
    QCoro::Task<bool> layoutPdf(QString jobName, QPageSize format,
                                std::function<QByteArray(const QPageSize &)> onLayout) override
    {
        jobs << jobName;
        formats.push_back(format);
        // Asks for the layout in Letter whatever format was offered, so the callback is run with a
        // size other than the one in formats. fail has no effect on printing.
        printedBytes = onLayout(QPageSize(QPageSize::Letter));
        co_return true;
    }
    bool fail = false;
    // File name first, bytes second, in the order of sharing.
    std::vector<std::pair<QString, QByteArray>> shared;
    QStringList jobs;
    std::vector<QPageSize> formats;
    // May share its memory with the document that was handed over; the release test further down
    // relies on that.
    QByteArray printedBytes;
};

// A cell as the tables write it, near enough for the document's own tests.
QString pdfTestCellText(const ReportRow &row, const ReportColumn &column, const ReportFormatter &formatter)
{
    return formatter.format(row.value(column.key), column.type);
}

// What a reader of the PDF sees: its text (layout kept, NFKC-normalised) and its page sizes.
struct ReportPdfReading {
    // Pages are separated by form feeds, as pdftotext writes them.
    QString text;
    // The raw output of pdfinfo, from which the tests read the title and the page size.
    QString info;
};

// Writes the bytes to a temporary file and runs the Poppler tools pdftotext and pdfinfo on it,
// which must be on the path. If a tool does not start, its output is empty and the caller's text
// checks fail. With QUILLOMAR_SHOTS_DIR set, the pages are saved as pictures too.
ReportPdfReading readReportPdf(const QByteArray &bytes)
{
    // The folder is deleted on return, so each tool has to be done with the file before then;
    // run() waits for that.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk before another process opens the file.
    file.close();
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    ReportPdfReading reading;
    // "-" sends the text to standard output. NFKC turns Arabic presentation forms, which a PDF may
    // hold in place of the plain letters, back into those letters, so texts can be compared.
    reading.text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
                       .normalized(QString::NormalizationForm_KC);
    reading.info = run(QStringLiteral("pdfinfo"), {path});
    if (const QString shots = qEnvironmentVariable("QUILLOMAR_SHOTS_DIR"); !shots.isEmpty()) {
        // Counts over the whole test run, so a later document does not overwrite the pictures of
        // an earlier one.
        static int number = 0;
        QDir().mkpath(shots);
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), path,
                                         shots + QStringLiteral("/report_pdf_%1").arg(++number)});
    }
    return reading;
}

class ReportPdfTest : public ReportControllerTest {
protected:
    void SetUp() override
    {
        ReportControllerTest::SetUp();
        api->allow({"top_products", "sales_summary", "stock", "registers"});
    }
    // The figures agree with each other: 700 + 820.5 = 1520.5, and 1520.5 over 12 invoices is
    // 126.71.
    static ReportResult salesSummary()
    {
        return ReportResult::fromResponse(
            ReportKey::salesSummary,
            {{"data",
              {{"summary", {{"net_sales", 1520.5}, {"invoices", 12}, {"average_sale", 126.71}, {"items_sold", 40}, {"tax", 3}}},
               {"series", {{{"label", "2025-03-30"}, {"value", 700}}, {{"label", "2025-03-31"}, {"value", 820.5}}}}}}});
    }
    // Revenue rises with the number while quantity falls: Product 1 has 99 pieces and 10 in
    // revenue, Product 14 has 86 and 140. Ranking by one is therefore the reverse of ranking by
    // the other, and a wrong ranking cannot go unseen.
    static ReportResult topProducts(int count)
    {
        json rows = json::array();
        for (int i = 1; i <= count; ++i)
            rows.push_back({{"name", "Product " + std::to_string(i)}, {"quantity", 100 - i}, {"revenue", i * 10}});
        return ReportResult::fromResponse(ReportKey::topProducts, {{"data", {{"rows", rows}}}});
    }
};

TEST_F(ReportPdfTest, FilterLinesNameTheRangeOrCurrentStockAndTheBranch)
{
    start();
    EXPECT_EQ(reportFilterLines(*controller, ReportKey::salesSummary), (QStringList{"31 Mar 2025", "All branches"}));
    EXPECT_EQ(reportFilterLines(*controller, ReportKey::stock),
              (QStringList{"Current stock (dates do not apply)", "All branches"}));
    // Each selection is run to its end before the lines are read.
    runTask(controller->selectPreset(DatePreset::last7Days));
    runTask(controller->selectLocation(4));
    EXPECT_EQ(reportFilterLines(*controller, ReportKey::salesSummary),
              (QStringList{QStringLiteral("25 Mar 2025 \u2013 31 Mar 2025"), "Branch: Harbour"}));
    // The stock line ignores the new dates but does take the branch.
    EXPECT_EQ(reportFilterLines(*controller, ReportKey::stock),
              (QStringList{"Current stock (dates do not apply)", "Branch: Harbour"}));
}

TEST_F(ReportPdfTest, TheWidestTableChoosesThePageAndTheTextSize)
{
    const ReportFormatter formatter;
    const struct {
        ReportKey key;
        bool landscape;
        double size;
        const char *pageSize;
    } cases[] = {
        {ReportKey::registers, true, 7.5, "842 x 595"},
        {ReportKey::topCustomers, true, 9, "842 x 595"},
        {ReportKey::paymentMethods, false, 9, "595 x 842"},
        {ReportKey::profitLoss, false, 9, "595 x 842"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.wire().toStdString());
        ReportPdfContent content;
        content.title = QStringLiteral("T");
        content.kpis = {{QStringLiteral("Net"), QStringLiteral("$1.00")}};
        // The columns come from the real table specifications, since they decide the page; one
        // token row is enough for a table to have something to print.
        for (const ReportTableSpec &table : ReportSpec::of(c.key).tables)
            content.tables.push_back(pdfTableOf(table, {ReportRow(json{{"x", 1}})}, formatter, pdfTestCellText));
        const ReportPdfPage page = reportPdfPage(content);
        EXPECT_EQ(page.landscape, c.landscape);
        EXPECT_EQ(page.baseSize, c.size);
        // The choice is checked twice, in the computed page and in the written file. pdfinfo gives
        // the size in points, where upright A4 is 595 by 842 and landscape has the two swapped.
        const ReportPdfReading reading = readReportPdf(buildReportPdfNow(content, false));
        EXPECT_TRUE(reading.info.contains(QString::fromLatin1(c.pageSize))) << reading.info.toStdString();
    }
}

TEST(ReportPdfText, MovesTheMinusOfArabicAmountsOnlyInLeftToRightDocuments)
{
    const QString pound = QStringLiteral("\u062C.\u0645");
    // The leading direction mark is dropped in both kinds of document. The minus moves behind the
    // number only when it leads, Arabic letters follow and the document runs left to right:
    // "-1,250.50" becomes "1,250.50-". Dollar amounts, plain units and a minus after the Arabic
    // text keep theirs where it is.
    const struct {
        QString text;
        bool rtl;
        QString expected;
    } cases[] = {
        {QStringLiteral("\u200E-1,250.50 ") + pound, false, QStringLiteral("1,250.50- ") + pound},
        {QStringLiteral("\u200E-1,250.50 ") + pound, true, QStringLiteral("-1,250.50 ") + pound},
        {QStringLiteral("\u200E-$12.00"), false, QStringLiteral("-$12.00")},
        {QStringLiteral("-12 units"), false, QStringLiteral("-12 units")},
        {pound + QStringLiteral(" -5"), false, pound + QStringLiteral(" -5")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reportPdfText(c.text, c.rtl), c.expected) << c.text.toStdString();
    EXPECT_EQ(reportPdfDirection(pound), Qt::RightToLeft);
    // Digits have no strong direction of their own, so a text without letters counts as left to
    // right.
    EXPECT_EQ(reportPdfDirection(QStringLiteral("12.00")), Qt::LeftToRight);
}

TEST_F(ReportPdfTest, AReportDocumentHasItsHeadingTilesAndTablesAndAnEmptyTableADash)
{
    start();
    const ReportResult summary = salesSummary();
    const ReportPdfContent content =
        reportPdfContent(*controller, summary, ReportSpec::of(ReportKey::salesSummary).tables, pdfTestCellText);
    EXPECT_EQ(content.title, QStringLiteral("Sales summary"));
    EXPECT_EQ(content.business, QStringLiteral("Cold Brew"));
    EXPECT_EQ(content.kpis.size(), ReportSpec::of(ReportKey::salesSummary).kpis.size());
    EXPECT_EQ(content.kpis[0], std::make_pair(QStringLiteral("Net sales"), QStringLiteral("$1,520.50")));
    ASSERT_EQ(content.tables.size(), 1u);
    EXPECT_EQ(content.tables[0].headers, (QStringList{"Date", "Net sales"}));
    // One flag per header, marking the columns that hold numbers.
    EXPECT_EQ(content.tables[0].numeric, (std::vector<bool>{false, true}));
    // One table row for each of the two days in the series.
    EXPECT_EQ(content.tables[0].cells.size(), 2u);
    EXPECT_TRUE(content.generatedAt.startsWith(QStringLiteral("Generated")));

    const ReportPdfReading reading = readReportPdf(buildReportPdfNow(content, false));
    for (const char *shown : {"Cold Brew", "Sales summary", "31 Mar 2025", "All branches", "Net sales", "$1,520.50",
                              "Sales by day", "$820.50", "Generated"})
        EXPECT_TRUE(reading.text.contains(QString::fromUtf8(shown))) << shown;
    // The spaces around the slash are optional in the pattern, since text extraction may put them
    // in or leave them out.
    EXPECT_TRUE(reading.text.contains(QRegularExpression(QStringLiteral("1 ?/ ?1")))) << reading.text.toStdString();
    // pdfinfo pads its labels into columns; simplified() shrinks that padding to the one space
    // expected here.
    EXPECT_TRUE(reading.info.simplified().contains(QStringLiteral("Title: Sales summary"))) << reading.info.toStdString();

    // A result without any rows still has to print the table's title, with a dash where the rows
    // would be.
    const ReportResult empty = ReportResult::fromResponse(ReportKey::salesSummary, {{"data", json::object()}});
    const ReportPdfContent blank =
        reportPdfContent(*controller, empty, ReportSpec::of(ReportKey::salesSummary).tables, pdfTestCellText);
    const ReportPdfReading blankReading = readReportPdf(buildReportPdfNow(blank, false));
    EXPECT_TRUE(blankReading.text.contains(QStringLiteral("Sales by day")));
    EXPECT_TRUE(blankReading.text.contains(QStringLiteral("\u2014")));
}

TEST_F(ReportPdfTest, TheDashboardDocumentHoldsWhatIsLoaded)
{
    start();
    const ReportResult summary = salesSummary();
    const ReportResult top = topProducts(14);

    // A null pointer stands for a report that has not loaded; its part is left out and the rest of
    // the document is still made.
    const ReportPdfContent onlySummary = dashboardPdfContent(*controller, true, &summary, nullptr, pdfTestCellText);
    EXPECT_EQ(onlySummary.title, QStringLiteral("Reports"));
    // The summary result has five figures, but the dashboard shows four.
    EXPECT_EQ(onlySummary.kpis.size(), 4u);
    ASSERT_EQ(onlySummary.tables.size(), 1u);
    EXPECT_EQ(onlySummary.tables[0].title, QStringLiteral("Sales by day"));

    const ReportPdfContent onlyTop = dashboardPdfContent(*controller, true, nullptr, &top, pdfTestCellText);
    EXPECT_TRUE(onlyTop.kpis.empty());
    ASSERT_EQ(onlyTop.tables.size(), 1u);
    const ReportPdfTable &table = onlyTop.tables[0];
    EXPECT_EQ(table.title, QStringLiteral("Top-selling products"));
    EXPECT_EQ(table.headers, (QStringList{"#", "Product", "Quantity", "Revenue"}));
    EXPECT_EQ(table.numeric, (std::vector<bool>{true, false, true, true}));
    // Fourteen products went in and the table stops at ten.
    ASSERT_EQ(table.cells.size(), 10u);
    // With the flag true the order is by revenue, so Product 14 leads: 100 - 14 = 86 pieces and 14
    // * 10 = $140.00. The first cell is the rank.
    EXPECT_EQ(table.cells[0], (QStringList{"1", "Product 14", "86", "$140.00"}));

    // With the flag false the order is by quantity and Product 1 leads with 99. When both reports
    // are there, the products come before the days.
    const ReportPdfContent byQuantity = dashboardPdfContent(*controller, false, &summary, &top, pdfTestCellText);
    ASSERT_EQ(byQuantity.tables.size(), 2u);
    EXPECT_EQ(byQuantity.tables[0].cells[0], (QStringList{"1", "Product 1", "99", "$10.00"}));
    EXPECT_EQ(byQuantity.tables[1].title, QStringLiteral("Sales by day"));
}

TEST_F(ReportPdfTest, AnArabicDocumentPutsTheFirstColumnAtTheRightWithWesternDigits)
{
    ReportPdfContent content;
    content.title = QStringLiteral("\u0623\u0641\u0636\u0644 \u0627\u0644\u0645\u0646\u062A\u062C\u0627\u062A");
    content.generatedAt = QStringLiteral("x");
    content.tables.push_back({QStringLiteral("t"), {QStringLiteral("FirstCol"), QStringLiteral("SecondCol")}, {false, true},
                              {{QStringLiteral("alpha"), QStringLiteral("1,234.50")}}});
    // True when the first column stands left of the second in the heading row. This works because
    // pdftotext -layout keeps the places across the line; without a heading row the test fails by
    // itself.
    const auto columnOrder = [](const QString &text) {
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("FirstCol")))
                return line.indexOf(QStringLiteral("FirstCol")) < line.indexOf(QStringLiteral("SecondCol"));
        ADD_FAILURE() << "no heading row";
        return false;
    };
    const ReportPdfReading rtl = readReportPdf(buildReportPdfNow(content, true));
    EXPECT_FALSE(columnOrder(rtl.text)) << rtl.text.toStdString();
    EXPECT_TRUE(rtl.text.contains(QStringLiteral("1,234.50")));
    // The same content in the other direction shows that the flag alone turns the columns round.
    const ReportPdfReading ltr = readReportPdf(buildReportPdfNow(content, false));
    EXPECT_TRUE(columnOrder(ltr.text)) << ltr.text.toStdString();
}

TEST_F(ReportPdfTest, ALongTableRunsOverPagesWithItsHeadingRepeated)
{
    ReportPdfContent content;
    content.title = QStringLiteral("Long");
    content.generatedAt = QStringLiteral("Generated now");
    ReportPdfTable table{QStringLiteral("Rows"), {QStringLiteral("Name"), QStringLiteral("Amount")}, {false, true}, {}};
    for (int i = 0; i < 150; ++i)
        table.cells.push_back({QStringLiteral("Row %1").arg(i), QStringLiteral("%1.00").arg(i)});
    // Has one cell for two columns, so the writer must cope with a row shorter than its headings.
    table.cells.push_back({QStringLiteral("Short row")});
    content.tables.push_back(table);
    const ReportPdfReading reading = readReportPdf(buildReportPdfNow(content, false));
    QStringList pages = reading.text.split(QLatin1Char('\f'));
    // The text ends in a form feed, which leaves an empty last piece that is not a page.
    pages.removeIf([](const QString &page) { return page.trimmed().isEmpty(); });
    ASSERT_GE(pages.size(), 2);
    for (const QString &page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Name")) && page.contains(QStringLiteral("Amount")));
    EXPECT_TRUE(pages.back().contains(QStringLiteral("Short row")));
    // The last page has to carry its own number and the same total, as in "4 / 4" for four pages.
    EXPECT_TRUE(pages.back().contains(QRegularExpression(QStringLiteral("%1 ?/ ?%1").arg(pages.size()))))
        << pages.back().toStdString();
}

class ReportExportButtonTest : public ReportPdfTest {
protected:
    void SetUp() override
    {
        ReportPdfTest::SetUp();
        service = std::make_shared<RecordingPrintingService>();
        // Registered before a button is made, so its exports end in the recorder; every test puts
        // in a fresh one.
        ServiceRegistry::instance().put<ReportPrintingService>(service);
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert) {
            notices << message;
        });
        window = makeWindow(400, 200);
    }
    void TearDown() override
    {
        // Takes the buttons along, as they are its children, before the controller goes.
        window.reset();
        ReportPdfTest::TearDown();
    }
    // The name comes without an extension: sharing adds ".pdf", printing uses it as the job name.
    // The window owns the button, so callers do not delete it.
    ReportExportButton *button(const QString &fileName)
    {
        auto *made = new ReportExportButton(fileName, window.get());
        made->show();
        return made;
    }
    std::shared_ptr<RecordingPrintingService> service;
    std::unique_ptr<QWidget> window;
    QStringList notices;
};

TEST_F(ReportExportButtonTest, SharesAndPrintsTheDocumentUnderItsFileName)
{
    start();
    auto *page = button(QStringLiteral("sales_summary"));
    auto *menuButton = page->findChild<QToolButton *>(QStringLiteral("report-export"));
    EXPECT_FALSE(menuButton->isEnabled());
    EXPECT_EQ(menuButton->toolTip(), QStringLiteral("Print / Share"));
    // Without content there is nothing to export, and the call has to end quietly without reaching
    // the service.
    runTask(page->exportAs(ReportExportAction::share));
    EXPECT_TRUE(service->shared.empty());

    const ReportResult summary = salesSummary();
    // The function is kept and run when an export starts. It captures by reference, so summary
    // must live until the last export is over.
    page->setContent([&] {
        return reportPdfContent(*controller, summary, ReportSpec::of(ReportKey::salesSummary).tables, pdfTestCellText);
    });
    EXPECT_TRUE(menuButton->isEnabled());
    QStringList entries;
    for (QAction *action : page->menu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{"Print", "Share PDF"}));

    page->menu()->actions()[1]->trigger();
    // The export is still going on when trigger() returns, which is what gives the second trigger
    // something to collide with.
    EXPECT_TRUE(page->isBusy());
    page->menu()->actions()[1]->trigger();  // ignored while busy
    ASSERT_TRUE(spinUntil([&] { return !page->isBusy(); }));
    // One document and not two, so the second trigger was dropped and not put in a queue.
    ASSERT_EQ(service->shared.size(), 1u);
    EXPECT_EQ(service->shared[0].first, QStringLiteral("sales_summary.pdf"));
    EXPECT_TRUE(readReportPdf(service->shared[0].second).text.contains(QStringLiteral("Sales summary")));

    auto *dashboard = button(QStringLiteral("reports"));
    dashboard->setContent([&] { return dashboardPdfContent(*controller, true, &summary, nullptr, pdfTestCellText); });
    runTask(dashboard->exportAs(ReportExportAction::share));
    ASSERT_EQ(service->shared.size(), 2u);
    EXPECT_EQ(service->shared[1].first, QStringLiteral("reports.pdf"));

    runTask(page->exportAs(ReportExportAction::print));
    // The job name has no ".pdf", unlike the shared file.
    EXPECT_EQ(service->jobs, QStringList{QStringLiteral("sales_summary")});
    ASSERT_EQ(service->formats.size(), 1u);
    // A4 is the format offered to the service, although the recorder then asked for Letter.
    EXPECT_EQ(service->formats[0].id(), QPageSize::A4);
    EXPECT_TRUE(service->printedBytes.startsWith("%PDF"));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ReportExportButtonTest, AFailedExportSaysSoAndClearsBusy)
{
    start();
    auto *page = button(QStringLiteral("stock"));
    // The failure happens while the content is being made, before the service is involved. The
    // exception must turn into a notice and not escape from exportAs().
    page->setContent([]() -> ReportPdfContent { throw std::runtime_error("no content"); });
    runTask(page->exportAs(ReportExportAction::share));
    EXPECT_EQ(notices, QStringList{QStringLiteral("The PDF could not be created. Try again.")});
    EXPECT_FALSE(page->isBusy());

    page->setContent([] { return ReportPdfContent{QStringLiteral("Stock")}; });
    // Now the content is fine and the service fails, so the other way out has to show a notice and
    // clear busy as well.
    service->fail = true;
    runTask(page->exportAs(ReportExportAction::share));
    EXPECT_EQ(notices.size(), 2);
    EXPECT_FALSE(page->isBusy());
}

// The printing service gets the document, and holding it afterwards holds it alone with the
// caller: the layout's copy is released once (released twice, the document was freed under
// whoever still held it).
TEST_F(ReportExportButtonTest, PrintingReleasesItsCopyOfTheDocumentOnce)
{
    const QByteArray document("%PDF-1.4 a document to print");
    runTask(ReportExporter::print(*service, document, QStringLiteral("job")));
    ASSERT_EQ(service->jobs, QStringList{QStringLiteral("job")});
    // The service got the same block of memory and not a deep copy, so from here the reference
    // count tells who still holds the document.
    ASSERT_TRUE(service->printedBytes.isSharedWith(document));
    // Not detached means a count above one: document and printedBytes both refer to the block.
    EXPECT_FALSE(document.isDetached()) << "the service's copy counts";
    // Gives up the service's share. If the layout had kept its copy, document would still not be
    // detached on the next line; if it had released it twice, the bytes compared below might
    // already be gone.
    service->printedBytes = QByteArray();
    EXPECT_TRUE(document.isDetached());
    EXPECT_EQ(document, QByteArray("%PDF-1.4 a document to print"));
}

TEST_F(ReportExportButtonTest, TheDocumentSpeaksThePrintLanguage)
{
    // Set before start() and before the button is made, so all of it comes up in Arabic.
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    start();
    auto *page = button(QStringLiteral("sales_summary"));
    const ReportResult summary = salesSummary();
    page->setContent([&] {
        return reportPdfContent(*controller, summary, ReportSpec::of(ReportKey::salesSummary).tables, pdfTestCellText);
    });
    runTask(page->exportAs(ReportExportAction::share));
    ASSERT_EQ(service->shared.size(), 1u);
    const ReportPdfReading reading = readReportPdf(service->shared[0].second);
    // The expected title goes through the same NFKC step as the text read back, or equal words
    // could differ in their code points.
    const QString arabicTitle = translate(ReportKey(ReportKey::salesSummary).titleKey()).normalized(QString::NormalizationForm_KC);
    // Makes sure that a translation was found; with an English fallback the next check would prove
    // nothing.
    EXPECT_NE(arabicTitle, QStringLiteral("Sales summary"));
    EXPECT_TRUE(reading.text.contains(arabicTitle)) << reading.text.toStdString();
    // Amounts keep Western digits in the Arabic document too.
    EXPECT_TRUE(reading.text.contains(QStringLiteral("1,520.50"))) << reading.text.toStdString();

    // An English interface prints in English whatever it is.
    useLocale(AppLocale(QStringLiteral("fr"), QStringLiteral("FR")));
    // Neither the button nor its content was set again, so the language has to be looked up at the
    // time of the export.
    runTask(page->exportAs(ReportExportAction::share));
    ASSERT_EQ(service->shared.size(), 2u);
    EXPECT_TRUE(readReportPdf(service->shared[1].second).text.contains(QStringLiteral("Sales summary")));
}

// Pictures of the export menu, open and busy, in English and Arabic, for a person to look at.
TEST_F(ReportExportButtonTest, Screenshots)
{
    const ShotFolder shots = ShotFolder::orSkip();
    if (shots.isEmpty())
        return;
    for (const bool arabic : {false, true}) {
        if (arabic)
            useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
        // Replaces the window from SetUp, and the new button is then made inside this one.
        window = makeWindow(400, 240);
        auto *page = button(QStringLiteral("reports"));
        // Near the left edge in Arabic and near the right in English, mirroring the layout.
        page->move(arabic ? 16 : 336, 16);
        page->setContent([] { return ReportPdfContent{QStringLiteral("Reports")}; });
        auto *menuButton = page->findChild<QToolButton *>(QStringLiteral("report-export"));
        page->menu()->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        // A popup menu is a window of its own, so it is handed to save() along with the window.
        shots.save(window.get(), QStringLiteral("export_menu_%1").arg(arabic ? "ar" : "en"), 300, page->menu());
        // Closed before its button goes away with the window.
        page->menu()->hide();
        window.reset();
    }
}

} // namespace
} // namespace quillomar::test
