// A wide button with an icon keeps its icon and text together in the middle, the icon first in
// the reading direction, in both directions.
#include "widgets/centred_icon_button.h"
#include "widgets/glyph_icons.h"

#include "widget_test_support.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// The first and last columns holding a pixel that differs from the button's middle-left
// background, within rows [top, bottom).
std::pair<int, int> inkColumns(const QImage &image, int top, int bottom)
{
    const QRgb background = image.pixel(24, image.height() / 2);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 40) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

using CentredIconButtonTest = WidgetTest;

QStringList &loggedWarnings()
{
    static QStringList list;
    return list;
}

// A control laid out smaller than its icon asks the glyph for an empty picture: it gets none,
// and no painter is opened on nothing (which logged a dozen painter warnings a paint).
TEST_F(CentredIconButtonTest, AGlyphAskedForNoSizeDrawsNothing)
{
    loggedWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtWarningMsg)
                loggedWarnings().push_back(message);
        });
    const QIcon icon = glyphIcon(Glyph::history, &ColorScheme::onPrimary);
    for (const QSize size : {QSize(0, 0), QSize(0, 18), QSize(18, 0)})
        EXPECT_TRUE(icon.pixmap(size).isNull()) << size.width() << "x" << size.height();
    EXPECT_FALSE(icon.pixmap(QSize(18, 18)).isNull());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(loggedWarnings().isEmpty()) << loggedWarnings().join(QLatin1Char('\n')).toStdString();
}

// Under the application's own theme and style sheet, as the checkout panel shows it.
TEST_F(CentredIconButtonTest, IconAndTextStandTogetherInTheMiddleInBothDirections)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "ltr" : "rtl");
        // Each direction with a text of its own script.
        CentredIconButton button(direction == Qt::LeftToRight ? QStringLiteral("Recent transactions")
                                                        : QString::fromUtf8("المعاملات الأخيرة"));
        QGuiApplication::setLayoutDirection(direction);
        button.setIcon(glyphIcon(Glyph::history, &ColorScheme::onPrimary));
        button.setIconSize(QSize(20, 20));
        button.resize(600, 52);
        const QImage image = button.grab().toImage();
        const auto [first, last] = inkColumns(image, 8, 44);
        ASSERT_GE(first, 0);
        // One block in the middle: as much room on either side of it.
        EXPECT_NEAR(first, image.width() - 1 - last, 6);
        EXPECT_LT(last - first, 300);
        // The icon (the full 20 rows tall block of ink near the vertical middle) opens the block
        // in the reading direction: its column holds ink on the icon's rows only.
        const int iconSide = direction == Qt::LeftToRight ? first + 10 : last - 10;
        const auto [iconFirst, iconLast] = inkColumns(image.copy(iconSide - 10, 0, 20, image.height()), 8, 44);
        EXPECT_GE(iconLast - iconFirst, 12) << "the icon stands at the block's start";
    }
}

} // namespace
} // namespace quillomar::test
