/*
 * Arranges items in wrapping rows for a layout whose height depends on its width. One pass,
 * arrange, serves both questions: heightForWidth runs it dry to learn the height, and setGeometry
 * runs it again to place the items, so the two agree on where rows break. The layout owns the
 * items handed to it until takeAt gives them back.
 */
#include "widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>

namespace quillomar {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // The hint is for a single unbroken row; items reported as empty, such as hidden widgets, take
    // neither width nor gap.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? hSpacing_ : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() ? parentWidget()->isRightToLeft() : false;
    int x = 0;
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        size.setWidth(qMin(size.width(), qMax(0, area.width())));
        // With 100 to fill and gaps of 8, widths 40 and 40 start at 0 and 48; a third of 30 would
        // reach 126 from 96, so it opens a row.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y += rowHeight + vSpacing_;
            rowHeight = 0;
        }
        if (apply) {
            QRect placed(area.x() + x, y, size.width(), size.height());
            // Mirrored within the area: in a width of 100, an item of 40 at x 48 lands 12 from the
            // left edge.
            if (rtl)
                placed.moveLeft(area.x() + area.width() - x - size.width());
            item->setGeometry(placed);
        }
        x += size.width() + hSpacing_;
        rowHeight = qMax(rowHeight, size.height());
    }
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace quillomar
