#include "widget_test_support.h"

#include "widgets/reading_start.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMap>

namespace quillomar::test {
namespace {

// The first and last columns of the label where its text is drawn: columns holding a colour
// other than the picture's most common one (its background).
std::pair<int, int> inkColumns(QLabel *label)
{
    const QImage image = label->grab().toImage();
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

class ReadingStartTest : public WidgetTest {};

TEST_F(ReadingStartTest, ALatinNameStartsWhereTheScreenIsReadAndFollowsTheDirection)
{
    auto window = makeWindow(400, 100);
    window->setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(window.get());
    auto *plain = new QLabel(QStringLiteral("cashier"), window.get());
    auto *aligned = new QLabel(QStringLiteral("cashier"), window.get());
    aligned->setAlignment(Qt::AlignBottom);
    alignToReadingStart(aligned);
    row->addWidget(plain);
    row->addWidget(aligned);
    drainEvents();
    ASSERT_GT(aligned->width(), 3 * aligned->fontMetrics().horizontalAdvance(aligned->text()) / 2);

    // On its own a label puts Latin text at the left even in a right-to-left screen.
    EXPECT_LT(inkColumns(plain).first, plain->width() / 4);
    const auto [first, last] = inkColumns(aligned);
    EXPECT_GT(first, aligned->width() / 4) << "at the right edge, where Arabic text starts";
    EXPECT_GE(last, aligned->width() - 4);
    EXPECT_TRUE(aligned->alignment() & Qt::AlignBottom) << "the vertical alignment stays";

    // The screen turns to a left-to-right language: the name moves to the left edge.
    window->setLayoutDirection(Qt::LeftToRight);
    drainEvents();
    EXPECT_LT(inkColumns(aligned).first, 4);
    EXPECT_LT(inkColumns(aligned).second, aligned->width() * 3 / 4);

    // Asked twice, it still follows (and only once).
    alignToReadingStart(aligned);
    window->setLayoutDirection(Qt::RightToLeft);
    drainEvents();
    EXPECT_GE(inkColumns(aligned).second, aligned->width() - 4);
    EXPECT_EQ(aligned->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
} // namespace quillomar::test
