// Pictures of the report tables, cards, load views and charts in English and Arabic at
// 1920x1080 and 1024x768, for a person to look at. Runs only when QUILLOMAR_SHOTS_DIR names a
// folder.
#include "reports_ui_fixture.h"

#include "features/reports/domain/report_table.h"
#include "features/reports/presentation/report_charts.h"
#include "features/reports/presentation/report_load_views.h"
#include "features/reports/presentation/report_table_view.h"
#include "support/screenshots.h"
#include "widgets/fitting_scroll_area.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QTest>

namespace quillomar::test {
namespace {

// Each test hands shoot a function that builds its content, and shoot calls it once per language
// and window size, saving one picture each time. The content is built afresh every time because it
// belongs to a window that is destroyed at the end of the pass. useLanguage replaces the shared
// formatter before the content is built, so a builder that shows figures must read the formatter
// when it is called, not keep a copy taken earlier.
class ReportViewShots : public ShotTest<ReportsUiTest> {
protected:
    ReportViewShots() { shotSettleMs_ = 150; }

    // Sets the formatter and the shot language together, so figures and texts agree. The theme
    // lookup is used without a check, so a ThemeController must already be registered.
    void useLanguage(bool arabic)
    {
        formatter = ReportFormatter(ReportCurrency{}, arabic ? QStringLiteral("ar") : QStringLiteral("en"));
        if (arabic)
            useShotLanguage(QStringLiteral("ar"), QStringLiteral("EG"));
        else
            useShotLanguage(QStringLiteral("en"), QStringLiteral("US"));
        ServiceRegistry::instance().find<ThemeController>()->setTheme(AppTheme::light());
    }

    // The content in a scrolling window of each size, in each language.
    void shoot(const QString &name, const std::function<QWidget *(int width)> &content)
    {
        // Two languages by two sizes give four pictures for each name.
        for (const bool arabic : {false, true}) {
            for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
                // Must come before content() is called, since the builders pass the formatter on
                // to the widgets they create.
                useLanguage(arabic);
                QWidget window;
                makeShotBackdrop(window, size);
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(24, 24, 24, 24);
                auto *scroll = new QScrollArea(&window);
                // Lets the inner widget follow the viewport's width instead of staying at its own
                // size hint.
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                auto *inner = new QWidget;
                auto *column = new QVBoxLayout(inner);
                column->setContentsMargins(0, 0, 0, 0);
                // 48 is the left and right window margins of 24. The content is told 1832 for the
                // 1920 window and 936 for the 1024 one.
                column->addWidget(content(size.width() - 48 - 40));
                // The stretch takes the spare height, so short content stays at the top at its
                // natural height.
                column->addStretch(1);
                // Set only once the inner widget has its layout, as QScrollArea needs in order to
                // show it. The scroll area then owns it.
                scroll->setWidget(inner);
                layout->addWidget(scroll);
                window.show();
                // A failure here leaves shoot, skipping the remaining sizes and languages, but not
                // the test that called it.
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                // The first arg call fills %1 and %2 in one go, and the two after it fill %3 and
                // %4, giving for example report_charts_ar_1024x768.
                save(&window, QStringLiteral("%1_%2_%3x%4").arg(name, arabic ? "ar" : "en").arg(size.width()).arg(size.height()));
            }
        }
    }
};

// One register short, one still open and one over. Expected cash is opening cash plus cash sales:
// 100 + 1240.5 = 1340.5, and a closing amount of 1328 leaves -12.5. The open one has no closing
// time or amount, and its status is in capitals to show that spelling beside the lower-case one.
std::vector<ReportRow> registerRows()
{
    return {ReportRow(nlohmann::json::parse(R"({"user_name":"Maya Haddad","location":"Main","opened_at":"2025-03-01 08:00:00","closed_at":"2025-03-01 17:30:00","status":"closed","opening_cash":100,"cash_sales":1240.5,"card_sales":860,"other_sales":0,"expected_cash":1340.5,"closing_amount":1328,"difference":-12.5})")),
            ReportRow(nlohmann::json::parse(R"({"user_name":"Omar","location":"Harbour","opened_at":"2025-03-02 08:00:00","status":"OPEN","opening_cash":100,"cash_sales":320,"card_sales":140,"other_sales":25,"expected_cash":420,"difference":0})")),
            ReportRow(nlohmann::json::parse(R"({"user_name":"Lina","location":"Main","opened_at":"2025-03-02 09:00:00","closed_at":"2025-03-02 18:00:00","status":"closed","opening_cash":50,"cash_sales":980,"card_sales":400,"other_sales":10,"expected_cash":1030,"closing_amount":1035,"difference":5})"))};
}

// A long name with stock under its alert level (3 of 5), a product at zero, and one without any
// alert level. Value is quantity times unit cost: 3 x 4.2 = 12.6 and 480 x 0.05 = 24.
std::vector<ReportRow> stockRows()
{
    return {ReportRow(nlohmann::json::parse(R"({"name":"Cold brew concentrate, one litre bottle","sku":"CB-1L","location":"Main","quantity":3,"alert_quantity":5,"unit_cost":4.2,"unit_price":9,"value":12.6})")),
            ReportRow(nlohmann::json::parse(R"({"name":"Oat milk","sku":"OAT","location":"Main","quantity":0,"alert_quantity":4,"unit_cost":1.1,"unit_price":2.5,"value":0})")),
            ReportRow(nlohmann::json::parse(R"({"name":"Paper cups","sku":"CUP-12","location":"Harbour","quantity":480,"unit_cost":0.05,"unit_price":0.2,"value":24})"))};
}

TEST_F(ReportViewShots, TablesAndCards)
{
    shoot(QStringLiteral("report_tables"), [this](int width) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setSpacing(0);
        for (const auto &[key, rows] : {std::pair{ReportKey::registers, registerRows()}, std::pair{ReportKey::stock, stockRows()}}) {
            const ReportTableSpec &spec = ReportSpec::of(key).tables.front();
            // The same sort goes to the header and to sortRows, so the heading and the order of
            // the rows agree.
            const std::optional<ReportSort> sort = ReportSort{spec.valueColumn, false};
            // The table is never laid out narrower than the spec's minimum; where the page is
            // narrower, the strip around it scrolls sideways. Header and rows share these widths,
            // which keeps the columns aligned.
            const auto widths = columnWidths(spec, std::max<double>(width, spec.minWidth()), 1);
            auto *table = new QWidget;
            auto *tableColumn = new QVBoxLayout(table);
            tableColumn->setContentsMargins(0, 0, 0, 0);
            tableColumn->setSpacing(0);
            tableColumn->addWidget(new ReportTableHeader(spec, widths, sort, {}));
            const auto sorted = sortRows(rows, spec, sort);
            // The first flag is true for odd indexes and the second for the last row: of three
            // rows, index 1 gets the first and index 2 the second.
            for (std::size_t i = 0; i < sorted.size(); ++i)
                tableColumn->addWidget(new ReportTableRow(key, spec, sorted[i], widths, formatter, i % 2 == 1,
                                                          i + 1 == sorted.size()));
            auto *strip = new QScrollArea;
            strip->setWidget(table);
            strip->setWidgetResizable(true);
            strip->setFrameShape(QFrame::NoFrame);
            // Read after all rows are added, because the hint is the sum of their heights. It
            // keeps the strip from scrolling vertically inside the page's own scroll area.
            strip->setMinimumHeight(table->sizeHint().height() + 16);
            column->addWidget(strip);
            column->addSpacing(16);
        }
        auto *cards = new QHBoxLayout;
        cards->setSpacing(12);
        auto *sortRow = new QHBoxLayout;
        sortRow->addStretch(1);
        sortRow->addWidget(new ReportSortMenu(ReportSpec::of(ReportKey::stock).tables.front(),
                                              ReportSort{QStringLiteral("quantity"), true}, {}));
        column->addLayout(sortRow);
        for (const ReportRow &r : stockRows()) {
            auto *card = new ReportRowCard(ReportKey::stock, ReportSpec::of(ReportKey::stock).tables.front(), r, formatter);
            // Three cards of 340 with their gaps need more than 1020, so at 1024x768 this row is
            // wider than the window and the outer area scrolls sideways.
            card->setFixedWidth(340);
            cards->addWidget(card, 0, Qt::AlignTop);
        }
        // The stretch factor gives this card the width the fixed cards leave over.
        cards->addWidget(new ReportRowCard(ReportKey::registers, ReportSpec::of(ReportKey::registers).tables.front(),
                                           registerRows().front(), formatter),
                         1, Qt::AlignTop);
        column->addLayout(cards);
        return page;
    });
}

TEST_F(ReportViewShots, LoadViews)
{
    // These views take no formatter and no width, so the builder captures nothing and ignores its
    // argument.
    shoot(QStringLiteral("report_load_views"), [](int) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setSpacing(16);
        column->addWidget(new ReportStaleBanner(ReportFailure(ReportFailureKind::offline), {}));
        auto *messages = new QHBoxLayout;
        messages->addWidget(new ReportFailureView(ReportFailure(ReportFailureKind::offline), {}, {}));
        messages->addWidget(new ReportFailureView(ReportFailure(ReportFailureKind::unauthenticated), {}, {}));
        messages->addWidget(new ReportFailureView(ReportFailure(ReportFailureKind::forbidden), {}, {}));
        column->addLayout(messages);
        column->addWidget(new ReportSkeleton(3));
        return page;
    });
}

TEST_F(ReportViewShots, SalesCharts)
{
    nlohmann::json series = nlohmann::json::array();
    // Fourteen days from 1 March: the zero falls on 4 March and the peak of 980 on 12 March, so
    // the chart shows a gap and a spike.
    const double values[] = {420, 380, 510, 0, 640, 720, 300, 450, 470, 390, 610, 980, 560, 430};
    for (int i = 0; i < 14; ++i)
        series.push_back({{"label", QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate).toStdString()}, {"value", values[i]}});
    nlohmann::json hours = nlohmann::json::array();
    // Hours 8 to 21 with uneven but repeatable values between 100 and 399: hour 8 gives 100 + 296
    // % 300 = 396 and hour 9 gives 100 + 333 % 300 = 133. Hour 13 is set to 820 to stand out.
    for (int h = 8; h <= 21; ++h)
        hours.push_back({{"label", std::to_string(h)}, {"value", h == 13 ? 820 : 100 + (h * 37) % 300}});
    const ReportResult result = ReportResult::fromResponse(
        ReportKey::salesSummary, {{"data", {{"series", series}, {"by_hour", hours}}}});
    // A reply with neither series nor hours, to picture the charts without data under the filled
    // ones.
    const ReportResult empty = ReportResult::fromResponse(ReportKey::salesSummary, {{"data", nlohmann::json::object()}});
    shoot(QStringLiteral("report_charts"), [this, result, empty](int) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setSpacing(32);
        column->addWidget(new SalesCharts(formatter, result));
        column->addWidget(new SalesCharts(formatter, empty));
        return page;
    });
}

} // namespace
} // namespace quillomar::test
