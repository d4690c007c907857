#pragma once

#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "support/async.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillomar::test {

// A visible dialog with that object name (drawn inside a window or a window of its own), or
// null.
inline QDialog *findDialog(const QString &objectName)
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->objectName() == objectName && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Waits (on the event loop) until the dialog is shown and returns it.
inline QDialog *waitForDialog(const QString &objectName)
{
    QDialog *found = nullptr;
    spinUntil([&] { return (found = findDialog(objectName)) != nullptr; }, 3000);
    return found;
}

inline int visibleDialogCount()
{
    int count = 0;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        count += (widget->isVisible() && qobject_cast<QDialog *>(widget)) ? 1 : 0;
    return count;
}

// Types text as key presses. QTest::keyClicks handles ASCII only; other characters (Arabic-
// Indic digits) arrive as key events carrying their text, as a keyboard layout sends them.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Clicks a button of a dialog as the user would.
inline void clickButton(QDialog *dialog, const QString &buttonName)
{
    ASSERT_NE(dialog, nullptr);
    auto *button = dialog->findChild<QPushButton *>(buttonName);
    ASSERT_NE(button, nullptr) << buttonName.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The real translation tables in a fresh localization state, the interface in English and the
// root's theme as the application has it (light): what a test of a screen starts from.
inline std::shared_ptr<ThemeController> startInterface()
{
    LocalizationState::registerFresh();
    const AppLocale english(QStringLiteral("en"), QStringLiteral("US"));
    LocalizationService::setInterfaceLookupLocale(english);
    QGuiApplication::setLayoutDirection(LocalizationService::directionFor(english));
    auto themes = ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>());
    themes->setTheme(AppTheme::light());
    return themes;
}

// Undoes it: dialogs still open hidden, the registry emptied, left to right again.
inline void endInterface()
{
    drainEvents();
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (qobject_cast<QDialog *>(widget))
            widget->hide();
    }
    drainEvents();
    ServiceRegistry::instance().reset();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// startInterface before each test and endInterface after.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override { themes = startInterface(); }
    void TearDown() override { endInterface(); }

    std::shared_ptr<ThemeController> themes;

    static void useLocale(const AppLocale &locale)
    {
        LocalizationService::setInterfaceLookupLocale(locale);
        QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
    }

    // A shown, active window for widgets under test.
    std::unique_ptr<QWidget> makeWindow(int width = 900, int height = 600)
    {
        auto window = std::make_unique<QWidget>();
        window->resize(width, height);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
};

} // namespace quillomar::test
