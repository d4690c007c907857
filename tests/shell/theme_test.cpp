// The theme: font fall-backs per language, theme sharing, and the look it gives real widgets.
#include "styles/app_theme.h"
#include "styles/theme_controller.h"
#include "styles/theme_constants.h"
#include "widgets/brand_logo.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillomar {
namespace {

// Families are listed in order of preference, and QStringList compares element by element, so
// changing the order here fails the tests just as a wrong name does.
const QStringList kJapanese = {"Hiragino Sans", "Yu Gothic UI", "Noto Sans CJK JP"};
const QStringList kKorean = {"Apple SD Gothic Neo", "Malgun Gothic", "Noto Sans CJK KR"};
const QStringList kTraditional = {"PingFang TC", "Microsoft JhengHei UI", "Noto Sans CJK TC"};
const QStringList kSimplified = {"PingFang SC", "Microsoft YaHei UI", "Noto Sans CJK SC"};

// An empty expected list means the language gets no extra families. The tag is also printed when a
// case fails.
struct FallbackCase {
    const char *tag;
    QStringList expected;
};

TEST(AppThemeTest, FontFallbackPerLanguageTag)
{
    // The tags mix '_' and '-', upper and lower case, and an encoding suffix, which must not
    // change the answer. For Chinese a script beats the region, so zh_Hans_TW is simplified
    // although zh-TW alone is traditional. Without a script the region decides, and a bare zh
    // falls to simplified. An empty tag gives an empty list.
    const FallbackCase cases[] = {
        {"en", {}},
        {"ar", {}},
        {"ar_SA", {}},
        {"de-DE", {}},
        {"ja", kJapanese},
        {"ja_JP.UTF-8", kJapanese},
        {"ko-KR", kKorean},
        {"zh", kSimplified},
        {"zh_CN", kSimplified},
        {"zh_SG", kSimplified},
        {"zh_Hans_CN", kSimplified},
        {"zh_HK", kTraditional},
        {"zh-TW", kTraditional},
        {"zh_MO", kTraditional},
        {"ZH-hk", kTraditional},
        {"zh_Hant", kTraditional},
        {"zh-Hant-CN", kTraditional},          // a script decides alone
        {"zh_Hans_TW", kSimplified},
        {"", {}},
    };
    for (const FallbackCase &c : cases)
        EXPECT_EQ(AppTheme::fontFallbackFor(QString::fromLatin1(c.tag)), c.expected) << c.tag;
}

TEST(AppThemeTest, FontFallbackPerQLocale)
{
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::English, QLocale::UnitedStates)), QStringList());
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Arabic, QLocale::SaudiArabia)), QStringList());
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Japanese, QLocale::Japan)), kJapanese);
    // No territory is given here, so the language alone has to be enough.
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Korean)), kKorean);
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Chinese, QLocale::Taiwan)), kTraditional);
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Chinese, QLocale::HongKong)), kTraditional);
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Chinese, QLocale::China)), kSimplified);
    // Script and territory disagree on purpose: the script wins, as zh-Hant-CN does in the tag
    // table.
    EXPECT_EQ(AppTheme::fontFallbackFor(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China)),
              kTraditional);
}

TEST(AppThemeTest, ThemesAreBuiltOnceAndShared)
{
    // Addresses are compared, not contents: a locale without extra families must return the very
    // object that light() or dark() returns, not an equal copy.
    EXPECT_EQ(&AppTheme::forLocale(QLocale(QLocale::English, QLocale::UnitedStates), Brightness::light),
              &AppTheme::light());
    EXPECT_EQ(&AppTheme::forLocale(QStringLiteral("ar"), Brightness::dark), &AppTheme::dark());

    // The reference is kept across the later forLocale calls, so a theme has to stay at its
    // address while others are built.
    const AppThemeData &japaneseDark = AppTheme::forLocale(QStringLiteral("ja_JP"), Brightness::dark);
    // A text tag and a QLocale for the same language must lead to one shared object.
    EXPECT_EQ(&AppTheme::forLocale(QLocale(QLocale::Japanese, QLocale::Japan), Brightness::dark), &japaneseDark);
    EXPECT_NE(&AppTheme::forLocale(QStringLiteral("ja_JP"), Brightness::light), &japaneseDark);
    // Taiwan and Hong Kong have the same fall-back list, so they share one theme. China has
    // another list and needs its own, which the next check covers.
    EXPECT_EQ(&AppTheme::forLocale(QStringLiteral("zh_TW"), Brightness::light),
              &AppTheme::forLocale(QStringLiteral("zh_HK"), Brightness::light));
    EXPECT_NE(&AppTheme::forLocale(QStringLiteral("zh_TW"), Brightness::light),
              &AppTheme::forLocale(QStringLiteral("zh_CN"), Brightness::light));

    EXPECT_TRUE(japaneseDark.isDark());
    // The value is read as ARGB with the alpha first: FF is opaque, then B8, C2 and F5 are red,
    // green and blue.
    EXPECT_EQ(japaneseDark.colors.primary, QColor::fromRgba(0xFFB8C2F5));
    EXPECT_EQ(japaneseDark.screenBackground, QColor::fromRgba(0xFF0B1220));
    EXPECT_EQ(japaneseDark.fontFamilies,
              QStringList{"Almarai"} + kJapanese + AppTheme::packagedFontFamilies())
        << "the design's family first, then the language's, then the packaged stand-ins";
    EXPECT_EQ(AppTheme::light().fontFamilies, QStringList{"Almarai"} + AppTheme::packagedFontFamilies());
    // pixelSize() returns -1 for a font sized in points, so this also proves that the theme sets
    // its size in pixels.
    EXPECT_EQ(AppTheme::light().font.pixelSize(), theme::type::kBody);
}

TEST(AppThemeTest, PackagedFamiliesDrawArabicAndLatinWhereTheDesignFamilyIsMissing)
{
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(AppTheme::designFontFamily()))
        GTEST_SKIP() << "the design's own family is installed here";
    bool anyPackaged = false;
    for (const QString &family : AppTheme::packagedFontFamilies())
        anyPackaged = anyPackaged || installed.contains(family);
    if (!anyPackaged)
        GTEST_SKIP() << "none of the packaged families is installed (scripts/install.sh installs them)";

    const QFont font = AppTheme::light().font;
    // QFontInfo names the family that was really matched, while QFont::family() would merely
    // repeat the one asked for.
    EXPECT_TRUE(AppTheme::packagedFontFamilies().contains(QFontInfo(font).family())) << QFontInfo(font).family().toStdString();
    const QFontMetrics metrics(font);
    // The sample mixes Latin letters, European digits, Arabic letters and Arabic-Indic digits.
    // Each character fits in one QChar, so the loop has no surrogate halves to handle.
    for (const QChar ch : QStringLiteral("Quillomar POS 0123 بيع مرحبا ٠١٢"))
        EXPECT_TRUE(metrics.inFont(ch)) << "no glyph for U+" << QString::number(ch.unicode(), 16).toStdString();
}

// Applies a theme for one test and restores the plain look afterwards, so other tests in this
// program see the defaults.
class AppliedThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt returns the handler that was active before, and TearDown needs it to put things back.
        previous_ = qInstallMessageHandler(&AppliedThemeTest::collect);
        // The list is static and outlives each test object, so messages from an earlier test have
        // to be dropped here.
        warnings().clear();
    }
    void TearDown() override
    {
        // The handler goes back first, so anything Qt prints during the resets below reaches the
        // usual output instead of the list.
        qInstallMessageHandler(previous_);
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
        QApplication::setFont(QFont());
    }

    // The collector is a static function without a fixture object to write to, so the messages
    // live in a function-local static, created on first use.
    static QStringList &warnings()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Qt reports a sheet it cannot read with a text such as "Could not parse application
        // stylesheet", which the word "style" catches in either case. Unrelated warnings, for
        // instance about fonts, must not fail the test.
        if (type != QtDebugMsg && message.contains(QLatin1String("style"), Qt::CaseInsensitive))
            warnings() << message;
    }

    // Draws the widget as it looks now, so a state change must be processed before the call. The
    // position counts image pixels, which equal widget coordinates at a device pixel ratio of 1.
    static QColor pixel(QWidget &widget, QPoint at)
    {
        return widget.grab().toImage().pixelColor(at);
    }

    QtMessageHandler previous_ = nullptr;
};

TEST_F(AppliedThemeTest, ControlsTakeTheThemesColoursSizesAndBorders)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightnessName(brightness).toStdString());
        const AppThemeData &theme = brightness == Brightness::dark ? AppTheme::dark() : AppTheme::light();
        warnings().clear();
        // The theme is applied once under each layout direction so that warnings from both are
        // collected. Left-to-right comes last because the checks below expect theme.styleSheet,
        // and it leaves the direction at left-to-right for later tests.
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(theme);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppTheme::apply(theme);
        EXPECT_EQ(qApp->styleSheet(), theme.styleSheet);
        EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), theme::metrics::kTooltipDelayMs);
        EXPECT_TRUE(warnings().isEmpty()) << "both style sheets parse: " << warnings().join('\n').toStdString();

        // The window is on the stack and owns the controls through their parent, so each round
        // starts with new widgets polished under the current theme.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *filled = new QPushButton(QStringLiteral("Pay"), &window);
        auto *outlined = new QPushButton(QStringLiteral("Cancel"), &window);
        // Set before the window is shown: a style sheet reads dynamic properties when it polishes
        // a widget, and a later change would need a new polish.
        outlined->setProperty("variant", "outlined");
        auto *field = new QLineEdit(&window);
        // Exists to take the focus away from the first field further down.
        auto *other = new QLineEdit(&window);
        layout->addWidget(filled);
        layout->addWidget(outlined);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(300, 300);
        window.show();
        // Lets the layout run, so that the heights and pixel positions below are the real ones.
        QApplication::processEvents();

        EXPECT_GE(filled->height(), theme::metrics::kMinTapTarget);
        // The size hint is used because the layout stretches the button across the 300 px window,
        // where its actual width would prove nothing about the minimum.
        EXPECT_GE(filled->sizeHint().width(), theme::metrics::kMinTapTarget);
        EXPECT_EQ(filled->font().weight(), QFont::Bold);
        EXPECT_EQ(pixel(*filled, filled->rect().center()), theme.colors.primary);
        // The middle of the top row is sampled because rounded corners leave the ends of that row
        // without border colour.
        EXPECT_EQ(pixel(*outlined, QPoint(outlined->width() / 2, 0)), theme.colors.outline) << "1 px outline";
        EXPECT_EQ(window.palette().color(QPalette::Window), theme.screenBackground);

        // A text field: outline-variant border, primary when focused, error colour in error.
        const QPoint border(field->width() / 2, 0);
        EXPECT_EQ(pixel(*field, border), theme.colors.outlineVariant);
        EXPECT_EQ(pixel(*field, field->rect().center()), theme.colors.surface);
        field->setFocus();
        QApplication::processEvents();
        // A widget has the focus only while its window is active. Stopping here keeps a missing
        // activation from showing up as wrong colours.
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(pixel(*field, border), theme.colors.primary);
        // One row further in: this pixel has the primary colour only if the border is at least 2
        // px thick.
        EXPECT_EQ(pixel(*field, border + QPoint(0, 1)), theme.colors.primary) << "2 px while focused";
        // The field still has the focus here, so this proves that the error colour wins over the
        // focus colour.
        AppTheme::setErrorState(field, true);
        EXPECT_EQ(pixel(*field, border), theme.colors.error);
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(pixel(*field, border), theme.colors.error);
        EXPECT_NE(pixel(*field, border + QPoint(0, 1)), theme.colors.error) << "1 px without focus";
    }
}

// One row of the table in BrandLogoTest: the two flags given to assetFor and the path it must
// return.
struct LogoCase {
    bool onDark;
    bool markOnly;
    const char *asset;
};

// A tool tip is a window of its own: its corners are cut by a mask so that, without a
// compositing window manager, no square background shows around the theme's rounded corners.
TEST_F(AppliedThemeTest, ToolTipsHaveTheThemesRoundedCorners)
{
    AppTheme::apply(AppTheme::light());
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("A tip with some words"), &window);
    QWidget *tip = nullptr;
    // QTipLabel is a private Qt class, so the tip is found by class name among the top-level
    // widgets. Visibility is checked because a hidden label may still be in the list.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    }
    ASSERT_NE(tip, nullptr);
    const QRegion mask = tip->mask();
    ASSERT_FALSE(mask.isEmpty()) << "a mask shapes the tip";
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the top-left corner is cut";
    // Coordinates start at 0, so the last pixel is at width - 1: in a tip 100 px wide that is
    // column 99.
    EXPECT_FALSE(mask.contains(QPoint(tip->width() - 1, tip->height() - 1))) << "so is the bottom-right one";
    // The corner's curve spans the first kTooltip columns, so the column at that index is the
    // first one on the straight top edge.
    EXPECT_TRUE(mask.contains(QPoint(theme::radius::kTooltip, 0))) << "the straight edge stays";
    EXPECT_TRUE(mask.contains(QPoint(tip->width() / 2, tip->height() / 2)));
    QToolTip::hideText();
}

TEST(BrandLogoTest, AssetFollowsTheBackgroundAndTheForm)
{
    // Covers all four combinations: the background picks navy or white, the form picks logo or
    // mark.
    const LogoCase cases[] = {
        {false, false, "assets/brand/logo_navy.png"},
        {true, false, "assets/brand/logo_white.png"},
        {false, true, "assets/brand/mark_navy.png"},
        {true, true, "assets/brand/mark_white.png"},
    };
    for (const LogoCase &c : cases)
        EXPECT_EQ(BrandLogo::assetFor(c.onDark, c.markOnly), QString::fromLatin1(c.asset));

    EXPECT_EQ(BrandLogo(40).isOnDark(), currentTheme().isDark()) << "the theme decides when not given";
    EXPECT_TRUE(BrandLogo(40, true).isOnDark());
    EXPECT_FALSE(BrandLogo(40, false).isOnDark());

    for (bool markOnly : {false, true}) {
        BrandLogo logo(40, false, markOnly);
        // Must hold before the ratio is computed, since a pixmap that failed to load has height 0
        // and would be divided by.
        ASSERT_TRUE(logo.hasImage()) << BrandLogo::resourcePathFor(BrandLogo::assetFor(false, markOnly)).toStdString();
        const QPixmap image(BrandLogo::resourcePathFor(BrandLogo::assetFor(false, markOnly)));
        EXPECT_EQ(logo.sizeHint().height(), 40);
        // An image of 400 by 100 at height 40 gives a width of 160. The tolerance of 1 allows for
        // rounding to whole pixels.
        EXPECT_NEAR(logo.sizeHint().width(), 40.0 * image.width() / image.height(), 1.0) << "keeps the aspect ratio";
    }
}

} // namespace
} // namespace quillomar
