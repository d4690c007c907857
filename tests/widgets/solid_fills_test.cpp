// Drawing in opaque solid fills: Qt's raster engine hands every fill of a tall shape that is not
// one opaque colour to its global thread pool and waits for it, which on a busy two-core till is
// a wait for a core. The scroll bars are drawn without it.
#include "widget_test_support.h"

#include "support/global_pool_hold.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace quillomar::test {
namespace {

class ScrollBarTest : public WidgetTest {};

// The option the bar paints itself with: every part of it.
class InspectedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QStyleOptionSlider option() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        return option;
    }
};

TEST_F(ScrollBarTest, AreDrawnWithoutWaitingForOtherThreadsAndShowTheirHandleStateAndArrows)
{
    enum class State { plain, hovered, pressed };
    for (const AppThemeData *theme : {&AppTheme::light(), &AppTheme::dark()}) {
        themes->setTheme(*theme);
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                InspectedScrollBar bar(orientation);
                bar.setLayoutDirection(direction);
                bar.setRange(0, 1000);
                bar.setPageStep(200);
                bar.setValue(300);
                const int extent = bar.sizeHint().width() > bar.sizeHint().height() ? bar.sizeHint().height()
                                                                                     : bar.sizeHint().width();
                bar.resize(orientation == Qt::Vertical ? QSize(extent, 800) : QSize(800, extent));
                QStyle *style = bar.style();
                QColor handles[3];
                for (const State state : {State::plain, State::hovered, State::pressed}) {
                    SCOPED_TRACE(testing::Message()
                                 << brightnessName(theme->brightness).toStdString() << ", "
                                 << (orientation == Qt::Vertical ? "vertical" : "horizontal") << ", "
                                 << (direction == Qt::RightToLeft ? "right to left" : "left to right") << ", state "
                                 << int(state));
                    QStyleOptionSlider option = bar.option();
                    if (state != State::plain) {
                        option.activeSubControls = QStyle::SC_ScrollBarSlider;
                        option.state |= state == State::hovered ? QStyle::State_MouseOver : QStyle::State_Sunken;
                    }
                    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::magenta);
                    {
                        QPainter painter(&image);
                        EXPECT_FALSE(drawingWaitsForGlobalPool(
                            [&] { style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar); }));
                    }
                    const QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
                    const QRect track = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, &bar);
                    const QRect arrow = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar);
                    ASSERT_FALSE(handle.isEmpty());
                    ASSERT_FALSE(arrow.isEmpty());
                    handles[int(state)] = image.pixelColor(handle.center());
                    EXPECT_NE(handles[int(state)], image.pixelColor(track.center())) << "the handle stands out";
                    EXPECT_EQ(image.pixelColor(track.center()).alpha(), 255) << "the track is filled";
                    // The step button shows an arrow: its middle is not the button's own colour.
                    EXPECT_NE(image.pixelColor(arrow.center()), image.pixelColor(arrow.topLeft() + QPoint(2, 2)));
                }
                EXPECT_NE(handles[0], handles[1]) << "hovering shows";
                EXPECT_NE(handles[1], handles[2]) << "pressing shows";
            }
        }
    }
}

} // namespace
} // namespace quillomar::test
