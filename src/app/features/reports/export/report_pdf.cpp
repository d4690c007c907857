#include "features/reports/export/report_pdf.h"

#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_formatter.h"
#include "features/reports/domain/report_result.h"
#include "localization/localization_service.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "runtime/clock.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace quillomar {

// ---- content

ReportPdfTable pdfTableOf(const ReportTableSpec &spec, const std::vector<ReportRow> &rows,
                          const ReportFormatter &formatter, const ReportCellText &cellText)
{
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
    if (range.days() <= 1)
        return formatter.date(range.start());
    return formatter.date(range.start()) + QStringLiteral(" \u2013 ") + formatter.date(range.end());
}

QStringList reportFilterLines(const ReportsController &controller, ReportKey key)
{
    QStringList lines;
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

QString reportGeneratedLine(const ReportFormatter &formatter)
{
    return translateParams(QStringLiteral("reports_generated_at"),
                           {{QStringLiteral("time"), formatter.dateTime(Clock::current().now().toLocalTime())}});
}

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
        ReportPdfTable table;
        table.title = translate(QStringLiteral("report_top_products_title"));
        table.headers = {QStringLiteral("#"), translate(QStringLiteral("report_col_product")),
                         translate(QStringLiteral("report_col_quantity")), translate(QStringLiteral("report_col_revenue"))};
        table.numeric = {true, false, true, true};
        const TopProductsResult top(*topProducts);
        const auto &products = byRevenue ? top.byRevenue() : top.byQuantity();
        const std::size_t shown = std::min<std::size_t>(products.size(), 10);
        for (std::size_t i = 0; i < shown; ++i)
            table.cells.push_back({QString::number(i + 1), products[i].name, formatter.quantity(products[i].quantity),
                                   formatter.money(products[i].revenue)});
        content.tables.push_back(std::move(table));
    }
    if (salesSummary && !summarySpec.tables.empty()) {
        const ReportTableSpec &byDay = summarySpec.tables.front();
        content.tables.push_back(pdfTableOf(byDay, byDay.rowSource(*salesSummary), formatter, cellText));
    }
    return content;
}

QString reportPdfText(const QString &text, bool rtl)
{
    QString plain = ReportFormatter::plain(text);
    if (rtl || !ReceiptPageCreator::hasArabic(plain))
        return plain;
    static const QRegularExpression leadingMinus(QStringLiteral("^-([0-9.,]+)(\\s.*)$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const auto match = leadingMinus.match(plain);
    if (!match.hasMatch())
        return plain;
    return match.captured(1) + QLatin1Char('-') + match.captured(2);
}

Qt::LayoutDirection reportPdfDirection(const QString &text)
{
    return ReceiptPageCreator::hasArabic(text) ? Qt::RightToLeft : Qt::LeftToRight;
}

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

constexpr double kMargin = 28;
const QColor kMuted(0x5F, 0x6B, 0x7A);
const QColor kFill(0xF1, 0xF4, 0xF7);
const QColor kRule(0xD5, 0xDA, 0xE1);

// Text is measured on a device of 72 dots per inch, so that one unit is one point.
class PointDevice {
public:
    PointDevice() : image_(1, 1, QImage::Format_ARGB32)
    {
        const int dotsPerMeter = qRound(72 / 0.0254);
        image_.setDotsPerMeterX(dotsPerMeter);
        image_.setDotsPerMeterY(dotsPerMeter);
    }
    QPaintDevice *device() { return &image_; }

private:
    QImage image_;
};

struct PdfStyle {
    ReceiptFonts fonts;
    bool rtl = false;
    QPaintDevice *measure = nullptr;

    QFont font(double size, bool bold) const
    {
        QFont font(bold ? fonts.boldFamily : fonts.regularFamily);
        font.setPointSizeF(size);
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }
};

enum class Side { start, end };

// One text of the document, in its own direction, wrapped to a width.
struct PdfText {
    QString text;
    double size = 9;
    bool bold = false;
    QColor colour = Qt::black;
    Side side = Side::start;

    std::unique_ptr<QTextLayout> layout(const PdfStyle &style, double width, double *height) const
    {
        const QString shown = reportPdfText(text, style.rtl);
        auto layout = std::make_unique<QTextLayout>(shown, style.font(size, bold), style.measure);
        QTextOption option;
        option.setTextDirection(reportPdfDirection(shown));
        const bool right = (side == Side::start) == style.rtl;
        option.setAlignment(Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        *height = y;
        return layout;
    }
    double height(const PdfStyle &style, double width) const
    {
        double h = 0;
        layout(style, width, &h);
        return h;
    }
    void paint(QPainter &painter, const PdfStyle &style, const QRectF &rect) const
    {
        double h = 0;
        const auto laidOut = layout(style, rect.width(), &h);
        painter.setPen(colour);
        laidOut->draw(&painter, rect.topLeft());
    }
};

class PdfBlock {
public:
    virtual ~PdfBlock() = default;
    virtual double height(const PdfStyle &style, double width) const = 0;
    virtual void paint(QPainter &painter, const PdfStyle &style, const QRectF &rect) const = 0;
};
using PdfBlockPtr = std::shared_ptr<const PdfBlock>;

class TextBlock final : public PdfBlock {
public:
    TextBlock(PdfText text, double above) : text_(std::move(text)), above_(above) {}
    double height(const PdfStyle &style, double width) const override { return above_ + text_.height(style, width); }
    void paint(QPainter &painter, const PdfStyle &style, const QRectF &rect) const override
    {
        text_.paint(painter, style, rect.adjusted(0, above_, 0, 0));
    }

private:
    PdfText text_;
    double above_;
};

// One row of key-figure tiles, four to a row, flowing from the start edge.
class TileRow final : public PdfBlock {
public:
    TileRow(std::vector<std::pair<QString, QString>> tiles, double base, double above)
        : tiles_(std::move(tiles)), base_(base), above_(above)
    {
    }
    static double tileWidth(double width) { return (width - 24) / 4; }
    double height(const PdfStyle &style, double width) const override
    {
        const double inner = tileWidth(width) - 16;
        double tallest = 0;
        for (const auto &[label, value] : tiles_)
            tallest = std::max(tallest, label_(label).height(style, inner) + 2 + value_(value).height(style, inner));
        return above_ + tallest + 16;
    }
    void paint(QPainter &painter, const PdfStyle &style, const QRectF &area) const override
    {
        const QRectF rect = area.adjusted(0, above_, 0, 0);
        const double w = tileWidth(rect.width());
        const double inner = w - 16;
        for (std::size_t i = 0; i < tiles_.size(); ++i) {
            const double offset = double(i) * (w + 8);
            const double left = style.rtl ? rect.right() - offset - w : rect.left() + offset;
            const QRectF tile(left, rect.top(), w, rect.height());
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(kFill);
            painter.drawRoundedRect(tile, 6, 6);
            painter.restore();
            const PdfText label = label_(tiles_[i].first);
            const double labelHeight = label.height(style, inner);
            label.paint(painter, style, QRectF(left + 8, tile.top() + 8, inner, labelHeight));
            value_(tiles_[i].second).paint(painter, style, QRectF(left + 8, tile.top() + 8 + labelHeight + 2, inner, tile.height()));
        }
    }

private:
    PdfText label_(const QString &text) const { return PdfText{text, base_ - 0.5, false, kMuted}; }
    PdfText value_(const QString &text) const { return PdfText{text, base_ + 3, true}; }

    std::vector<std::pair<QString, QString>> tiles_;
    double base_;
    double above_;
};

// One row of a table: equal columns, first column at the start edge, a rule underneath.
class TableRow final : public PdfBlock {
public:
    TableRow(const ReportPdfTable &table, std::optional<std::size_t> row, double base)
        : heading_(!row), base_(base)
    {
        const auto columns = std::size_t(table.headers.size());
        for (std::size_t c = 0; c < columns; ++c) {
            QString text;
            if (!row)
                text = table.headers[qsizetype(c)];
            else if (qsizetype(c) < table.cells[*row].size())
                text = table.cells[*row][qsizetype(c)];
            const bool numeric = c < table.numeric.size() && table.numeric[c];
            cells_.push_back(PdfText{text, base, heading_, Qt::black, numeric ? Side::end : Side::start});
        }
    }
    double height(const PdfStyle &style, double width) const override
    {
        const double w = cells_.empty() ? width : width / double(cells_.size());
        double h = 0;
        for (const PdfText &cell : cells_)
            h = std::max(h, cell.height(style, w - 8));
        return h + 6;
    }
    void paint(QPainter &painter, const PdfStyle &style, const QRectF &rect) const override
    {
        if (heading_)
            painter.fillRect(rect, kFill);
        const double w = cells_.empty() ? rect.width() : rect.width() / double(cells_.size());
        for (std::size_t c = 0; c < cells_.size(); ++c) {
            const double left = style.rtl ? rect.right() - double(c + 1) * w : rect.left() + double(c) * w;
            cells_[c].paint(painter, style, QRectF(left + 4, rect.top() + 3, w - 8, rect.height() - 6));
        }
        QPen rule(kRule);
        rule.setWidthF(0.5);
        painter.setPen(rule);
        painter.drawLine(QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.bottom()));
    }

private:
    std::vector<PdfText> cells_;
    bool heading_;
    double base_;
};

class SpaceBlock final : public PdfBlock {
public:
    explicit SpaceBlock(double h) : h_(h) {}
    double height(const PdfStyle &, double) const override { return h_; }
    void paint(QPainter &, const PdfStyle &, const QRectF &) const override {}

private:
    double h_;
};

// A block in the flow, with what keeps it company over a page break.
struct FlowItem {
    PdfBlockPtr block;
    // The heading row repeated at the top of a page that a table's rows run onto.
    PdfBlockPtr repeatHeading;
    // Stay on the page of the next item (a table's title and heading row).
    bool keepWithNext = false;
};

struct Placed {
    PdfBlockPtr block;
    QRectF rect;
};

std::vector<FlowItem> documentBlocks(const ReportPdfContent &content, double s)
{
    std::vector<FlowItem> items;
    const auto text = [&](PdfText t, double above = 0, bool keep = false) {
        items.push_back({std::make_shared<TextBlock>(std::move(t), above), nullptr, keep});
    };
    if (content.business)
        text(PdfText{*content.business, s + 2, false, kMuted});
    text(PdfText{content.title, s + 9, true});
    for (qsizetype i = 0; i < content.filterLines.size(); ++i)
        text(PdfText{content.filterLines[i], s + 1, false, kMuted}, i == 0 ? 4 : 0);
    for (std::size_t i = 0; i < content.kpis.size(); i += 4) {
        std::vector<std::pair<QString, QString>> row(content.kpis.begin() + qsizetype(i),
                                                     content.kpis.begin() + qsizetype(std::min(i + 4, content.kpis.size())));
        items.push_back({std::make_shared<TileRow>(std::move(row), s, i == 0 ? 12 : 8), nullptr, false});
    }
    for (const ReportPdfTable &table : content.tables) {
        text(PdfText{table.title, s + 3, true}, 16, true);
        items.push_back({std::make_shared<SpaceBlock>(6), nullptr, true});
        if (table.cells.empty()) {
            text(PdfText{QStringLiteral("\u2014"), s, false, kMuted});
            continue;
        }
        auto heading = std::make_shared<TableRow>(table, std::nullopt, s);
        items.push_back({heading, nullptr, true});
        for (std::size_t r = 0; r < table.cells.size(); ++r)
            items.push_back({std::make_shared<TableRow>(table, r, s), heading, false});
    }
    return items;
}

QByteArray renderDocument(const ReportPdfContent &content, bool rtl, const ReceiptFonts &fonts)
{
    PointDevice measure;
    PdfStyle style{fonts, rtl, measure.device()};
    const ReportPdfPage page = reportPdfPage(content);
    const double s = page.baseSize;
    const double width = page.size.width() - 2 * kMargin;

    const PdfText footerProbe{QStringLiteral("1"), s - 1};
    const double footerHeight = footerProbe.height(style, width);
    const double bottom = page.size.height() - kMargin - footerHeight - 8;

    // Lay the flow out on pages.
    const std::vector<FlowItem> items = documentBlocks(content, s);
    std::vector<double> heights;
    heights.reserve(items.size());
    for (const FlowItem &item : items)
        heights.push_back(item.block->height(style, width));
    std::vector<std::vector<Placed>> pages(1);
    double y = kMargin;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A run of items that keep together goes as one.
        double needed = heights[i];
        for (std::size_t j = i; items[j].keepWithNext && j + 1 < items.size(); ++j)
            needed += heights[j + 1];
        if (y + needed > bottom && !pages.back().empty()) {
            pages.emplace_back();
            y = kMargin;
            if (items[i].repeatHeading) {
                const double h = items[i].repeatHeading->height(style, width);
                pages.back().push_back({items[i].repeatHeading, QRectF(kMargin, y, width, h)});
                y += h;
            }
        }
        pages.back().push_back({items[i].block, QRectF(kMargin, y, width, heights[i])});
        y += heights[i];
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setTitle(ReportFormatter::plain(content.title));
    writer.setCreator(QStringLiteral("Quillomar"));
    writer.setPageLayout(QPageLayout(QPageSize(page.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("the report PDF could not be started");
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const int total = int(pages.size());
    const QRectF footer(kMargin, page.size.height() - kMargin - footerHeight, width, footerHeight);
    for (int p = 0; p < total; ++p) {
        if (p > 0 && !writer.newPage())
            throw std::runtime_error("the report PDF could not add a page");
        for (const Placed &placed : pages[std::size_t(p)])
            placed.block->paint(painter, style, placed.rect);
        PdfText{content.generatedAt, s - 1, false, kMuted, Side::start}.paint(painter, style, footer);
        PdfText{QStringLiteral("%1 / %2").arg(p + 1).arg(total), s - 1, false, kMuted, Side::end}.paint(painter, style, footer);
    }
    if (!painter.end())
        throw std::runtime_error("the report PDF could not be finished");
    return bytes;
}

} // namespace

QByteArray buildReportPdfNow(const ReportPdfContent &content, bool rtl)
{
    return renderDocument(content, rtl, ReceiptFonts::load());
}

QCoro::Task<QByteArray> buildReportPdf(ReportPdfContent content, bool rtl)
{
    // Fonts are registered here, on the interface thread; the pages are laid out and written
    // on the pool over the finished content.
    const ReceiptFonts fonts = ReceiptFonts::load();
    auto future = QtConcurrent::run([content = std::move(content), rtl, fonts] {
        try {
            return std::make_pair(renderDocument(content, rtl, fonts), QString());
        } catch (const std::exception &error) {
            return std::make_pair(QByteArray(), QString::fromUtf8(error.what()));
        }
    });
    const auto [bytes, error] = co_await future;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return bytes;
}

} // namespace quillomar
