#include "widgets/widget_style.h"

#include <QLabel>
#include <QScrollArea>

#include "styles/theme_controller.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace quillomar {

const WidgetColors &WidgetStyle::colors()
{
    return currentTheme().colors;
}

QString WidgetStyle::css(const QColor &colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor WidgetStyle::withOpacity(const QColor &colour, double opacity)
{
    QColor c = colour;
    c.setAlphaF(colour.alphaF() * opacity);
    return c;
}

QFont WidgetStyle::font(int pixelSize, int weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

void WidgetStyle::setFont(QWidget *widget, int pixelSize, int weight)
{
    widget->setFont(font(pixelSize, weight));
}

QLabel *WidgetStyle::label(const QString &text, int pixelSize, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    setFont(label, pixelSize, weight);
    return label;
}

void WidgetStyle::makeTransparent(QScrollArea *scroll)
{
    // Only the viewport and its direct child (the content): a wider selector reaches the scroll
    // bars too, which then lose their groove and draw as a bare bracket.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QWidget#qt_scrollarea_viewport { background: transparent; }"
                                         " QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"));
}

} // namespace quillomar
