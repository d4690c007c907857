#pragma once

// The block engine of every document the program writes (receipts, report exports): text runs
// shaped in their own direction, blocks that know their height at a width and paint themselves
// in a rectangle, a table row, and the flow that stacks blocks on one page or breaks them over
// pages. Units are points; text is measured on a 72 dpi device, so one unit is one point on
// every output a document is painted on (PDF, printer, preview).

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPen;
class QPaintDevice;
class QTextLayout;

namespace quillomar {

// The regular and bold fonts of every receipt and report document, one family with Arabic and
// Latin coverage, read once from the application's assets and held for the rest of the run.
struct ReceiptFonts {
    static constexpr const char *kRegularAsset = ":/assets/fonts/almarai/Almarai-Regular.ttf";
    static constexpr const char *kBoldAsset = ":/assets/fonts/almarai/Almarai-Bold.ttf";

    QString regularFamily;
    QString boldFamily;

    // The held pair, loading both assets on the first call. Raises std::runtime_error when an
    // asset cannot be read; nothing is held then, so the next call tries again.
    static const ReceiptFonts &load();
    // How many times the assets were read in this run.
    static int assetReads();
};

namespace pdf {

// True when the text holds a character of U+0590..U+08FF, U+FB1D..U+FDFF or U+FE70..U+FEFF.
bool hasArabic(const QString &text);

// A device of 72 dots per inch that text is measured on (one per thread).
QPaintDevice *pointDevice();

// An edge of a line, not turned by the reading direction.
enum class Edge { left, right, center };

// What every block of one document shares.
struct Style {
    ReceiptFonts fonts;
    bool rtl = false;
    // Points between the lines of a wrapped text.
    double lineGap = 0;

    QFont font(double size, bool bold) const;
    Edge start() const { return rtl ? Edge::right : Edge::left; }
    Edge end() const { return rtl ? Edge::left : Edge::right; }
};

// One text run: its own direction by its content (right to left when it holds Arabic), aligned
// to an edge, wrapped at words (or anywhere) to the width.
struct TextRun {
    QString text;
    double size = 10;
    bool bold = false;
    Edge align = Edge::left;
    QColor colour = Qt::black;

    std::unique_ptr<QTextLayout> layout(const Style &style, double width, double *height) const;
    double height(const Style &style, double width) const;
    // The width of the widest line unwrapped, as it is painted (Arabic joined), plus half a point.
    double naturalWidth(const Style &style) const;
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const;
};

class Block {
public:
    virtual ~Block() = default;
    virtual double height(const Style &style, double width) const = 0;
    virtual void paint(QPainter &painter, const Style &style, const QRectF &rect) const = 0;
};
using BlockPtr = std::shared_ptr<const Block>;

// A text run with space above and below it.
class TextBlock final : public Block {
public:
    explicit TextBlock(TextRun run, double above = 0, double below = 0)
        : run_(std::move(run)), above_(above), below_(below)
    {
    }
    double height(const Style &style, double width) const override;
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const override;

private:
    TextRun run_;
    double above_, below_;
};

// Empty space of a fixed height.
class SpaceBlock final : public Block {
public:
    explicit SpaceBlock(double height) : height_(height) {}
    double height(const Style &, double) const override { return height_; }
    void paint(QPainter &, const Style &, const QRectF &) const override {}

private:
    double height_;
};

// How the rows of one table look.
struct TableLook {
    // Relative column widths; empty: every column as wide as the others.
    std::vector<double> weights;
    // Space between a cell's edges and its text.
    double padX = 0, padY = 0;
    QColor headingFill;
    // 0.5 pt lines of this colour.
    QColor ruleColour;
    // Lines around and between the cells; otherwise one line under the row.
    bool grid = false;
};

// One row of a table: the first cell at the document's start edge, the heading row filled.
class TableRow final : public Block {
public:
    TableRow(std::vector<TextRun> cells, bool heading, std::shared_ptr<const TableLook> look)
        : cells_(std::move(cells)), heading_(heading), look_(std::move(look))
    {
    }
    double height(const Style &style, double width) const override;
    void paint(QPainter &painter, const Style &style, const QRectF &rect) const override;

private:
    double columnWidth(std::size_t column, double width) const;
    void paintGrid(QPainter &painter, const Style &style, const QRectF &rect, const QPen &line) const;

    std::vector<TextRun> cells_;
    bool heading_;
    std::shared_ptr<const TableLook> look_;
};

// A block placed on a page.
struct Placed {
    BlockPtr block;
    QRectF rect;
};

struct Page {
    QSizeF size;
    std::vector<Placed> blocks;
};

// A document laid out on its pages, not yet serialised; every output paints the same pages.
struct Pages {
    Style style;
    std::vector<Page> pages;

    // Paints one page; the painter's coordinates are points with the origin at the page's
    // top-left corner.
    void paint(QPainter &painter, int page) const;
    // The pages as PDF bytes. Raises when the PDF cannot be written.
    QByteArray toPdf(const QString &title) const;
};

// A block in a flow over pages, with what keeps it company over a page break.
struct FlowItem {
    BlockPtr block;
    // Repeated at the top of a page this block opens (the heading row of a table's rows).
    BlockPtr repeatHeading;
    // Stays on the page of the next item (a table's title and heading row).
    bool keepWithNext = false;
};

// Where the blocks of a page go: from (left, top), width wide, down to bottom at most.
struct PageFrame {
    QSizeF size;
    double left = 0, top = 0, width = 0, bottom = 0;
};

// One page width wide, as tall as its blocks with the margins above and below them.
Pages stackOnOnePage(const Style &style, double pageWidth, const QMarginsF &margins, const std::vector<BlockPtr> &blocks);

// Pages of one size: a block that does not fit under the last one opens a new page (unless the
// page is empty), together with the items it keeps with.
Pages flowOverPages(const Style &style, const PageFrame &frame, const std::vector<FlowItem> &items);

} // namespace pdf

} // namespace quillomar
