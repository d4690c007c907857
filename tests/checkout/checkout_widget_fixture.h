#pragma once

#include "checkout/checkout_fixture.h"

#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "styles/theme_controller.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace quillomar::test {

// The checkout over the real sale engine, with the translation tables and the theme, and a
// shown window for the panel and its dialogs.
class CheckoutWidgetTest : public CheckoutTest {
public:
    void SetUp() override
    {
        CheckoutTest::SetUp();
        LocalizationState::registerFresh();
        setLocale(QStringLiteral("en"), QStringLiteral("US"));
        ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>())->setTheme(AppTheme::light());
    }

    void TearDown() override
    {
        drainEvents();
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            if (qobject_cast<QDialog *>(widget))
                widget->hide();
        window.reset();
        drainEvents();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        CheckoutTest::TearDown();
    }

    static void setLocale(const QString &language, const QString &country)
    {
        const AppLocale locale(language, country);
        LocalizationService::setInterfaceLookupLocale(locale);
        QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
    }

    QWidget *showWindow(int width = 1280, int height = 800)
    {
        window = std::make_unique<QWidget>();
        window->setProperty("dialogHost", true);
        window->resize(width, height);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }

    // Moves the fake clock on and lets what became due run.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        drainEvents();
    }

    std::unique_ptr<QWidget> window;
};

} // namespace quillomar::test
