/*
 * Formats amounts at no fewer than the currency's decimal places, empties layouts and turns start
 * and end alignments into fixed sides, as helpers the invoice panel's widgets share.
 */
#include "features/home/home_left_view/presentation/invoice_view_support.h"

#include "features/core/core.h"
#include "widgets/widget_style.h"

#include <QGuiApplication>
#include <QLayout>
#include <QWidget>

namespace quillomar::invoice_view {

QString money(Money value)
{
    return value.text(currencyPlaces());
}

QString unitPrice(Money value)
{
    return value.text(currencyPlaces(), Money::kPlaces, false);
}

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt hands over the item. A widget item does not own its widget, so that is deleted
    // separately; a nested layout is its own item and goes with the delete below.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

Qt::Alignment visualAlignment(Qt::Alignment logical)
{
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment vertical = logical & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal = logical & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    // AlignAbsolute keeps Qt from mirroring the side again: right to left, AlignLeft comes out as
    // a fixed AlignRight.
    Qt::Alignment out = vertical | Qt::AlignAbsolute;
    if (horizontal & Qt::AlignHCenter)
        return out | Qt::AlignHCenter;
    if (horizontal & Qt::AlignRight)
        return out | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    return out | (rtl ? Qt::AlignRight : Qt::AlignLeft);
}

QString errorTextStyle()
{
    return QStringLiteral("color: %1;").arg(WidgetStyle::css(WidgetStyle::colors().error));
}

} // namespace quillomar::invoice_view
