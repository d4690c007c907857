#include "widgets/widget_style.h"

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

QString WidgetStyle::filledButtonSheet(bool destructive)
{
    using namespace widget_metrics;
    const WidgetColors &c = colors();
    const QColor background = destructive ? c.error : c.primary;
    const QColor foreground = destructive ? c.onError : c.onPrimary;
    // The border is always there (transparent when not focused) so that focus never moves the
    // label.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 2px solid transparent; "
               "border-radius: %3px; padding: %4px %5px; font-weight: %6; font-size: %7px; }\n"
               "QPushButton:hover { background-color: %8; }\n"
               "QPushButton:pressed { background-color: %9; }\n"
               "QPushButton:focus { border-color: %10; }\n"
               "QPushButton:disabled { background-color: %11; color: %12; }\n")
        .arg(css(background), css(foreground))
        .arg(kButtonRadius)
        .arg(kButtonPaddingV - 2)
        .arg(kButtonPaddingH - 2)
        .arg(kBoldWeight)
        .arg(kLabel)
        .arg(css(background.lighter(112)), css(background.darker(115)), css(c.onSurface),
             css(withOpacity(c.onSurface, 0.12)), css(withOpacity(c.onSurface, 0.38)));
}

QString WidgetStyle::textButtonSheet()
{
    using namespace widget_metrics;
    const WidgetColors &c = colors();
    return QStringLiteral(
               "QPushButton { background-color: transparent; color: %1; border: 2px solid transparent; "
               "border-radius: %2px; padding: %3px %4px; font-weight: %5; font-size: %6px; }\n"
               "QPushButton:hover { background-color: %7; }\n"
               "QPushButton:pressed { background-color: %8; }\n"
               "QPushButton:focus { border-color: %1; }\n"
               "QPushButton:disabled { color: %9; }\n")
        .arg(css(c.primary))
        .arg(kButtonRadius)
        .arg(kTextButtonPaddingV - 2)
        .arg(kTextButtonPaddingH - 2)
        .arg(kBoldWeight)
        .arg(kLabel)
        .arg(css(withOpacity(c.primary, 0.08)), css(withOpacity(c.primary, 0.12)),
             css(withOpacity(c.onSurface, 0.38)));
}

} // namespace quillomar
