// Drawing without waiting for Qt's global thread pool: its raster engine hands every fill of a
// tall shape that is not one opaque colour to that pool and waits for it, which on a busy
// two-core till is a wait for a core. The scroll bars (drawn a strip of rows at a time) and the
// gradients of placeholders (drawn in opaque bands) are drawn without it, and look as before.
#include "widget_test_support.h"

#include "support/global_pool_hold.h"
#include "widgets/solid_gradient.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace quillomar::test {
namespace {

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// How many pixels differ between two pictures of one size.
int differentPixels(const QImage &a, const QImage &b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            different += a.pixel(x, y) != b.pixel(x, y);
    return different;
}

TEST(SolidBands, PaintTheGradientsPicture)
{
    const QColor base(0xEC, 0xEE, 0xF1);
    const QColor light(0xF9, 0xFA, 0xFB);
    struct Case {
        std::string name;
        QSize size;
        QPointF start;
        QPointF end;
        QGradientStops stops;
        double scale = 1;
    };
    const QGradientStops shimmer{{0.35, base}, {0.5, light}, {0.65, base}};
    const QGradientStops tile{{0, QColor(0xCF, 0xE9, 0xF5)}, {1, QColor(0xB9, 0xD0, 0xDC)}};
    const Case cases[] = {
        {"a band across, the rest padded", {300, 40}, {-60, 20}, {240, 20}, shimmer},
        {"a band mostly past the end", {300, 40}, {250, 20}, {550, 20}, shimmer},
        {"corner to corner", {48, 48}, {0, 0}, {48, 48}, tile},
        {"corner to corner, mirrored", {48, 48}, {48, 0}, {0, 48}, tile},
        {"corner to corner, wider than tall", {220, 120}, {0, 0}, {220, 120}, tile},
        {"top to bottom", {60, 200}, {0, 0}, {0, 200}, tile},
        {"from far outside", {100, 100}, {-400, -50}, {-300, 500}, tile},
        {"on a screen of twice the pixels", {48, 48}, {0, 0}, {48, 48}, tile, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLinearGradient gradient(c.start, c.end);
        gradient.setStops(c.stops);
        const auto picture = [&](bool solid) {
            QImage image(c.size * c.scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(c.scale, c.scale);
            const QRectF rect(QPointF(0, 0), QSizeF(c.size));
            // Inside rounded corners, as the placeholders draw it: their smooth edges stay.
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath rounded;
            rounded.addRoundedRect(rect, 10, 10);
            painter.setClipPath(rounded);
            if (solid)
                fillInSolidBands(painter, rect, gradient);
            else
                painter.fillRect(rect, gradient);
            return image;
        };
        EXPECT_LE(largestDifference(picture(true), picture(false)), 2);
    }
}

TEST(SolidBands, DrawWithoutWaitingForOtherThreads)
{
    QLinearGradient gradient(0, 0, 400, 400);
    gradient.setColorAt(0, QColor(0xCF, 0xE9, 0xF5));
    gradient.setColorAt(1, QColor(0xB9, 0xD0, 0xDC));
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(image.rect()), 24, 24);
    painter.setClipPath(rounded);
    EXPECT_FALSE(drawingWaitsForGlobalPool([&] { fillInSolidBands(painter, QRectF(image.rect()), gradient); }));
}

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

// As the base style draws them, all but a few corner pixels, in every state of the handle and the step
// buttons, light and dark, either way and either direction; and without waiting for the pool.
TEST_F(ScrollBarTest, LookAsTheBaseStyleDrawsThemAndAreDrawnWithoutWaitingForOtherThreads)
{
    const std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
    struct State {
        std::string name;
        QStyle::SubControls active;
        QStyle::State state;
    };
    const State states[] = {
        {"plain", QStyle::SC_None, {}},
        {"handle hovered", QStyle::SC_ScrollBarSlider, QStyle::State_MouseOver},
        {"handle pressed", QStyle::SC_ScrollBarSlider, QStyle::State_Sunken},
        {"forward button hovered", QStyle::SC_ScrollBarAddLine, QStyle::State_MouseOver},
        {"back button pressed", QStyle::SC_ScrollBarSubLine, QStyle::State_Sunken},
    };
    for (const AppThemeData *theme : {&AppTheme::light(), &AppTheme::dark()}) {
        themes->setTheme(*theme);
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                InspectedScrollBar bar(orientation);
                bar.setLayoutDirection(direction);
                bar.setRange(0, 1000);
                bar.setPageStep(200);
                bar.setValue(300);
                const int extent = std::min(bar.sizeHint().width(), bar.sizeHint().height());
                bar.resize(orientation == Qt::Vertical ? QSize(extent, 800) : QSize(800, extent));
                for (const State &state : states) {
                    SCOPED_TRACE(testing::Message()
                                 << brightnessName(theme->brightness).toStdString() << ", "
                                 << (orientation == Qt::Vertical ? "vertical" : "horizontal") << ", "
                                 << (direction == Qt::RightToLeft ? "right to left" : "left to right") << ", "
                                 << state.name);
                    QStyleOptionSlider option = bar.option();
                    option.activeSubControls = state.active;
                    option.state |= state.state;
                    const auto drawn = [&](const QStyle &style, bool checkWait) {
                        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
                        image.fill(Qt::magenta);
                        QPainter painter(&image);
                        const auto draw = [&] { style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar); };
                        if (checkWait)
                            EXPECT_FALSE(drawingWaitsForGlobalPool(draw));
                        else
                            draw();
                        return image;
                    };
                    // A line cut by a tile's edge may end a pixel otherwise: a few corner
                    // pixels of the handle and the step buttons.
                    EXPECT_LE(differentPixels(drawn(*bar.style(), true), drawn(*base, false)), 8);
                }
            }
        }
    }
}

} // namespace
} // namespace quillomar::test
