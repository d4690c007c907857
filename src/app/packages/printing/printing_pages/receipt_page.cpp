#include "packages/printing/printing_pages/receipt_page.h"

#include "localization/print_language.h"
#include "packages/printing/data/models/receipt_view.h"
#include "packages/printing/printing_pages/receipt_codes.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace quillomar {

// ---- fonts

namespace {

std::optional<ReceiptFonts> heldFonts;
int fontAssetReads = 0;

QString addFontAsset(const char *asset)
{
    QFile file(QString::fromLatin1(asset));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("receipt font asset unreadable: ") + asset);
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(std::string("receipt font asset is no font: ") + asset);
    return families.front();
}

} // namespace

const ReceiptFonts &ReceiptFonts::load()
{
    if (heldFonts)
        return *heldFonts;
    ++fontAssetReads;
    ReceiptFonts fonts;
    fonts.regularFamily = addFontAsset(kRegularAsset);
    fonts.boldFamily = addFontAsset(kBoldAsset);
    heldFonts = fonts;
    return *heldFonts;
}

QCoro::Task<ReceiptFonts> ReceiptFonts::loadAsync()
{
    co_return load();
}

int ReceiptFonts::assetReads()
{
    return fontAssetReads;
}

bool ReceiptPageCreator::hasArabic(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            return true;
    }
    return false;
}

// ---- blocks

// Internal to this file; named (not anonymous) because the laid-out pages of the header hold them.
namespace receipt_layout {

// Text is measured on a device of 72 dots per inch, so that one unit is one point on every
// output the document is painted on.
QPaintDevice *measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

enum class Edge { left, right, center };

struct Theme {
    ReceiptFonts fonts;
    bool rtl = false;

    QFont font(double size, bool bold) const
    {
        QFont font(bold ? fonts.boldFamily : fonts.regularFamily);
        font.setPointSizeF(size);
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(true);
        return font;
    }
    Edge start() const { return rtl ? Edge::right : Edge::left; }
    Edge end() const { return rtl ? Edge::left : Edge::right; }
};

// One text run: its own direction by its content, absolute alignment, wrapped to the width,
// 1 pt between lines.
struct TextRun {
    QString text;
    double size = 10;
    bool bold = false;
    Edge align = Edge::left;

    std::unique_ptr<QTextLayout> layout(const Theme &theme, double width, double *height) const
    {
        auto layout = std::make_unique<QTextLayout>(text, theme.font(size, bold), measuringDevice());
        QTextOption option;
        option.setTextDirection(ReceiptPageCreator::hasArabic(text) ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignAbsolute
                            | (align == Edge::left ? Qt::AlignLeft : align == Edge::right ? Qt::AlignRight
                                                                                           : Qt::AlignHCenter));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        bool first = true;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(std::max(1.0, width));
            if (!first)
                y += 1;
            line.setPosition(QPointF(0, y));
            y += line.height();
            first = false;
        }
        layout->endLayout();
        *height = y;
        return layout;
    }
    double height(const Theme &theme, double width) const
    {
        double h = 0;
        layout(theme, width, &h);
        return h;
    }
    double naturalWidth(const Theme &theme) const
    {
        // Shaped as it is drawn, so that joined Arabic measures what it paints.
        double h = 0;
        const auto laidOut = layout(theme, 1e6, &h);
        double widest = 0;
        for (int i = 0; i < laidOut->lineCount(); ++i)
            widest = std::max(widest, laidOut->lineAt(i).naturalTextWidth());
        return widest + 0.5;
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const
    {
        double h = 0;
        const auto laidOut = layout(theme, rect.width(), &h);
        painter.setPen(Qt::black);
        laidOut->draw(&painter, rect.topLeft());
    }
};

class Block {
public:
    virtual ~Block() = default;
    virtual double height(const Theme &theme, double width) const = 0;
    virtual void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const = 0;
};
using BlockPtr = std::shared_ptr<const Block>;

class TextBlock final : public Block {
public:
    explicit TextBlock(TextRun run, double above = 0, double below = 0) : run_(std::move(run)), above_(above), below_(below) {}
    double height(const Theme &theme, double width) const override
    {
        return above_ + run_.height(theme, width) + below_;
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const override
    {
        run_.paint(painter, theme, rect.adjusted(0, above_, 0, 0));
    }

private:
    TextRun run_;
    double above_, below_;
};

class SpaceBlock final : public Block {
public:
    explicit SpaceBlock(double h) : h_(h) {}
    double height(const Theme &, double) const override { return h_; }
    void paint(QPainter &, const Theme &, const QRectF &) const override {}

private:
    double h_;
};

// 0.6 pt black line of 3 pt dashes and gaps, in a strip 1 pt high with 3 pt above and below.
class DashedRule final : public Block {
public:
    double height(const Theme &, double) const override { return 7; }
    void paint(QPainter &painter, const Theme &, const QRectF &rect) const override
    {
        const double y = rect.top() + 3.5;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (double x = rect.left(); x < rect.right(); x += 6)
            painter.drawRect(QRectF(x, y - 0.3, std::min(3.0, rect.right() - x), 0.6));
        painter.restore();
    }
};

// Label (bold) and value in two halves with a 4 pt gap, 1 pt above and below, following the
// document's direction.
class FieldRow final : public Block {
public:
    FieldRow(const ReceiptField &field, double base, bool rtl)
    {
        const double size = field.emphasised ? base + 1.5 : base;
        label_ = TextRun{field.label, size, true, rtl ? Edge::right : Edge::left};
        value_ = TextRun{field.value, size, field.emphasised, rtl ? Edge::left : Edge::right};
        rtl_ = rtl;
    }
    double height(const Theme &theme, double width) const override
    {
        const double half = (width - 4) / 2;
        return 2 + std::max(label_.height(theme, half), value_.height(theme, half));
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const override
    {
        const double half = (rect.width() - 4) / 2;
        const QRectF first(rect.left(), rect.top() + 1, half, rect.height() - 2);
        const QRectF second(rect.left() + half + 4, rect.top() + 1, half, rect.height() - 2);
        label_.paint(painter, theme, rtl_ ? second : first);
        value_.paint(painter, theme, rtl_ ? first : second);
    }

private:
    TextRun label_, value_;
    bool rtl_ = false;
};

// A run taking the width left over and a run at its natural width at the end edge, centred
// vertically, following the document's direction.
class SplitRow final : public Block {
public:
    SplitRow(TextRun grow, TextRun natural, bool rtl) : grow_(std::move(grow)), natural_(std::move(natural)), rtl_(rtl) {}
    double height(const Theme &theme, double width) const override
    {
        const double fixed = std::min(width / 2, natural_.naturalWidth(theme));
        return std::max(grow_.height(theme, width - fixed - 4), natural_.height(theme, fixed));
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const override
    {
        const double fixed = std::min(rect.width() / 2, natural_.naturalWidth(theme));
        const double growWidth = rect.width() - fixed - 4;
        const double hGrow = grow_.height(theme, growWidth);
        const double hFixed = natural_.height(theme, fixed);
        const QRectF growRect(rtl_ ? rect.right() - growWidth : rect.left(), rect.top() + (rect.height() - hGrow) / 2,
                              growWidth, hGrow);
        const QRectF fixedRect(rtl_ ? rect.left() : rect.right() - fixed, rect.top() + (rect.height() - hFixed) / 2,
                               fixed, hFixed);
        grow_.paint(painter, theme, growRect);
        natural_.paint(painter, theme, fixedRect);
    }

private:
    TextRun grow_, natural_;
    bool rtl_;
};

class LogoBlock final : public Block {
public:
    LogoBlock(QImage image, double maxHeight) : image_(std::move(image)), maxHeight_(maxHeight) {}
    double height(const Theme &, double width) const override { return fitted(width).height() + 4; }
    void paint(QPainter &painter, const Theme &, const QRectF &rect) const override
    {
        const QSizeF size = fitted(rect.width());
        painter.drawImage(QRectF(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(), size.height()),
                          image_);
    }

private:
    QSizeF fitted(double width) const
    {
        if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0)
            return {0, 0};
        const double scale = std::min(width / image_.width(), maxHeight_ / image_.height());
        return {image_.width() * scale, image_.height() * scale};
    }
    QImage image_;
    double maxHeight_;
};

class BarcodeBlock final : public Block {
public:
    BarcodeBlock(Code128Symbol symbol, double width, double height)
        : symbol_(std::move(symbol)), width_(width), height_(height)
    {
    }
    double height(const Theme &, double) const override { return 4 + height_; }
    void paint(QPainter &painter, const Theme &, const QRectF &rect) const override
    {
        const double module = width_ / symbol_.modules();
        double x = rect.left() + (rect.width() - width_) / 2;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        bool bar = true;
        for (int w : symbol_.widths) {
            if (bar)
                painter.drawRect(QRectF(x, rect.top() + 4, w * module, height_));
            x += w * module;
            bar = !bar;
        }
        painter.restore();
    }

private:
    Code128Symbol symbol_;
    double width_, height_;
};

class QrBlock final : public Block {
public:
    QrBlock(QrMatrix matrix, double side) : matrix_(std::move(matrix)), side_(side) {}
    double height(const Theme &, double) const override { return 4 + side_; }
    void paint(QPainter &painter, const Theme &, const QRectF &rect) const override
    {
        const double module = side_ / matrix_.size;
        const double left = rect.left() + (rect.width() - side_) / 2;
        const double top = rect.top() + 4;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (int row = 0; row < matrix_.size; ++row) {
            // Runs of dark modules as one rectangle each: fewer paths, no hairline seams.
            int column = 0;
            while (column < matrix_.size) {
                if (!matrix_.at(row, column)) {
                    ++column;
                    continue;
                }
                int end = column;
                while (end < matrix_.size && matrix_.at(row, end))
                    ++end;
                painter.drawRect(QRectF(left + column * module, top + row * module, (end - column) * module, module));
                column = end;
            }
        }
        painter.restore();
    }

private:
    QrMatrix matrix_;
    double side_;
};

// Blocks stacked in a column of a fixed width placed at one edge of the line.
class BoxBlock final : public Block {
public:
    BoxBlock(std::vector<BlockPtr> children, double width, Edge edge)
        : children_(std::move(children)), width_(width), edge_(edge)
    {
    }
    double height(const Theme &theme, double width) const override
    {
        double h = 0;
        for (const auto &child : children_)
            h += child->height(theme, std::min(width_, width));
        return h;
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const override
    {
        const double w = std::min(width_, rect.width());
        double y = rect.top();
        const double x = edge_ == Edge::right ? rect.right() - w : rect.left();
        for (const auto &child : children_) {
            const double h = child->height(theme, w);
            child->paint(painter, theme, QRectF(x, y, w, h));
            y += h;
        }
    }

private:
    std::vector<BlockPtr> children_;
    double width_;
    Edge edge_;
};

// One row of the A4 item table: cells of relative widths 4 : 1 : 1.5 : 1.5 with 5 pt padding,
// grey 0.5 pt lines around and between them, the columns following the document's direction.
class TableRow final : public Block {
public:
    TableRow(std::vector<TextRun> cells, bool heading, bool rtl) : cells_(std::move(cells)), heading_(heading), rtl_(rtl) {}
    double height(const Theme &theme, double width) const override
    {
        double h = 0;
        const auto widths = columnWidths(width);
        for (std::size_t i = 0; i < cells_.size(); ++i)
            h = std::max(h, cells_[i].height(theme, widths[i] - 10));
        return h + 10;
    }
    void paint(QPainter &painter, const Theme &theme, const QRectF &rect) const override
    {
        const auto widths = columnWidths(rect.width());
        painter.save();
        if (heading_)
            painter.fillRect(rect, QColor(0xEE, 0xEE, 0xEE));
        QPen line(QColor(0xBD, 0xBD, 0xBD));
        line.setWidthF(0.5);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        double x = rtl_ ? rect.right() : rect.left();
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const double left = rtl_ ? x - widths[i] : x;
            if (i > 0)
                painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
            painter.restore();
            cells_[i].paint(painter, theme, QRectF(left + 5, rect.top() + 5, widths[i] - 10, rect.height() - 10));
            painter.save();
            painter.setPen(line);
            x = rtl_ ? x - widths[i] : x + widths[i];
        }
        painter.restore();
    }

private:
    std::vector<double> columnWidths(double width) const
    {
        return {width * 4 / 8, width * 1 / 8, width * 1.5 / 8, width * 1.5 / 8};
    }
    std::vector<TextRun> cells_;
    bool heading_;
    bool rtl_;
};

// ---- the painter

// Turns a receipt view into the blocks of a roll or an A4 page, sized from the base size.
class ReceiptPainter {
public:
    ReceiptPainter(bool rtl, double baseSize) : rtl_(rtl), b_(baseSize) {}

    Edge defaultEdge() const { return rtl_ ? Edge::right : Edge::left; }
    Edge endEdge() const { return rtl_ ? Edge::left : Edge::right; }

    TextRun run(const QString &text, std::optional<double> size = {}, bool bold = false,
                std::optional<Edge> align = {}) const
    {
        return TextRun{text, size.value_or(b_), bold, align.value_or(defaultEdge())};
    }
    BlockPtr text(const QString &text, std::optional<double> size = {}, bool bold = false) const
    {
        return std::make_shared<TextBlock>(run(text, size, bold));
    }
    BlockPtr centered(const QString &text, bool bold = false, std::optional<double> size = {}, double above = 0) const
    {
        return std::make_shared<TextBlock>(run(text, size, bold, Edge::center), above);
    }
    BlockPtr field(const ReceiptField &f) const { return std::make_shared<FieldRow>(f, b_, rtl_); }
    static BlockPtr dashed() { return std::make_shared<DashedRule>(); }
    static BlockPtr space(double h) { return std::make_shared<SpaceBlock>(h); }

    void brand(std::vector<BlockPtr> &out, const ReceiptView &view, const std::optional<QImage> &logo) const
    {
        if (logo && !logo->isNull())
            out.push_back(std::make_shared<LogoBlock>(*logo, 6 * b_));
        for (const QString &line : view.headerLines)
            out.push_back(centered(line, true));
        if (!view.businessName.isEmpty())
            out.push_back(centered(view.businessName, true, b_ + 3));
        if (!view.locationName.isEmpty())
            out.push_back(centered(view.locationName));
        for (const QString &line : view.contactLines)
            out.push_back(centered(line, false, b_ - 0.5));
        for (const QString &line : view.subHeadingLines)
            out.push_back(centered(line, false, b_ - 0.5));
        if (!view.title.isEmpty())
            out.push_back(centered(view.title, true, b_ + 2, 3));
    }

    QString itemDetails(const ReceiptView &view, const ReceiptProductModel &item) const
    {
        QStringList parts;
        if (view.showSku && !item.sku.isEmpty())
            parts << item.sku;
        if (!item.note.isEmpty())
            parts << item.note;
        if (item.discount != QStringLiteral("0.00"))
            parts << PrintTranslation::printTr(QStringLiteral("receipt_discount")) + QStringLiteral(": (-) ")
                         + item.discount;
        return parts.join(QStringLiteral(" \u00B7 "));
    }

    void codes(std::vector<BlockPtr> &out, const ReceiptView &view, double areaWidth) const
    {
        if (view.showBarcode())
            if (auto symbol = ReceiptCodes::code128(view.barcodeData))
                out.push_back(std::make_shared<BarcodeBlock>(std::move(*symbol), 0.9 * areaWidth, 4 * b_));
        if (view.showQrCode())
            if (auto matrix = ReceiptCodes::qrCode(view.qrData))
                out.push_back(std::make_shared<QrBlock>(std::move(*matrix), 10 * b_));
    }

    void footer(std::vector<BlockPtr> &out, const ReceiptView &view) const
    {
        if (view.footerLines.isEmpty())
            return;
        out.push_back(space(4));
        for (const QString &line : view.footerLines)
            out.push_back(centered(line, false, b_ - 0.5));
    }

    std::vector<BlockPtr> roll(const ReceiptView &view, const std::optional<QImage> &logo) const
    {
        std::vector<BlockPtr> out;
        brand(out, view, logo);
        out.push_back(dashed());
        for (const auto &f : view.infoFields)
            out.push_back(field(f));
        out.push_back(dashed());
        out.push_back(std::make_shared<SplitRow>(run(view.itemHeader, {}, true),
                                                 run(view.totalHeader, {}, true, endEdge()), rtl_));
        out.push_back(dashed());
        for (const auto &item : view.items) {
            out.push_back(text(item.name, {}, true));
            const QString details = itemDetails(view, item);
            if (!details.isEmpty())
                out.push_back(text(details, b_ - 1));
            out.push_back(std::make_shared<SplitRow>(
                run(item.quantity + QStringLiteral(" \u00D7 ") + item.unitPrice, b_ - 0.5),
                run(item.lineTotal, {}, false, endEdge()), rtl_));
            out.push_back(space(2.5));
        }
        out.push_back(dashed());
        for (const auto &f : view.totals)
            out.push_back(field(f));
        if (!view.payments.empty()) {
            out.push_back(dashed());
            for (const auto &f : view.payments)
                out.push_back(field(f));
        }
        codes(out, view, 52 * 72 / 25.4);
        if (!view.footerLines.isEmpty())
            out.push_back(dashed());
        footer(out, view);
        return out;
    }

    // The A4 blocks; the item table's heading row is returned apart so that the page flow can
    // repeat it, and its rows are marked by their index range in the list.
    struct A4Blocks {
        std::vector<BlockPtr> blocks;
        BlockPtr tableHeading;
        std::size_t firstRow = 0, endRow = 0;
    };
    A4Blocks a4(const ReceiptView &view, const std::optional<QImage> &logo) const
    {
        A4Blocks a;
        auto &out = a.blocks;
        brand(out, view, logo);
        out.push_back(space(10));
        for (const auto &f : view.infoFields)
            out.push_back(std::make_shared<BoxBlock>(std::vector<BlockPtr>{field(f)}, 320, defaultEdge()));
        out.push_back(space(12));
        a.tableHeading = std::make_shared<TableRow>(
            std::vector<TextRun>{run(view.itemHeader, {}, true), run(view.qtyHeader, {}, true),
                                 run(view.priceHeader, {}, true), run(view.totalHeader, {}, true)},
            true, rtl_);
        out.push_back(a.tableHeading);
        a.firstRow = out.size();
        for (const auto &item : view.items) {
            const QString details = itemDetails(view, item);
            out.push_back(std::make_shared<TableRow>(
                std::vector<TextRun>{run(details.isEmpty() ? item.name : item.name + QChar::LineSeparator + details),
                                     run(item.quantity, {}, false, endEdge()), run(item.unitPrice, {}, false, endEdge()),
                                     run(item.lineTotal, {}, false, endEdge())},
                false, rtl_));
        }
        a.endRow = out.size();
        out.push_back(space(12));
        std::vector<BlockPtr> totals;
        for (const auto &f : view.totals)
            totals.push_back(field(f));
        if (!view.payments.empty()) {
            totals.push_back(dashed());
            for (const auto &f : view.payments)
                totals.push_back(field(f));
        }
        out.push_back(std::make_shared<BoxBlock>(std::move(totals), 260, endEdge()));
        codes(out, view, 200);
        footer(out, view);
        return a;
    }

private:
    bool rtl_;
    double b_;
};

struct Placed {
    BlockPtr block;
    QRectF rect;
};

} // namespace receipt_layout

using namespace receipt_layout;

struct ReceiptLayoutPages {
    Theme theme;
    std::vector<QSizeF> sizes;
    std::vector<std::vector<Placed>> pages;
    std::vector<std::pair<QString, QRectF>> footers; // one per page on A4, none on rolls
};

namespace {

constexpr double kFooterSize = 8;
constexpr double kFooterGap = 6;

std::shared_ptr<ReceiptLayoutPages> layOutRoll(const Theme &theme, const ReceiptPageFormat &format,
                                               const std::vector<BlockPtr> &blocks)
{
    auto pages = std::make_shared<ReceiptLayoutPages>();
    pages->theme = theme;
    const double width = format.printableWidth();
    std::vector<Placed> placed;
    double y = format.marginTop;
    for (const auto &block : blocks) {
        const double h = block->height(theme, width);
        placed.push_back({block, QRectF(format.marginLeft, y, width, h)});
        y += h;
    }
    pages->sizes.push_back(QSizeF(format.width, y + format.marginBottom));
    pages->pages.push_back(std::move(placed));
    return pages;
}

std::shared_ptr<ReceiptLayoutPages> layOutA4(const Theme &theme, const ReceiptPageFormat &format,
                                             const ReceiptPainter::A4Blocks &a4)
{
    auto pages = std::make_shared<ReceiptLayoutPages>();
    pages->theme = theme;
    const double width = format.printableWidth();
    const double footerHeight = TextRun{QStringLiteral("1"), kFooterSize}.height(theme, width);
    const double bottom = format.height - format.marginBottom - footerHeight - kFooterGap;
    std::vector<Placed> current;
    double y = format.marginTop;
    const double headingHeight = a4.tableHeading->height(theme, width);

    auto newPage = [&] {
        pages->pages.push_back(std::move(current));
        current.clear();
        y = format.marginTop;
    };
    for (std::size_t i = 0; i < a4.blocks.size(); ++i) {
        const BlockPtr &block = a4.blocks[i];
        const double h = block->height(theme, width);
        const bool isRow = i >= a4.firstRow && i < a4.endRow;
        const bool isHeading = i + 1 == a4.firstRow;
        // The heading row keeps at least one item row with it.
        const double needed = isHeading && a4.firstRow < a4.endRow
                                  ? h + a4.blocks[a4.firstRow]->height(theme, width)
                                  : h;
        if (y + needed > bottom && !current.empty()) {
            newPage();
            if (isRow) {
                current.push_back({a4.tableHeading, QRectF(format.marginLeft, y, width, headingHeight)});
                y += headingHeight;
            }
        }
        current.push_back({block, QRectF(format.marginLeft, y, width, h)});
        y += h;
    }
    pages->pages.push_back(std::move(current));

    const int total = int(pages->pages.size());
    for (int page = 0; page < total; ++page) {
        pages->sizes.push_back(QSizeF(format.width, format.height));
        const QString text = PrintTranslation::printTrParams(
            QStringLiteral("page_of"),
            {{QStringLiteral("page"), QString::number(page + 1)}, {QStringLiteral("total"), QString::number(total)}});
        pages->footers.push_back(
            {text, QRectF(format.marginLeft, format.height - format.marginBottom - footerHeight, width, footerHeight)});
    }
    return pages;
}

} // namespace

ReceiptDocument::ReceiptDocument(QString title, ReceiptPaper paper, std::shared_ptr<const ReceiptLayoutPages> pages)
    : title_(std::move(title)), paper_(paper), pages_(std::move(pages))
{
}

int ReceiptDocument::pageCount() const
{
    return int(pages_->pages.size());
}

QSizeF ReceiptDocument::pageSize(int page) const
{
    return pages_->sizes.at(std::size_t(page));
}

void ReceiptDocument::paintPage(QPainter &painter, int page) const
{
    const Theme &theme = pages_->theme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Placed &placed : pages_->pages.at(std::size_t(page)))
        placed.block->paint(painter, theme, placed.rect);
    if (std::size_t(page) < pages_->footers.size()) {
        const auto &[text, rect] = pages_->footers[std::size_t(page)];
        TextRun{text, kFooterSize, false, theme.rtl ? Edge::left : Edge::right}.paint(painter, theme, rect);
    }
    painter.restore();
}

QByteArray ReceiptDocument::toPdf() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setTitle(title_);
    writer.setCreator(QStringLiteral("Quillomar"));
    const auto layoutOf = [](const QSizeF &size) {
        return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    };
    writer.setPageLayout(layoutOf(pageSize(0)));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("the receipt PDF could not be started");
    for (int page = 0; page < pageCount(); ++page) {
        if (page > 0) {
            writer.setPageLayout(layoutOf(pageSize(page)));
            writer.newPage();
        }
        paintPage(painter, page);
    }
    painter.end();
    return bytes;
}

ReceiptDocument ReceiptPageCreator::build(const ReceiptModel &model, const std::optional<QImage> &logo,
                                          ReceiptPaper paper)
{
    Theme theme;
    theme.fonts = ReceiptFonts::load();
    const ReceiptView view = ReceiptView::compose(model);
    theme.rtl = PrintLanguage::isArabic();
    const ReceiptPaper resolved = ReceiptPaperFormat::resolve(paper, model.layout);
    const QString title = model.title.value_or(QStringLiteral("Invoice")) + QLatin1Char(' ') + model.number;
    const ReceiptPainter painter(theme.rtl, ReceiptPaperFormat::baseSize(resolved));
    const std::optional<QImage> shownLogo = view.showLogo ? logo : std::nullopt;
    const ReceiptPageFormat format = ReceiptPaperFormat::pageFormat(resolved);
    std::shared_ptr<const ReceiptLayoutPages> pages = resolved == ReceiptPaper::a4
                                                          ? layOutA4(theme, format, painter.a4(view, shownLogo))
                                                          : layOutRoll(theme, format, painter.roll(view, shownLogo));
    return ReceiptDocument(title, resolved, std::move(pages));
}

QCoro::Task<ReceiptDocument> ReceiptPageCreator::createDocument(ReceiptModel model, std::optional<QImage> logo,
                                                                ReceiptPaper paper)
{
    co_return build(model, logo, paper);
}

} // namespace quillomar
