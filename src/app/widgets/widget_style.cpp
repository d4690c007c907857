#include "widgets/widget_style.h"

#include <QLabel>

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

} // namespace quillomar
