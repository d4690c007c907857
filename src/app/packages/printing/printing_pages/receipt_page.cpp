/*
 * Lays a receipt out as positioned blocks and wraps the result in a document that can be painted
 * or written as a PDF. ReceiptPageCreator::build composes the view, settles the paper and picks
 * one of two routes: a roll is a single column on one page, while A4 flows over pages that get
 * numbered footers afterwards. Blocks are asked for their height at a given width first and
 * painted into a rectangle later, so a block's two methods must reach the same measurements.
 * Lengths are in points; codes on a roll are also aligned to the thermal printer's dots.
 */
#include "packages/printing/printing_pages/receipt_page.h"

#include "localization/print_language.h"
#include "packages/printing/data/models/receipt_view.h"
#include "packages/printing/printing_pages/receipt_codes.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillomar {

bool ReceiptPageCreator::hasArabic(const QString &text)
{
    return pdf::hasArabic(text);
}

// ---- blocks

// Internal to this file.
namespace receipt_layout {

using pdf::Block;
using pdf::BlockPtr;
using pdf::Edge;
using pdf::SpaceBlock;
using pdf::TextBlock;
using pdf::TextRun;
using pdf::Style;

// The resolution of the thermal printers that print rolls.
constexpr double kThermalDotsPerInch = 203;

// 0.6 pt black line of 3 pt dashes and gaps, in a strip 1 pt high with 3 pt above and below.
class DashedRule final : public Block {
public:
    // The 1 pt strip plus 3 pt on either side; paint() centres the dashes in it.
    double height(const Style &, double) const override { return 7; }
    void paint(QPainter &painter, const Style &, const QRectF &rect) const override
    {
        const double y = rect.top() + 3.5;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // The last dash is cut at the right edge: over 200 pt it starts at 198 and is 2 pt long.
        for (double x = rect.left(); x < rect.right(); x += 6)
            painter.drawRect(QRectF(x, y - 0.3, std::min(3.0, rect.right() - x), 0.6));
        painter.restore();
    }
};

// Label (bold) and value, 1 pt above and below, following the document's direction: in two
// halves with a 4 pt gap while the value fits its half; a longer value keeps its natural width
// beside the label, and one that cannot share the line with the label goes under it, so that a
// number is never broken over two lines.
class FieldRow final : public Block {
public:
    // The label sits at the edge where reading starts and the value at the opposite one, so
    // right-to-left swaps both alignments. An emphasised field is 1.5 pt larger and has its value
    // in bold as well.
    FieldRow(const ReceiptField &field, double base, bool rtl)
    {
        const double size = field.emphasised ? base + 1.5 : base;
        label_ = TextRun{field.label, size, true, rtl ? Edge::right : Edge::left};
        value_ = TextRun{field.value, size, field.emphasised, rtl ? Edge::left : Edge::right};
        rtl_ = rtl;
    }
    double height(const Style &style, double width) const override
    {
        // paint() calls splitFor() with the same width, so the height reserved here fits the
        // arrangement that is drawn.
        const Split split = splitFor(style, width);
        if (split.stacked)
            return 2 + label_.height(style, width) + value_.height(style, width);
        return 2 + std::max(label_.height(style, split.label), value_.height(style, split.value));
    }
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const override
    {
        const Split split = splitFor(style, rect.width());
        if (split.stacked) {
            const double labelHeight = label_.height(style, rect.width());
            label_.paint(painter, style, QRectF(rect.left(), rect.top() + 1, rect.width(), labelHeight));
            value_.paint(painter, style,
                         QRectF(rect.left(), rect.top() + 1 + labelHeight, rect.width(), rect.height() - 2 - labelHeight));
            return;
        }
        // "start" is the left-hand cell, not the reading start: in right-to-left it holds the
        // value and takes the value's width. The other cell gets what is left after the 4 pt gap.
        const QRectF start(rect.left(), rect.top() + 1, rtl_ ? split.value : split.label, rect.height() - 2);
        const QRectF end(start.right() + 4, rect.top() + 1, rect.width() - start.width() - 4, rect.height() - 2);
        label_.paint(painter, style, rtl_ ? end : start);
        value_.paint(painter, style, rtl_ ? start : end);
    }

private:
    struct Split {
        double label = 0, value = 0;
        bool stacked = false;
    };
    // At a width of 200 each half is 98. A value 80 wide gets a half; one 120 wide beside a label
    // of 60 needs 184, so it keeps 120 and leaves the label 76; with a label of 90 it would need
    // 214, so the two are stacked. The value is tested first, and in the first case a long label
    // has to fit its half by wrapping.
    Split splitFor(const Style &style, double width) const
    {
        const double half = (width - 4) / 2;
        const double value = value_.naturalWidth(style);
        if (value <= half)
            return {half, half, false};
        if (label_.naturalWidth(style) + 4 + value <= width)
            return {width - 4 - value, value, false};
        return {width, width, true};
    }

    TextRun label_, value_;
    bool rtl_ = false;
};

// A run taking the width left over and a run at its natural width at the end edge, centred
// vertically, following the document's direction.
class SplitRow final : public Block {
public:
    SplitRow(TextRun grow, TextRun natural, bool rtl) : grow_(std::move(grow)), natural_(std::move(natural)), rtl_(rtl) {}
    double height(const Style &style, double width) const override
    {
        // The end run gets its natural width but never more than half the row, which leaves room
        // for the other run. In a 200 pt row, a total 50 wide leaves 200 - 50 - 4 = 146.
        const double fixed = std::min(width / 2, natural_.naturalWidth(style));
        return std::max(grow_.height(style, width - fixed - 4), natural_.height(style, fixed));
    }
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const override
    {
        // Must match the arithmetic in height(), otherwise text could wrap into more lines than
        // the row has room for.
        const double fixed = std::min(rect.width() / 2, natural_.naturalWidth(style));
        const double growWidth = rect.width() - fixed - 4;
        const double hGrow = grow_.height(style, growWidth);
        const double hFixed = natural_.height(style, fixed);
        // Each run is centred by its own height, so a one-line total stands midway beside a name
        // that wraps.
        const QRectF growRect(rtl_ ? rect.right() - growWidth : rect.left(), rect.top() + (rect.height() - hGrow) / 2,
                              growWidth, hGrow);
        const QRectF fixedRect(rtl_ ? rect.left() : rect.right() - fixed, rect.top() + (rect.height() - hFixed) / 2,
                               fixed, hFixed);
        grow_.paint(painter, style, growRect);
        natural_.paint(painter, style, fixedRect);
    }

private:
    TextRun grow_, natural_;
    bool rtl_;
};

// An image scaled to fit the line's width and a greatest height with its proportions kept, centred
// sideways, with 4 pt left free below it.
class LogoBlock final : public Block {
public:
    LogoBlock(QImage image, double maxHeight) : image_(std::move(image)), maxHeight_(maxHeight) {}
    double height(const Style &, double width) const override { return fitted(width).height() + 4; }
    void paint(QPainter &painter, const Style &, const QRectF &rect) const override
    {
        const QSizeF size = fitted(rect.width());
        painter.drawImage(QRectF(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(), size.height()),
                          image_);
    }

private:
    QSizeF fitted(double width) const
    {
        // Guards the divisions below; an empty image then takes no room beyond the 4 pt.
        if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0)
            return {0, 0};
        // The tighter limit wins: a 400 x 100 image in a width of 200 and a greatest height of 54
        // is scaled by 0.5 to 200 x 50. The factor may exceed 1, so a small logo is enlarged.
        const double scale = std::min(width / image_.width(), maxHeight_ / image_.height());
        return {image_.width() * scale, image_.height() * scale};
    }
    QImage image_;
    double maxHeight_;
};

// A Code 128 symbol with quiet zones of ten modules. On a roll every module is a whole number
// of the printer's dots, at least two (a reader cannot tell the edges of one-dot bars apart),
// as wide as the printable width allows, and every bar starts on a dot: bars of fractional dots
// print unevenly and a scanner misreads them. A symbol too long to lie across the roll at two
// dots a module stands along it, its bars running across the paper (a ladder), so that any
// number fits. A page printer's dots are fine enough for the symbol to take the width given.
class BarcodeBlock final : public Block {
public:
    static constexpr int kQuietModules = 10;
    static constexpr int kLeastDots = 2;

    // dot_ is the size of one printer dot in points, about 0.355 at 203 dots an inch. Zero means
    // there is no dot grid to keep to.
    BarcodeBlock(Code128Symbol symbol, double width, double height, double dotsPerInch = 0)
        : symbol_(std::move(symbol)), width_(width), height_(height), dot_(dotsPerInch > 0 ? 72 / dotsPerInch : 0)
    {
    }
    // Flat, the symbol takes the bar height; as a ladder, its whole length with both quiet zones.
    // The 4 pt are the gap above.
    double height(const Style &, double) const override
    {
        const Placement place = placement();
        return 4 + (place.ladder ? (symbol_.modules() + 2 * kQuietModules) * place.module : height_);
    }
    void paint(QPainter &painter, const Style &, const QRectF &rect) const override
    {
        const Placement place = placement();
        // Bars and spaces only. The quiet zones are left as blank paper: on a ladder by the offset
        // in "along", across the roll by the room placement() has set aside.
        const double length = place.module * symbol_.modules();
        // The first bar's edge, and where the bars stand across the symbol.
        double along = place.ladder ? rect.top() + 4 + kQuietModules * place.module : rect.left() + (rect.width() - length) / 2;
        double across = place.ladder ? rect.left() + (rect.width() - height_) / 2 : rect.top() + 4;
        // Snapping the first edge is enough for the rest: each module is a whole number of dots,
        // so the later edges land on dots too. This relies on the page origin itself lying on a
        // dot.
        if (dot_ > 0) {
            along = std::round(along / dot_) * dot_;
            across = std::round(across / dot_) * dot_;
        }
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        bool bar = true;
        // Widths alternate between bar and space, starting with a bar; a space is not drawn but
        // still moves the position on.
        for (int w : symbol_.widths) {
            if (bar)
                painter.drawRect(place.ladder ? QRectF(across, along, height_, w * place.module)
                                              : QRectF(along, across, w * place.module, height_));
            along += w * place.module;
            bar = !bar;
        }
        painter.restore();
    }

private:
    struct Placement {
        double module;
        bool ladder;
    };
    // Used by both height() and paint(), so they agree on the direction. On a 200 pt roll at 203
    // dots an inch there are 563.9 dots. A symbol of 57 modules needs 77 with its quiet zones, so
    // it gets 7 dots a module. One of 299 needs 319 and would get only 1, so it turns into a
    // ladder at 2.
    Placement placement() const
    {
        const int modules = symbol_.modules();
        // Without a grid the bars fill width_ exactly; the caller chooses a width that leaves the
        // quiet zones outside it.
        if (dot_ <= 0)
            return {width_ / modules, false};
        const int dots = int(std::floor(width_ / dot_ / (modules + 2 * kQuietModules)));
        if (dots >= kLeastDots)
            return {dots * dot_, false};
        return {kLeastDots * dot_, true};
    }

    Code128Symbol symbol_;
    double width_, height_;
    double dot_;
};

// A QR code; on a roll, like the bar code, its modules are whole dots of the printer.
class QrBlock final : public Block {
public:
    // "side" is the room reserved for the code; on a dot grid the code drawn may come out a little
    // smaller.
    QrBlock(QrMatrix matrix, double side, double dotsPerInch = 0)
        : matrix_(std::move(matrix)), side_(side), dot_(dotsPerInch > 0 ? 72 / dotsPerInch : 0)
    {
    }
    double height(const Style &, double) const override { return 4 + side_; }
    void paint(QPainter &painter, const Style &, const QRectF &rect) const override
    {
        // The size is never zero here, because qrCode() returns no matrix without rows.
        double module = side_ / matrix_.size;
        if (dot_ > 0)
            module = std::max(1.0, std::floor(module / dot_)) * dot_;
        const double side = module * matrix_.size;
        // Centred with the side actually drawn, then moved to the nearest dot so that module edges
        // fall on the grid.
        double left = rect.left() + (rect.width() - side) / 2;
        double top = rect.top() + 4;
        if (dot_ > 0) {
            left = std::round(left / dot_) * dot_;
            top = std::round(top / dot_) * dot_;
        }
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
    double dot_;
};

// Blocks stacked in a column of a fixed width placed at one edge of the line.
class BoxBlock final : public Block {
public:
    BoxBlock(std::vector<BlockPtr> children, double width, Edge edge)
        : children_(std::move(children)), width_(width), edge_(edge)
    {
    }
    // Children are measured at the box's width, or the line's if that is narrower, exactly as
    // paint() does it.
    double height(const Style &style, double width) const override
    {
        double h = 0;
        for (const auto &child : children_)
            h += child->height(style, std::min(width_, width));
        return h;
    }
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const override
    {
        const double w = std::min(width_, rect.width());
        double y = rect.top();
        // Only Edge::right moves the box; any other edge leaves it at the left.
        const double x = edge_ == Edge::right ? rect.right() - w : rect.left();
        for (const auto &child : children_) {
            const double h = child->height(style, w);
            child->paint(painter, style, QRectF(x, y, w, h));
            y += h;
        }
    }

private:
    std::vector<BlockPtr> children_;
    double width_;
    Edge edge_;
};

// The A4 item table: cells of relative widths 4 : 1 : 1.5 : 1.5 with 5 pt padding, grey 0.5 pt
// lines around and between them, the heading row light grey.
std::shared_ptr<const pdf::TableLook> itemTableLook()
{
    // Built on the first call and then shared by the table rows, which is sound because it is
    // const.
    static const auto look = std::make_shared<const pdf::TableLook>(
        pdf::TableLook{{4, 1, 1.5, 1.5}, 5, 5, QColor(0xEE, 0xEE, 0xEE), QColor(0xBD, 0xBD, 0xBD), true});
    return look;
}

// ---- the painter

// Turns a receipt view into the blocks of a roll or an A4 page, sized from the base size.
class ReceiptPainter {
public:
    // Font sizes, the logo's height and the codes' sizes derive from the base size, so one number
    // scales a receipt for its paper; gaps and box widths stay fixed.
    ReceiptPainter(bool rtl, double baseSize) : rtl_(rtl), b_(baseSize) {}

    Edge defaultEdge() const { return rtl_ ? Edge::right : Edge::left; }
    Edge endEdge() const { return rtl_ ? Edge::left : Edge::right; }

    // An unset size means the base size, and an unset edge the one where reading starts.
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

    // The heading shared by both papers, from the logo down to the title. Empty parts add no
    // block, so they leave no blank line behind.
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

    // The second line of an item, for example "A-12 · gift · Discount: (-) 5.00" with the label in
    // the print language. Empty when nothing applies; roll() then leaves the line out and a4()
    // prints the name alone.
    QString itemDetails(const ReceiptView &view, const ReceiptProductModel &item) const
    {
        QStringList parts;
        if (view.showSku && !item.sku.isEmpty())
            parts << item.sku;
        if (!item.note.isEmpty())
            parts << item.note;
        if (!ReceiptView::isZero(item.discount))
            parts << PrintTranslation::printTr(QStringLiteral("receipt_discount")) + QStringLiteral(": (-) ")
                         + item.discount;
        return parts.join(QStringLiteral(" \u00B7 "));
    }

    // dotsPerInch: the printer's dots a roll's codes are laid on; 0 for a page printer.
    void codes(std::vector<BlockPtr> &out, const ReceiptView &view, double areaWidth, double dotsPerInch = 0) const
    {
        // Content that cannot be encoded adds no block, and the receipt goes on without the code.
        // On a roll the block gets the full width, as it sets aside the quiet zones itself; on a
        // page it gets 0.9 of it, leaving a blank strip at both sides.
        if (view.showBarcode())
            if (auto symbol = ReceiptCodes::code128(view.barcodeData))
                out.push_back(std::make_shared<BarcodeBlock>(std::move(*symbol), dotsPerInch > 0 ? areaWidth : 0.9 * areaWidth,
                                                             4 * b_, dotsPerInch));
        if (view.showQrCode())
            if (auto matrix = ReceiptCodes::qrCode(view.qrData))
                out.push_back(std::make_shared<QrBlock>(std::move(*matrix), 10 * b_, dotsPerInch));
    }

    void footer(std::vector<BlockPtr> &out, const ReceiptView &view) const
    {
        // Returns before the gap is added, so a receipt without footer lines does not end in empty
        // space.
        if (view.footerLines.isEmpty())
            return;
        out.push_back(space(4));
        for (const QString &line : view.footerLines)
            out.push_back(centered(line, false, b_ - 0.5));
    }

    // The blocks are listed from top to bottom, as they will be stacked. The dashed rules are
    // placed by hand between sections, so a new optional section must bring its rule along only
    // when it has content, as the payments do.
    std::vector<BlockPtr> roll(const ReceiptView &view, const std::optional<QImage> &logo, double printableWidth) const
    {
        std::vector<BlockPtr> out;
        brand(out, view, logo);
        out.push_back(dashed());
        for (const auto &f : view.infoFields)
            out.push_back(field(f));
        out.push_back(dashed());
        // The headings use the same kind of row as the amounts below, so the total's heading lines
        // up with the totals at the end edge.
        out.push_back(std::make_shared<SplitRow>(run(view.itemHeader, {}, true),
                                                 run(view.totalHeader, {}, true, endEdge()), rtl_));
        out.push_back(dashed());
        for (const auto &item : view.items) {
            out.push_back(text(item.name, {}, true));
            const QString details = itemDetails(view, item);
            if (!details.isEmpty())
                out.push_back(text(details, b_ - 1));
            // Quantity and unit price share the line with the total, for example "2 × 3.50" and
            // "7.00". If space runs short, the left part wraps first, since the total may take up
            // to half the line.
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
        // The dot size passed here is what makes the codes keep to the printer's grid; the A4
        // route leaves it at 0.
        codes(out, view, printableWidth, kThermalDotsPerInch);
        if (!view.footerLines.isEmpty())
            out.push_back(dashed());
        footer(out, view);
        return out;
    }

    // The A4 flow: the item table's heading row keeps at least one item row with it and is
    // repeated on every page its rows run onto.
    std::vector<pdf::FlowItem> a4(const ReceiptView &view, const std::optional<QImage> &logo) const
    {
        // Collected as plain blocks because brand(), codes() and footer() append to such a list;
        // they are wrapped as flow items afterwards.
        std::vector<BlockPtr> before;
        brand(before, view, logo);
        before.push_back(space(10));
        // Each field gets its own 320 pt box, rather than one box for them all, so a page break
        // can fall between two fields.
        for (const auto &f : view.infoFields)
            before.push_back(std::make_shared<BoxBlock>(std::vector<BlockPtr>{field(f)}, 320, defaultEdge()));
        before.push_back(space(12));
        std::vector<pdf::FlowItem> out;
        for (auto &block : before)
            out.push_back({std::move(block)});
        // One heading object serves both as the first row and as the heading that every item row
        // refers to for repetition.
        const BlockPtr heading = std::make_shared<pdf::TableRow>(
            std::vector<TextRun>{run(view.itemHeader, {}, true), run(view.qtyHeader, {}, true),
                                 run(view.priceHeader, {}, true), run(view.totalHeader, {}, true)},
            true, itemTableLook());
        // It is tied to the following row only when there are items; otherwise the next block is
        // the gap after the table, and there is nothing to stay with.
        out.push_back({heading, nullptr, !view.items.empty()});
        for (const auto &item : view.items) {
            const QString details = itemDetails(view, item);
            // The details follow the name in the same cell after a line separator, which starts a
            // new line without starting a new paragraph. Numbers are set at the end edge, the name
            // at the reading edge.
            out.push_back({std::make_shared<pdf::TableRow>(
                               std::vector<TextRun>{
                                   run(details.isEmpty() ? item.name : item.name + QChar::LineSeparator + details),
                                   run(item.quantity, {}, false, endEdge()), run(item.unitPrice, {}, false, endEdge()),
                                   run(item.lineTotal, {}, false, endEdge())},
                               false, itemTableLook()),
                           heading});
        }
        std::vector<BlockPtr> after;
        after.push_back(space(12));
        // Totals and payments go into a single box and thus one flow item, unlike the fields above
        // the table.
        std::vector<BlockPtr> totals;
        for (const auto &f : view.totals)
            totals.push_back(field(f));
        if (!view.payments.empty()) {
            totals.push_back(dashed());
            for (const auto &f : view.payments)
                totals.push_back(field(f));
        }
        after.push_back(std::make_shared<BoxBlock>(std::move(totals), 260, endEdge()));
        // An area of 200 gives a bar code 180 pt wide.
        codes(after, view, 200);
        footer(after, view);
        for (auto &block : after)
            out.push_back({std::move(block)});
        return out;
    }

private:
    bool rtl_;
    double b_;
};

constexpr double kFooterSize = 8;
constexpr double kFooterGap = 6;

// The format's height is not passed on: a roll is one page, whatever the amount of content.
pdf::Pages layOutRoll(const Style &style, const ReceiptPageFormat &format, const std::vector<BlockPtr> &blocks)
{
    return pdf::stackOnOnePage(style, format.width,
                               QMarginsF(format.marginLeft, format.marginTop, format.marginRight, format.marginBottom),
                               blocks);
}

// A4 pages with a "page_of" footer at the end edge of each.
pdf::Pages layOutA4(const Style &style, const ReceiptPageFormat &format, const std::vector<pdf::FlowItem> &flow)
{
    const double width = format.printableWidth();
    // Measured from a single digit, because the page count is not known until the flow is done.
    // The footer is therefore taken to be one line high.
    const double footerHeight = TextRun{QStringLiteral("1"), kFooterSize}.height(style, width);
    pdf::PageFrame frame;
    frame.size = QSizeF(format.width, format.height);
    frame.left = format.marginLeft;
    frame.top = format.marginTop;
    frame.width = width;
    // The flow must stop above the footer. With a height of 842, a bottom margin of 40 and a
    // footer 10 high, it ends at 786 and the footer stands from 792 to 802.
    frame.bottom = format.height - format.marginBottom - footerHeight - kFooterGap;
    pdf::Pages pages = pdf::flowOverPages(style, frame, flow);
    // Only now is the total known, so the footers are added in a second pass. They lie outside the
    // frame and cannot change the page breaks.
    const int total = int(pages.pages.size());
    const QRectF footer(format.marginLeft, format.height - format.marginBottom - footerHeight, width, footerHeight);
    for (int page = 0; page < total; ++page) {
        const QString text = PrintTranslation::printTrParams(
            QStringLiteral("page_of"),
            {{QStringLiteral("page"), QString::number(page + 1)}, {QStringLiteral("total"), QString::number(total)}});
        pages.pages[std::size_t(page)].blocks.push_back(
            {std::make_shared<TextBlock>(TextRun{text, kFooterSize, false, style.end()}), footer});
    }
    return pages;
}

} // namespace receipt_layout

// The laid-out pages are shared and const, so copies of a document are cheap and all paint the
// same layout. "pages" must not be null, as the methods below use it unchecked.
ReceiptDocument::ReceiptDocument(QString title, ReceiptPaper paper, std::shared_ptr<const pdf::Pages> pages)
    : title_(std::move(title)), paper_(paper), pages_(std::move(pages))
{
}

int ReceiptDocument::pageCount() const
{
    return int(pages_->pages.size());
}

// Pages count from zero and sizes are in points.
QSizeF ReceiptDocument::pageSize(int page) const
{
    return pages_->pages.at(std::size_t(page)).size;
}

// Draws in points at the painter's current transform, so the caller sets the scale for its screen
// or printer first.
void ReceiptDocument::paintPage(QPainter &painter, int page) const
{
    pages_->paint(painter, page);
}

QByteArray ReceiptDocument::toPdf() const
{
    return pages_->toPdf(title_);
}

ReceiptDocument ReceiptPageCreator::build(const ReceiptModel &model, const std::optional<QImage> &logo,
                                          ReceiptPaper paper)
{
    using namespace receipt_layout;
    // Fonts, line gap and direction must be set before the layout, because the text is measured
    // with them. The direction follows the print language, not the text of the receipt.
    Style style;
    style.fonts = ReceiptFonts::load();
    style.lineGap = 1;
    const ReceiptView view = ReceiptView::compose(model);
    style.rtl = PrintLanguage::isArabic();
    // Everything below uses the resolved paper, not the one asked for: base size, page format and
    // choice of layout have to agree.
    const ReceiptPaper resolved = ReceiptPaperFormat::resolve(paper, model.layout);
    // Becomes the title of the PDF, such as "Invoice 0042" when the model has no title of its own.
    const QString title = model.title.value_or(QStringLiteral("Invoice")) + QLatin1Char(' ') + model.number;
    const ReceiptPainter painter(style.rtl, ReceiptPaperFormat::baseSize(resolved));
    // A logo handed in is still dropped when the view does not ask for one.
    const std::optional<QImage> shownLogo = view.showLogo ? logo : std::nullopt;
    const ReceiptPageFormat format = ReceiptPaperFormat::pageFormat(resolved);
    // All measuring and placing happens here, once; painting and PDF output later only replay the
    // result.
    auto pages = std::make_shared<const pdf::Pages>(resolved == ReceiptPaper::a4
                                                        ? layOutA4(style, format, painter.a4(view, shownLogo))
                                                        : layOutRoll(style, format, painter.roll(view, shownLogo, format.printableWidth())));
    return ReceiptDocument(title, resolved, std::move(pages));
}

QCoro::Task<ReceiptDocument> ReceiptPageCreator::createDocument(ReceiptModel model, std::optional<QImage> logo,
                                                                ReceiptPaper paper)
{
    // The parameters are taken by value so that the coroutine owns them and does not depend on the
    // caller's objects. Nothing is awaited, so the layout runs through in one go on the current
    // thread.
    co_return build(model, logo, paper);
}

} // namespace quillomar
