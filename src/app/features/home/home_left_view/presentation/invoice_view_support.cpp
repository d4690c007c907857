#include "features/home/home_left_view/presentation/invoice_view_support.h"

#include "widgets/widget_style.h"

#include <QLayout>
#include <QWidget>

namespace quillomar::invoice_view {

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QString errorTextStyle()
{
    return QStringLiteral("color: %1;").arg(WidgetStyle::css(WidgetStyle::colors().error));
}

} // namespace quillomar::invoice_view
