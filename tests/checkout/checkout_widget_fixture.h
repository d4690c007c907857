#pragma once

#include "checkout/checkout_fixture.h"

#include "localization/localization_service.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "localization/localization_state.h"
#include "styles/theme_controller.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace quillomar::test {

// Keys sent to a widget as a keyboard or a scanner types them: each carries the moment it was
// made, `apart` milliseconds after the one before, and the till tells a scanner's burst by
// those stamps (never by how fast this thread delivers them).
class StampedKeys {
public:
    void type(QWidget *target, const QString &text, ulong apart)
    {
        for (const QChar ch : text)
            press(target, ch.toUpper().unicode(), QString(ch), apart);
    }
    void enter(QWidget *target, ulong apart) { press(target, Qt::Key_Return, QStringLiteral("\r"), apart); }

private:
    void press(QWidget *target, int key, const QString &text, ulong apart)
    {
        stamp_ += apart;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(stamp_);
            QApplication::sendEvent(target, &event);
        }
    }
    ulong stamp_ = 1000;
};

// The till's barcode scanner listening while a payment dialog stands over the sales screen
// (which is then not the current one); its messages are collected.
struct ListeningScanner {
    ListeningScanner()
    {
        service->setMessageSink([this](const QString &key) { messages << key; });
        service->setActiveTest([] { return false; });
        service->onInit();
    }
    ~ListeningScanner() { service->onClose(); }

    std::shared_ptr<BarcodeScannerService> service = std::make_shared<BarcodeScannerService>(nullptr);
    QStringList messages;
};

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
