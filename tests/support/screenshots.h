#pragma once

// Pictures for a person to look at, taken by the screenshot tests only when QUILLOMAR_SHOTS_DIR
// names a folder. With QUILLOMAR_SHOTS_X set as well (a real X display with a window manager),
// each picture is also taken of the whole X screen with ImageMagick's "import", so that the
// window manager's frame and anything outside the window show too.

#include "localization/localization_service.h"
#include "styles/app_theme.h"
#include "support/async.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace quillomar::test {

namespace shots_detail {
inline void skipWithoutFolder()
{
    GTEST_SKIP() << "set QUILLOMAR_SHOTS_DIR to take pictures";
}
} // namespace shots_detail

// The folder named by QUILLOMAR_SHOTS_DIR, made if missing. When the variable is unset the
// running test is marked skipped and the folder is empty; the caller returns:
//     shots_ = ShotFolder::orSkip();
//     if (shots_.isEmpty())
//         return;
// Skipped from a fixture's SetUp, the test body does not run.
class ShotFolder {
public:
    ShotFolder() = default;

    [[nodiscard]] static ShotFolder orSkip()
    {
        ShotFolder folder;
        folder.dir_ = qEnvironmentVariable("QUILLOMAR_SHOTS_DIR");
        if (folder.dir_.isEmpty())
            shots_detail::skipWithoutFolder();
        else
            QDir().mkpath(folder.dir_);
        return folder;
    }

    bool isEmpty() const { return dir_.isEmpty(); }

    // "<folder>/<name>.png"
    QString file(const QString &name) const { return dir_ + QLatin1Char('/') + name + QStringLiteral(".png"); }

    // Lets the window settle (queued events, then settleMs of running event loop), then saves
    // it as drawn. A popup is a top-level window of its own that a grab of the window misses, so
    // it is painted over the picture where it shows on screen.
    void save(QWidget *window, const QString &name, int settleMs, QWidget *popup = nullptr) const
    {
        drainEvents();
        QTest::qWait(settleMs);
        QPixmap shot = window->grab();
        if (popup) {
            QPainter painter(&shot);
            painter.drawPixmap(popup->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), popup->grab());
        }
        save(shot, name);
    }

    // Saves a picture already taken; a picture that cannot be written fails the test.
    void save(const QPixmap &shot, const QString &name) const
    {
        ASSERT_TRUE(shot.save(file(name))) << file(name).toStdString();
        if (qEnvironmentVariableIsSet("QUILLOMAR_SHOTS_X"))
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         dir_ + QLatin1Char('/') + name + QStringLiteral("_x.png")});
    }

private:
    QString dir_;
};

// The families the pictures are drawn in, at 14 pixels: the theme's own family where the
// machine has it, then the packaged fonts with Latin and Arabic coverage.
enum class ShotFamilies { themeFirst, packagedOnly };

inline void useShotFont(ShotFamilies families = ShotFamilies::themeFirst)
{
    QStringList names = AppTheme::packagedFontFamilies();
    if (families == ShotFamilies::themeFirst)
        names.prepend(AppTheme::designFontFamily());
    QFont font;
    font.setFamilies(names);
    font.setPixelSize(14);
    QApplication::setFont(font);
}

// The interface's language and reading direction for the pictures that follow.
inline void useShotLanguage(const QString &language, const QString &country)
{
    const AppLocale locale(language, country);
    LocalizationService::setInterfaceLookupLocale(locale);
    QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
}

// A plain backdrop of the size, in the current reading direction, for a dialog or a view to be
// pictured over. A palette and not a style sheet: a style sheet would reach the content's buttons.
inline void makeShotBackdrop(QWidget &window, QSize size)
{
    window.setLayoutDirection(QGuiApplication::layoutDirection());
    QPalette backdrop = window.palette();
    backdrop.setColor(QPalette::Window, QColor(0xf4, 0xf1, 0xee));
    window.setPalette(backdrop);
    window.setAutoFillBackground(true);
    window.resize(size);
}

// A fixture whose tests take pictures. Without a folder the test is skipped before the
// fixture's own set-up runs, and its tear-down is skipped with it; with one, the pictures are
// drawn in the shot font (unless the fixture clears shotFont_) and saved after shotSettleMs_.
template <typename Fixture>
class ShotTest : public Fixture {
protected:
    void SetUp() override
    {
        shots_ = ShotFolder::orSkip();
        if (skipped())
            return;
        Fixture::SetUp();
        if (shotFont_)
            useShotFont(*shotFont_);
    }
    void TearDown() override
    {
        if (!skipped())
            Fixture::TearDown();
    }

    bool skipped() const { return shots_.isEmpty(); }
    void save(QWidget *window, const QString &name, QWidget *popup = nullptr) const
    {
        shots_.save(window, name, shotSettleMs_, popup);
    }

    int shotSettleMs_ = 100;
    std::optional<ShotFamilies> shotFont_ = ShotFamilies::themeFirst;
    ShotFolder shots_;
};

} // namespace quillomar::test
