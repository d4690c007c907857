// An amount shows whole at any width a layout gives it (the font steps down, the height does
// not change), and a message line keeps its room whether or not it shows a message.
#include "widgets/amount_label.h"
#include "widgets/reserved_message.h"
#include "widgets/widget_style.h"

#include "widget_test_support.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

using AmountLabelTest = WidgetTest;

TEST_F(AmountLabelTest, TheWholeFigureShowsAtEveryWidthAndTheHeightStays)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto window = makeWindow(600, 200);
        window->setLayoutDirection(direction);
        auto *row = new QHBoxLayout(window.get());
        auto *label = new AmountLabel(window.get());
        WidgetStyle::setFont(label, 18, 700);
        // With the Ignored policy the label's width hint does not limit the layout, so the window
        // can shrink below the full figure's width.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(label);
        // Taken before any text is set, this is the height that each figure and width must keep.
        const int height = label->sizeHint().height();
        for (const QString text : {QStringLiteral("0.000"), QStringLiteral("0.001 KWD"), QStringLiteral("9999999.999 KWD"),
                                   QStringLiteral("10000000.00 \u0631.\u0633")}) {
            label->setText(text);
            // The widths shrink from 600 to 110 and the next text starts at 600 again, so the font
            // must also grow back.
            for (const int width : {600, 240, 150, 110}) {
                SCOPED_TRACE(QStringLiteral("%1 at %2").arg(text).arg(width).toStdString());
                window->resize(width, 200);
                drainEvents(5);
                // Grabbing paints the window, so the font read below is the one used for drawing.
                window->grab();
                EXPECT_EQ(label->text(), text);
                EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width());
                EXPECT_LE(label->font().pixelSize(), 18);
                EXPECT_EQ(label->sizeHint().height(), height) << "a longer figure moved what stands below";
                // Half the window's width leaves a wide margin for the layout's borders: at 600, a
                // figure under 300 pixels must stand at the full 18.
                if (label->fontMetrics().horizontalAdvance(text) < width / 2)
                    EXPECT_EQ(label->font().pixelSize(), 18) << "a figure with room to spare is shrunk";
            }
        }
        // Set through a plain label's pointer, the figure is fitted when drawn.
        window->resize(120, 200);
        drainEvents(5);
        // QLabel::setText is not virtual, so a call through this pointer bypasses any setText of
        // the derived class.
        static_cast<QLabel *>(label)->setText(QStringLiteral("9999999.999 KWD"));
        window->grab();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    }
    const QFont base = WidgetStyle::font(15, 900);
    EXPECT_EQ(fittingAmountFont(base, QStringLiteral("12.500"), 400).pixelSize(), 15);
    const QFont fitted = fittingAmountFont(base, QStringLiteral("9999999.999"), 70);
    EXPECT_LT(fitted.pixelSize(), 15);
    // Fractional metrics are used so that rounding cannot hide a slight overrun of the 70 pixels.
    EXPECT_LE(QFontMetricsF(fitted).horizontalAdvance(QStringLiteral("9999999.999")), 70.0);
}

TEST_F(AmountLabelTest, AMessageLineKeepsItsRoomShownOrNot)
{
    auto window = makeWindow(300, 400);
    auto *column = new QVBoxLayout(window.get());
    auto *message = new ReservedMessage(window.get());
    // The possible texts are given before the first layout, so the room can be reserved for the
    // longest one while nothing is shown.
    message->setPossibleTexts({QStringLiteral("Short."),
                               QStringLiteral("A much longer message that wraps over more than one line at this width.")});
    auto *below = new QWidget(window.get());
    // With a fixed height here and a stretch taking the spare space, a shift of this widget can be
    // traced to the message line's height.
    below->setFixedHeight(40);
    column->addWidget(message);
    column->addWidget(below);
    column->addStretch(1);
    drainEvents(5);
    // This position, measured before any message is shown, is the reference for the short, empty
    // and long texts below.
    const int top = below->y();
    // More than one line's height must be reserved already, otherwise the unchanged position would
    // prove nothing about wrapping.
    EXPECT_GT(message->height(), message->fontMetrics().height()) << "no room for the wrapped message";
    for (const QString text : {QStringLiteral("Short."), QString(),
                               QStringLiteral("A much longer message that wraps over more than one line at this width.")}) {
        message->showMessage(text);
        drainEvents(5);
        window->grab();
        EXPECT_EQ(below->y(), top) << text.toStdString();
        EXPECT_EQ(message->text(), text);
    }
}

} // namespace
} // namespace quillomar::test
