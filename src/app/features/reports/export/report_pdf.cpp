/*
 * Builds the PDF of a report or of the dashboard in two stages. The content functions first read
 * the controller, translate and format everything into a ReportPdfContent of plain strings. The
 * document part then turns that into flow blocks, lets pdf_blocks spread them over pages and adds
 * a footer to each page once the page count is known. That split lets buildReportPdf lay the pages
 * out on a pool thread without touching the controller. A mutex in renderDocument lets one
 * document through at a time.
 */
#include "features/reports/export/report_pdf.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "localization/localization_service.h"
#include "packages/pdf_blocks/pdf_blocks.h"
#include "runtime/clock.h"

#include <QCoroFuture>
#include <QPainter>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quillomar {

// ---- content

ReportPdfTable pdfTableOf(const ReportTableSpec &spec, const std::vector<ReportRow> &rows,
                          const ReportFormatter &formatter, const ReportCellText &cellText)
{
    // Headers, numeric flags and the cells of each row all follow the order of spec.columns, and
    // tableRow later pairs them by index alone. A column skipped in one of them would shift the
    // rest.
    ReportPdfTable table;
    table.title = translate(spec.title);
    for (const ReportColumn &column : spec.columns) {
        table.headers << translate(column.label);
        table.numeric.push_back(isNumericReportValue(column.type));
    }
    table.cells.reserve(rows.size());
    for (const ReportRow &row : rows) {
        QStringList cells;
        for (const ReportColumn &column : spec.columns)
            cells << cellText(row, column, formatter);
        table.cells.push_back(std::move(cells));
    }
    return table;
}

QString reportRangeText(const DateRange &range, const ReportFormatter &formatter)
{
    // A range of one day is written as a single date instead of the same date twice.
    if (range.days() <= 1)
        return formatter.date(range.start());
    return formatter.date(range.start()) + QStringLiteral(" \u2013 ") + formatter.date(range.end());
}

QStringList reportFilterLines(const ReportsController &controller, ReportKey key)
{
    QStringList lines;
    // The stock report states that it shows the stock as it is now, so the controller's date range
    // is left out; the branch line follows in both cases.
    if (key == ReportKey::stock) {
        lines << translate(QStringLiteral("reports_stock_now"));
    } else {
        lines << reportRangeText(controller.range(), controller.formatter());
    }
    const auto branch = controller.locationName();
    lines << (branch ? translate(QStringLiteral("branch")) + QStringLiteral(": ") + *branch
                     : translate(QStringLiteral("reports_all_branches")));
    return lines;
}

// The time is read when the content is built, not when the pages are drawn, so all pages of a
// document carry the same text.
QString reportGeneratedLine(const ReportFormatter &formatter)
{
    return translateParams(QStringLiteral("reports_generated_at"),
                           {{QStringLiteral("time"), formatter.dateTime(Clock::current().now().toLocalTime())}});
}

// The tables come from the caller, while the key figures come from the registered spec of the
// result's key. Each table needs a row source: calling an empty std::function throws.
ReportPdfContent reportPdfContent(const ReportsController &controller, const ReportResult &result,
                                  const std::vector<ReportTableSpec> &tables, const ReportCellText &cellText)
{
    const ReportKey key = result.key();
    const ReportFormatter &formatter = controller.formatter();
    ReportPdfContent content;
    content.title = translate(key.titleKey());
    content.business = controller.businessName();
    content.filterLines = reportFilterLines(controller, key);
    content.generatedAt = reportGeneratedLine(formatter);
    for (const KpiValue &figure : kpiValues(formatter, ReportSpec::of(key), result))
        content.kpis.emplace_back(figure.label, figure.value);
    for (const ReportTableSpec &table : tables)
        content.tables.push_back(pdfTableOf(table, table.rowSource(result), formatter, cellText));
    return content;
}

// Either result may be null, and its parts are then left out; with both null the document holds
// only its heading lines. The sales summary gives the figures and the last table, the top products
// the table between them.
ReportPdfContent dashboardPdfContent(const ReportsController &controller, bool byRevenue,
                                     const ReportResult *salesSummary, const ReportResult *topProducts,
                                     const ReportCellText &cellText)
{
    const ReportFormatter &formatter = controller.formatter();
    ReportPdfContent content;
    content.title = translate(QStringLiteral("reports_title"));
    content.business = controller.businessName();
    content.filterLines = reportFilterLines(controller, ReportKey::salesSummary);
    content.generatedAt = reportGeneratedLine(formatter);
    const ReportSpec &summarySpec = ReportSpec::of(ReportKey::salesSummary);
    if (salesSummary)
        for (const KpiValue &figure : kpiValues(formatter, summarySpec, *salesSummary, 4))
            content.kpis.emplace_back(figure.label, figure.value);
    if (topProducts) {
        // Put together by hand rather than by pdfTableOf, because the rank column "#" has no key
        // in a row. Headers, flags and cells must therefore be kept at four entries by hand.
        ReportPdfTable table;
        table.title = translate(QStringLiteral("report_top_products_title"));
        table.headers = {QStringLiteral("#"), translate(QStringLiteral("report_col_product")),
                         translate(QStringLiteral("report_col_quantity")), translate(QStringLiteral("report_col_revenue"))};
        table.numeric = {true, false, true, true};
        const TopProductsResult top(*topProducts);
        const auto &products = byRevenue ? top.byRevenue() : top.byQuantity();
        // At most ten products are listed: 25 give ten rows, 3 give three. The rank shown is the
        // position in the chosen list, starting at 1.
        const std::size_t shown = std::min<std::size_t>(products.size(), 10);
        for (std::size_t i = 0; i < shown; ++i)
            table.cells.push_back({QString::number(i + 1), products[i].name, formatter.quantity(products[i].quantity),
                                   formatter.money(products[i].revenue)});
        content.tables.push_back(std::move(table));
    }
    // Relies on the by-day table being the first one of the sales summary in buildSpecs.
    if (salesSummary && !summarySpec.tables.empty()) {
        const ReportTableSpec &byDay = summarySpec.tables.front();
        content.tables.push_back(pdfTableOf(byDay, byDay.rowSource(*salesSummary), formatter, cellText));
    }
    return content;
}

// In a left-to-right document, "-12.50" followed by a space and an Arabic currency sign becomes
// "12.50-" followed by the same rest. Arabic text runs right to left, where the bidirectional
// rules place a leading minus to the right of the digits and a trailing one to their left, so the
// moved sign appears in front of the number. Texts without Arabic, and those of a right-to-left
// document, keep their order.
QString reportPdfText(const QString &text, bool rtl)
{
    QString plain = ReportFormatter::plain(text);
    if (rtl || !pdf::hasArabic(plain))
        return plain;
    // Matches only a minus at the very start, then digits with separators, then white space; a
    // text such as a product name with a dash inside stays as it is. The option lets the rest of
    // the text contain line breaks.
    static const QRegularExpression leadingMinus(QStringLiteral("^-([0-9.,]+)(\\s.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const auto match = leadingMinus.match(plain);
    if (!match.hasMatch())
        return plain;
    return match.captured(1) + QLatin1Char('-') + match.captured(2);
}

// Goes by the text itself, not by the document: an English name in an Arabic report still reads
// left to right.
Qt::LayoutDirection reportPdfDirection(const QString &text)
{
    return pdf::hasArabic(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

// The widest table decides for the whole document. The 12 columns of the registers report give
// landscape at 7.5, the 8 of the stock report landscape at 9, the 5 of product sales portrait at
// 9. Without tables the count stays 0 and the page is portrait. The sizes are A4 in points.
ReportPdfPage reportPdfPage(const ReportPdfContent &content)
{
    qsizetype columns = 0;
    for (const ReportPdfTable &table : content.tables)
        columns = std::max(columns, table.headers.size());
    ReportPdfPage page;
    page.landscape = columns >= 7;
    page.size = page.landscape ? QSizeF(841.89, 595.28) : QSizeF(595.28, 841.89);
    page.baseSize = columns >= 9 ? 7.5 : 9;
    return page;
}

// ---- document

namespace {

// Used on all four sides, for the frame of the flowing text and for the footer alike.
constexpr double kMargin = 28;
const QColor kMuted(0x5F, 0x6B, 0x7A);
const QColor kFill(0xF1, 0xF4, 0xF7);
const QColor kRule(0xD5, 0xDA, 0xE1);

enum class Side { start, end };

// One text of the document as it is written (reportPdfText), at the start or end edge.
pdf::TextRun reportRun(const QString &text, bool rtl, double size, bool bold = false, QColor colour = Qt::black,
                       Side side = Side::start)
{
    // True when exactly the right edge is meant: start in a right-to-left document, or end in a
    // left-to-right one. In the other two cases the run goes to the left edge.
    const bool right = (side == Side::start) == rtl;
    return pdf::TextRun{reportPdfText(text, rtl), size, bold, right ? pdf::Edge::right : pdf::Edge::left,
                        std::move(colour)};
}

// One row of key-figure tiles, four to a row, flowing from the start edge.
class TileRow final : public pdf::Block {
public:
    // Expects at most four tiles; the width is always a quarter of the row, so a fifth would be
    // drawn beyond its edge.
    TileRow(const std::vector<std::pair<QString, QString>> &tiles, bool rtl, double base, double above) : above_(above)
    {
        for (const auto &[label, value] : tiles)
            tiles_.emplace_back(reportRun(label, rtl, base - 0.5, false, kMuted), reportRun(value, rtl, base + 3, true));
    }
    // The 24 are three gaps of 8 between four tiles. On a portrait page the row is 595.28 - 56 =
    // 539.28 wide, which gives tiles of 128.82. A row with fewer tiles keeps this width and leaves
    // the rest empty.
    static double tileWidth(double width) { return (width - 24) / 4; }
    double height(const pdf::Style &style, double width) const override
    {
        // The 16 are 8 of padding on each side. paint has to use the same inner width, or texts
        // would wrap differently from what was measured here.
        const double inner = tileWidth(width) - 16;
        double tallest = 0;
        // The tallest tile sets the height of the row, so tiles with a wrapped label and those
        // without end at the same line.
        for (const auto &[label, value] : tiles_)
            tallest = std::max(tallest, label.height(style, inner) + 2 + value.height(style, inner));
        return above_ + tallest + 16;
    }
    void paint(QPainter &painter, const pdf::Style &style, const QRectF &area) const override
    {
        const QRectF rect = area.adjusted(0, above_, 0, 0);
        const double w = tileWidth(rect.width());
        const double inner = w - 16;
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const double offset = double(i) * (w + 8);
            // In a right-to-left document the first tile stands at the right edge and the next
            // ones follow leftwards.
            const double left = style.rtl ? rect.right() - offset - w : rect.left() + offset;
            const QRectF tile(left, rect.top(), w, rect.height());
            // Saved and restored so that the missing pen and the fill brush do not carry over to
            // the texts drawn next.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(kFill);
            painter.drawRoundedRect(tile, 6, 6);
            painter.restore();
            const auto &[label, value] = tiles_[i];
            const double labelHeight = label.height(style, inner);
            label.paint(painter, style, QRectF(left + 8, tile.top() + 8, inner, labelHeight));
            value.paint(painter, style, QRectF(left + 8, tile.top() + 8 + labelHeight + 2, inner, tile.height()));
        }
    }

private:
    std::vector<std::pair<pdf::TextRun, pdf::TextRun>> tiles_;
    // Empty space over the tiles: counted in height and skipped by paint, so it stays unfilled.
    double above_;
};

// The tables: equal columns with 4 pt padding beside and 3 pt above and below the text, a rule
// under each row, the heading row filled.
std::shared_ptr<const pdf::TableLook> reportTableLook()
{
    // One look for the rows of every table, built at first use and constant afterwards, so the
    // rows can share it.
    static const auto look = std::make_shared<const pdf::TableLook>(pdf::TableLook{{}, 4, 3, kFill, kRule, false});
    return look;
}

// A row of a table (its heading row without a row number); numeric columns at the end edge.
pdf::BlockPtr tableRow(const ReportPdfTable &table, std::optional<std::size_t> row, bool rtl, double base)
{
    std::vector<pdf::TextRun> cells;
    // The headers fix the number of cells. A row with fewer cells is filled up with empty texts,
    // and a column without a numeric flag is treated as text, so each row has as many cells as the
    // heading.
    const auto columns = std::size_t(table.headers.size());
    for (std::size_t c = 0; c < columns; ++c) {
        QString text;
        if (!row)
            text = table.headers[qsizetype(c)];
        else if (qsizetype(c) < table.cells[*row].size())
            text = table.cells[*row][qsizetype(c)];
        const bool numeric = c < table.numeric.size() && table.numeric[c];
        cells.push_back(reportRun(text, rtl, base, !row, Qt::black, numeric ? Side::end : Side::start));
    }
    return std::make_shared<pdf::TableRow>(std::move(cells), !row, reportTableLook());
}

// Lists the document from top to bottom: business, title, filter lines, figures, then the tables.
// All text sizes are offsets from s, the page's base size, so the smaller size of a wide table
// scales the whole document down.
std::vector<pdf::FlowItem> documentBlocks(const ReportPdfContent &content, bool rtl, double s)
{
    std::vector<pdf::FlowItem> items;
    const auto text = [&](pdf::TextRun t, double above = 0, bool keep = false) {
        items.push_back({std::make_shared<pdf::TextBlock>(std::move(t), above), nullptr, keep});
    };
    if (content.business)
        text(reportRun(*content.business, rtl, s + 2, false, kMuted));
    text(reportRun(content.title, rtl, s + 9, true));
    for (qsizetype i = 0; i < content.filterLines.size(); ++i)
        text(reportRun(content.filterLines[i], rtl, s + 1, false, kMuted), i == 0 ? 4 : 0);
    // Steps through the figures in fours: the nine of the sales summary give rows of 4, 4 and 1.
    // The min keeps the last slice from reading past the end.
    for (std::size_t i = 0; i < content.kpis.size(); i += 4) {
        const std::vector<std::pair<QString, QString>> row(
            content.kpis.begin() + qsizetype(i), content.kpis.begin() + qsizetype(std::min(i + 4, content.kpis.size())));
        items.push_back({std::make_shared<TileRow>(row, rtl, s, i == 0 ? 12 : 8), nullptr, false});
    }
    for (const ReportPdfTable &table : content.tables) {
        text(reportRun(table.title, rtl, s + 3, true), 16, true);
        items.push_back({std::make_shared<pdf::SpaceBlock>(6), nullptr, true});
        // A table without rows keeps its title and shows a dash in place of the heading row.
        if (table.cells.empty()) {
            text(reportRun(QStringLiteral("\u2014"), rtl, s, false, kMuted));
            continue;
        }
        // One heading block is shared: it stands as an item of its own and is also attached to
        // each data row.
        const pdf::BlockPtr heading = tableRow(table, std::nullopt, rtl, s);
        items.push_back({heading, nullptr, true});
        for (std::size_t r = 0; r < table.cells.size(); ++r)
            items.push_back({tableRow(table, r, rtl, s), heading, false});
    }
    return items;
}

QByteArray renderDocument(const ReportPdfContent &content, bool rtl, const ReceiptFonts &fonts)
{
    // One document at a time: Qt's font loading is shared by the threads that lay text out.
    static std::mutex oneAtATime;
    // Held until the function returns or throws, so writing the PDF at the end is covered as well
    // as the layout.
    const std::lock_guard<std::mutex> held(oneAtATime);
    pdf::Style style;
    style.fonts = fonts;
    style.rtl = rtl;
    const ReportPdfPage page = reportPdfPage(content);
    const double s = page.baseSize;
    const double width = page.size.width() - 2 * kMargin;
    // Measured before the layout because the frame's bottom depends on it. A single digit at the
    // footer's own text size stands for one line.
    const double footerHeight = reportRun(QStringLiteral("1"), rtl, s - 1).height(style, width);

    pdf::PageFrame frame;
    frame.size = page.size;
    frame.left = kMargin;
    frame.top = kMargin;
    frame.width = width;
    // The flowing text ends 8 above the footer. With a footer height of 10 on a portrait page that
    // is 841.89 - 28 - 10 - 8 = 795.89.
    frame.bottom = page.size.height() - kMargin - footerHeight - 8;
    pdf::Pages pages = pdf::flowOverPages(style, frame, documentBlocks(content, rtl, s));

    // The time of writing at the start edge and the page number at the end edge of every page.
    const int total = int(pages.pages.size());
    const QRectF footer(kMargin, page.size.height() - kMargin - footerHeight, width, footerHeight);
    const auto generated =
        std::make_shared<pdf::TextBlock>(reportRun(content.generatedAt, rtl, s - 1, false, kMuted, Side::start));
    // The footers come after the flow because "1 / 3" needs the total. Both texts share one
    // rectangle and stay apart by their opposite edges; the time block is the same object on every
    // page, the number is made per page.
    for (int p = 0; p < total; ++p) {
        auto &blocks = pages.pages[std::size_t(p)].blocks;
        blocks.push_back({generated, footer});
        blocks.push_back({std::make_shared<pdf::TextBlock>(reportRun(QStringLiteral("%1 / %2").arg(p + 1).arg(total), rtl,
                                                                     s - 1, false, kMuted, Side::end)),
                          footer});
    }
    return pages.toPdf(ReportFormatter::plain(content.title));
}

} // namespace

// Does all the work on the calling thread and returns when the bytes are ready; an exception goes
// straight to the caller.
QByteArray buildReportPdfNow(const ReportPdfContent &content, bool rtl)
{
    return renderDocument(content, rtl, ReceiptFonts::load());
}

// The content is taken by value because the coroutine outlives the call: a reference could dangle
// by the time it resumes.
QCoro::Task<QByteArray> buildReportPdf(ReportPdfContent content, bool rtl)
{
    // Fonts are registered here, on the interface thread; the pages are laid out and written
    // on Qt's pool over the finished content. Not on the background pool: laid out on its
    // threads of lowered priority, documents corrupted the heap now and then under load (the
    // allocator crashed in font loading, or as the thread ended).
    const ReceiptFonts fonts = ReceiptFonts::load();
    // The task owns everything it reads: the content is moved in, the direction and the fonts are
    // copied.
    auto future = QtConcurrent::run([content = std::move(content), rtl, fonts] {
        // A standard exception is carried back as its message beside empty bytes, and thrown again
        // as a runtime_error after the await, where the caller of the coroutine can catch it.
        try {
            return std::make_pair(renderDocument(content, rtl, fonts), QString());
        } catch (const std::exception &error) {
            return std::make_pair(QByteArray(), QString::fromUtf8(error.what()));
        }
    });
    // Suspends the coroutine rather than blocking, so the interface thread stays responsive while
    // the pages are written.
    const auto [bytes, error] = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return bytes;
}

} // namespace quillomar
