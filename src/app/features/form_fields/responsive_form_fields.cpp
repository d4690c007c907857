#include "features/form_fields/responsive_form_fields.h"

#include <QWidget>

#include <cmath>

namespace quillomar {

ResponsiveFormLayout::ResponsiveFormLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

ResponsiveFormLayout::~ResponsiveFormLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int ResponsiveFormLayout::columnsFor(int width, int fieldCount)
{
    if (fieldCount <= 0)
        return 0;
    return qBound(1, width / kColumnWidth, fieldCount);
}

double ResponsiveFormLayout::fieldWidth(int width, int columns)
{
    if (columns <= 0)
        return 0;
    return (width - (columns - 1) * double(kColumnGap)) / columns;
}

void ResponsiveFormLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *ResponsiveFormLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *ResponsiveFormLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QList<QLayoutItem *> ResponsiveFormLayout::visibleItems() const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : items_) {
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

int ResponsiveFormLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// All fields side by side at their column width: the width the layout asks for.
static int oneRowWidth(int fieldCount)
{
    return fieldCount * ResponsiveFormLayout::kColumnWidth + (fieldCount - 1) * ResponsiveFormLayout::kColumnGap;
}

// The height the hints give: that of the rows used at the width the layout was last given, or,
// before it has one, at the width it asks for. Hinting the height of every field stacked one per
// row would make the form that holds the grid that tall even where the fields stand side by
// side, leaving a blank stretch under them.
int ResponsiveFormLayout::hintedHeight(int fieldCount) const
{
    return heightForWidth(laidOutWidth_ > 0 ? laidOutWidth_ : oneRowWidth(fieldCount));
}

QSize ResponsiveFormLayout::minimumSize() const
{
    const QList<QLayoutItem *> shown = visibleItems();
    if (shown.isEmpty())
        return QSize(0, 0);
    int width = 0;
    for (const QLayoutItem *item : shown)
        width = qMax(width, item->minimumSize().width());
    return QSize(width, hintedHeight(static_cast<int>(shown.size())));
}

QSize ResponsiveFormLayout::sizeHint() const
{
    const QList<QLayoutItem *> shown = visibleItems();
    if (shown.isEmpty())
        return QSize(0, 0);
    const int n = static_cast<int>(shown.size());
    return QSize(oneRowWidth(n), hintedHeight(n));
}

void ResponsiveFormLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // The hints follow the width last laid out at, so at the same width they already give this
    // height; only a new width can change the number of rows and so the height the hints give:
    // the holder asks again. Its answer keeps the width, so this settles at once.
    const bool newWidth = rect.width() != laidOutWidth_;
    const int hinted = newWidth ? hintedHeight(static_cast<int>(visibleItems().size())) : 0;
    laidOutWidth_ = rect.width();
    const int height = arrange(rect, true);
    if (newWidth && hinted != height && parentWidget())
        parentWidget()->updateGeometry();
}

int ResponsiveFormLayout::arrange(const QRect &rect, bool apply) const
{
    const QList<QLayoutItem *> shown = visibleItems();
    if (shown.isEmpty())
        return 0;
    const int width = rect.width();
    const int columns = columnsFor(width, static_cast<int>(shown.size()));
    const double each = fieldWidth(width, columns);
    const bool rtl = parentWidget() ? parentWidget()->isRightToLeft() : false;

    int y = rect.y();
    int total = 0;
    for (int start = 0; start < shown.size(); start += columns) {
        const int end = qMin(static_cast<int>(shown.size()), start + columns);
        // Rows are as tall as their tallest field at the column width.
        int rowHeight = 0;
        for (int i = start; i < end; ++i) {
            QLayoutItem *item = shown.at(i);
            const int w = static_cast<int>(std::floor(each));
            const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
            rowHeight = qMax(rowHeight, h);
        }
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int column = i - start;
                const double left = column * (each + kColumnGap);
                const int x0 = static_cast<int>(std::round(left));
                const int x1 = static_cast<int>(std::round(left + each));
                QRect placed(rect.x() + x0, y, x1 - x0, rowHeight);
                if (rtl)
                    placed.moveLeft(rect.x() + width - x1);
                QLayoutItem *item = shown.at(i);
                // Fields keep their own height at the top of the row.
                const int h = item->hasHeightForWidth() ? item->heightForWidth(placed.width()) : item->sizeHint().height();
                if (!(item->expandingDirections() & Qt::Vertical))
                    placed.setHeight(qMin(rowHeight, h));
                item->setGeometry(placed);
            }
        }
        y += rowHeight;
        total += rowHeight;
        if (end < shown.size()) {
            y += kRowGap;
            total += kRowGap;
        }
    }
    return total;
}

ResponsiveFormFields::ResponsiveFormFields(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent), layout_(new ResponsiveFormLayout(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget *child : children)
        addField(child);
}

void ResponsiveFormFields::addField(QWidget *field)
{
    layout_->addWidget(field);
}

QList<QWidget *> ResponsiveFormFields::fields() const
{
    QList<QWidget *> list;
    for (int i = 0; i < layout_->count(); ++i) {
        if (QWidget *widget = layout_->itemAt(i)->widget())
            list.append(widget);
    }
    return list;
}

} // namespace quillomar
