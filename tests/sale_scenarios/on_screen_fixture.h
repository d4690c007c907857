#pragma once

// The till on screen: the application's root window bound by the real binding, over which the
// sale manager's and the warning manager's dialogs open.

#include "scenario_fixture.h"

#include "features/shift_drawer/controller/shift_drawer_controller.h"

#include "app.h"
#include "packages/drop_down_alert/dropdown_alert.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quillomar::test {

// The visible dialog with that object name, once it is shown; null after three seconds.
inline QDialog *visibleDialog(const QString &objectName)
{
    QDialog *found = nullptr;
    spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->objectName() == objectName && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        3000);
    return found;
}

inline QStringList labelTexts(const QWidget *dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

class OnScreenScenarioTest : public SaleScenarioTest {
public:
    void TearDown() override
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        settle();
        if (root)
            LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        root.reset();
        settle();
        SaleScenarioTest::TearDown();
    }

    // The application's root window, bound by the real binding, showing a plain sales screen.
    void openTillOnScreen(QSize size = QSize(1280, 800))
    {
        AppOptions options;
        options.initialBinding = [this]() -> std::unique_ptr<Bindings> {
            return std::make_unique<AppBinding>(
                [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); }, returnBuilder, StartupSessionFactory{}, printers);
        };
        options.routes = {AppRoute{QStringLiteral("/home"), [](QWidget *parent) { return new QWidget(parent); }, {}},
                          AppRoute{QStringLiteral("/login"), [](QWidget *parent) { return new QWidget(parent); }, {}}};
        options.initialRoute = QStringLiteral("/home");
        root = std::make_unique<App>(nullptr, options);
        root->resize(size);
        root->show();
        // The header has read the register's stored state and its re-check with the server is
        // over: what it publishes about checking out is settled before a scenario starts.
        spinUntil(
            [] {
                auto &registry = ServiceRegistry::instance();
                auto *header = registry.existing<ControlAppbarController>();
                auto *drawer = registry.existing<ShiftDrawerController>();
                return header && drawer && drawer->state().has_value() && !header->isRecheckingRegister();
            },
            3000);
        settle();
        errors.clear();
    }
    // The banner of the root comes to show the text once the one showing has gone (its
    // timers run on the application's clock).
    bool bannerShows(const QString &text)
    {
        for (int step = 0; step < 200; ++step) {
            if (root->alert()->state().message() == text)
                return true;
            clock.advance(100);
            drainEvents(2);
        }
        return false;
    }

    std::unique_ptr<App> root;
};

} // namespace quillomar::test
