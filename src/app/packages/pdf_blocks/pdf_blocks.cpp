/*
 * Lays out text and table blocks on pages measured in points, then paints those pages or writes
 * them as a PDF. A layout function asks each block for its height at a given width and fixes its
 * rectangle; Pages::paint later draws the block into that rectangle, and toPdf does so page by
 * page. Measuring and painting both go through TextRun::layout, so lines wrap alike as long as the
 * width is the same. The font families come from application assets that are registered on first
 * use and then held.
 */
#include "packages/pdf_blocks/pdf_blocks.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace quillomar {

// ---- fonts

namespace {

// Stays empty until both families are registered, so a load that throws is tried again from the
// start by the next call.
std::optional<ReceiptFonts> heldFonts;
// Counts the loads begun, not the files: reading the regular and the bold asset together adds one,
// and a call answered from heldFonts adds none.
int fontAssetReads = 0;

QString addFontAsset(const char *asset)
{
    QFile file(QString::fromLatin1(asset));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("receipt font asset unreadable: ") + asset);
    // A negative id means that Qt could not use the data as a font; it ends in the same exception
    // as a font without families.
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

int ReceiptFonts::assetReads()
{
    return fontAssetReads;
}

namespace pdf {

// One matching character decides for the whole text, so a mostly Latin line with a single Arabic
// word is laid out right to left. The ranges also take in Hebrew and the presentation forms.
bool hasArabic(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
            return true;
    }
    return false;
}

QPaintDevice *pointDevice()
{
    // Documents are laid out on the interface thread and on the pool, so each thread has its own.
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 72 dots per inch is 72 / 0.0254, rounded to 2835 dots per metre, so that one layout unit
        // equals one point and a font of size 10 measures as 10 units.
        const int dotsPerMeter = qRound(72 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QFont Style::font(double size, bool bold) const
{
    QFont font(bold ? fonts.boldFamily : fonts.regularFamily);
    font.setPointSizeF(size);
    font.setBold(bold);
    // Without merging, a glyph missing from the receipt font is not fetched from another family;
    // without hinting, glyph widths are not fitted to a pixel grid, which keeps measured and
    // printed widths close.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// ---- text runs

std::unique_ptr<QTextLayout> TextRun::layout(const Style &style, double width, double *height) const
{
    auto layout = std::make_unique<QTextLayout>(text, style.font(size, bold), pointDevice());
    QTextOption option;
    option.setTextDirection(hasArabic(text) ? Qt::RightToLeft : Qt::LeftToRight);
    // Qt mirrors left and right in right-to-left text unless the alignment is absolute; here
    // Edge::left has to mean the physical left side in both directions.
    option.setAlignment(Qt::AlignAbsolute
                        | (align == Edge::left ? Qt::AlignLeft : align == Edge::right ? Qt::AlignRight : Qt::AlignHCenter));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    double y = 0;
    bool first = true;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Padding can leave a narrow column with a zero or negative width, so a line gets at least
        // one point.
        line.setLineWidth(std::max(1.0, width));
        // The gap goes between lines only: three lines of 12 with a gap of 2 give 12 + 2 + 12 + 2
        // + 12 = 40.
        if (!first)
            y += style.lineGap;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout->endLayout();
    *height = y;
    return layout;
}

double TextRun::height(const Style &style, double width) const
{
    double h = 0;
    layout(style, width, &h);
    return h;
}

double TextRun::naturalWidth(const Style &style) const
{
    double h = 0;
    // The huge width leaves only line separators in the text to break it, so each line shows its
    // unwrapped width.
    const auto laidOut = layout(style, 1e6, &h);
    double widest = 0;
    for (int i = 0; i < laidOut->lineCount(); ++i)
        widest = std::max(widest, laidOut->lineAt(i).naturalTextWidth());
    // The half point keeps rounding from wrapping the text when it is later laid out at exactly
    // this width.
    return widest + 0.5;
}

void TextRun::paint(QPainter &painter, const Style &style, const QRectF &rect) const
{
    double h = 0;
    // The width must be the one height() was asked with, or the lines wrap differently from the
    // space reserved. The rectangle's height is not used and nothing is clipped to it.
    const auto laidOut = layout(style, rect.width(), &h);
    painter.setPen(colour);
    laidOut->draw(&painter, rect.topLeft());
}

// ---- blocks

double TextBlock::height(const Style &style, double width) const
{
    return above_ + run_.height(style, width) + below_;
}

void TextBlock::paint(QPainter &painter, const Style &style, const QRectF &rect) const
{
    // Only the top moves; the space below needs no handling, since the run draws from the top
    // down.
    run_.paint(painter, style, rect.adjusted(0, above_, 0, 0));
}

double TableRow::columnWidth(std::size_t column, double width) const
{
    const std::vector<double> &weights = look_->weights;
    if (weights.empty())
        return width / double(cells_.size());
    if (column >= weights.size())
        return 0;
    double total = 0;
    for (const double weight : weights)
        total += weight;
    // Weights are shares of their sum: 3, 1 and 1 over a width of 200 give 120, 40 and 40. Cells
    // beyond the last weight get no width.
    return width * weights[column] / total;
}

double TableRow::height(const Style &style, double width) const
{
    double h = 0;
    // The tallest cell sets the row height, each measured inside its padding just as it is
    // painted: cells of 24 and 12 with a padY of 3 give 30.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        h = std::max(h, cells_[i].height(style, columnWidth(i, width) - 2 * look_->padX));
    return h + 2 * look_->padY;
}

void TableRow::paint(QPainter &painter, const Style &style, const QRectF &rect) const
{
    const double padX = look_->padX, padY = look_->padY;
    QPen line(look_->ruleColour);
    line.setWidthF(0.5);
    if (look_->grid) {
        paintGrid(painter, style, rect, line);
        return;
    }
    if (heading_)
        painter.fillRect(rect, look_->headingFill);
    // x is the edge where the next cell starts. With widths of 120 and 80 in a row from 0 to 200,
    // the first cell begins at 0, or at 80 when the columns run from the right.
    double x = style.rtl ? rect.right() : rect.left();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double w = columnWidth(i, rect.width());
        const double left = style.rtl ? x - w : x;
        cells_[i].paint(painter, style, QRectF(left + padX, rect.top() + padY, w - 2 * padX, rect.height() - 2 * padY));
        x = style.rtl ? x - w : x + w;
    }
    // Set only now because painting a cell leaves the painter with the text's pen.
    painter.setPen(line);
    painter.drawLine(QPointF(rect.left(), rect.bottom()), QPointF(rect.right(), rect.bottom()));
}

void TableRow::paintGrid(QPainter &painter, const Style &style, const QRectF &rect, const QPen &line) const
{
    const double padX = look_->padX, padY = look_->padY;
    painter.save();
    if (heading_)
        painter.fillRect(rect, look_->headingFill);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    double x = style.rtl ? rect.right() : rect.left();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const double w = columnWidth(i, rect.width());
        // In either direction x is the border shared with the previous cell; for the first cell it
        // lies on the outer frame, which is already drawn.
        const double left = style.rtl ? x - w : x;
        // The lines between the cells go under their texts, each text painted as on its own.
        if (i > 0)
            painter.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
        // Gives the cell the painter state the row was called with; the save after it opens a new
        // level, so saves and restores stay paired for any number of cells.
        painter.restore();
        cells_[i].paint(painter, style, QRectF(left + padX, rect.top() + padY, w - 2 * padX, rect.height() - 2 * padY));
        painter.save();
        painter.setPen(line);
        x = style.rtl ? x - w : x + w;
    }
    painter.restore();
}

// ---- pages

void Pages::paint(QPainter &painter, int page) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A page number out of range, negative ones included, makes at() throw std::out_of_range.
    for (const Placed &placed : pages.at(std::size_t(page)).blocks)
        placed.block->paint(painter, style, placed.rect);
    painter.restore();
}

QByteArray Pages::toPdf(const QString &title) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch a painter unit is one point, so the laid-out rectangles are used
    // unscaled.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quillomar"));
    const auto layoutOf = [](const QSizeF &size) {
        // An exact match keeps an unusual receipt size from being replaced by a similar standard
        // one, and zero margins put the origin at the page corner.
        return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    };
    // The first page opens when the painter begins, so its size has to be set before that; later
    // sizes are likewise set before newPage().
    if (!pages.empty())
        writer.setPageLayout(layoutOf(pages.front().size));
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("the PDF could not be started");
    for (std::size_t page = 0; page < pages.size(); ++page) {
        if (page > 0) {
            writer.setPageLayout(layoutOf(pages[page].size));
            if (!writer.newPage())
                throw std::runtime_error("the PDF could not add a page");
        }
        paint(painter, int(page));
    }
    // Ending the painter completes the document in the buffer, so the bytes are returned only
    // after it succeeds.
    if (!painter.end())
        throw std::runtime_error("the PDF could not be finished");
    return bytes;
}

Pages stackOnOnePage(const Style &style, double pageWidth, const QMarginsF &margins, const std::vector<BlockPtr> &blocks)
{
    Pages laidOut;
    laidOut.style = style;
    const double width = pageWidth - margins.left() - margins.right();
    Page page;
    double y = margins.top();
    for (const auto &block : blocks) {
        const double h = block->height(style, width);
        page.blocks.push_back({block, QRectF(margins.left(), y, width, h)});
        y += h;
    }
    // The page grows with its content: margins of 10 around blocks of 30 and 20 give a height of
    // 70.
    page.size = QSizeF(pageWidth, y + margins.bottom());
    laidOut.pages.push_back(std::move(page));
    return laidOut;
}

Pages flowOverPages(const Style &style, const PageFrame &frame, const std::vector<FlowItem> &items)
{
    Pages laidOut;
    laidOut.style = style;
    std::vector<double> heights;
    heights.reserve(items.size());
    for (const FlowItem &item : items)
        heights.push_back(item.block->height(style, frame.width));
    // There is a first page even when there are no items.
    laidOut.pages.push_back({frame.size, {}});
    double y = frame.top;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // A run of items that keep together goes as one.
        double needed = heights[i];
        // Adds up the chain that starts here: heights of 20, 30 and 15, the first two keeping with
        // the next, need 65. At y = 640 with the bottom at 700 the whole chain moves to a new
        // page.
        for (std::size_t j = i; items[j].keepWithNext && j + 1 < items.size(); ++j)
            needed += heights[j + 1];
        // An item too tall for any page stays on the empty page and runs past the bottom, instead
        // of adding blank pages. A chain too tall for one page is split further on.
        if (y + needed > frame.bottom && !laidOut.pages.back().blocks.empty()) {
            laidOut.pages.push_back({frame.size, {}});
            y = frame.top;
            // The heading comes from the item that opens the new page, and its height pushes that
            // item down.
            if (items[i].repeatHeading) {
                const double h = items[i].repeatHeading->height(style, frame.width);
                laidOut.pages.back().blocks.push_back({items[i].repeatHeading, QRectF(frame.left, y, frame.width, h)});
                y += h;
            }
        }
        laidOut.pages.back().blocks.push_back({items[i].block, QRectF(frame.left, y, frame.width, heights[i])});
        y += heights[i];
    }
    return laidOut;
}

} // namespace pdf

} // namespace quillomar
