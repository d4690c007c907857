/*
 * Holds the current theme, applies it to the application and signals widgets to restyle.
 */
#include "styles/theme_controller.h"

#include "runtime/service_registry.h"

#include <QWidget>

namespace quillomar {

ThemeController::ThemeController(QObject *parent) : QObject(parent), theme_(&AppTheme::light()) {}

void ThemeController::setTheme(const AppThemeData &theme)
{
    // Only the address is kept, so the theme must outlive its use here.
    theme_ = &theme;
    AppTheme::apply(theme);
    Q_EMIT themeChanged();
}

const AppThemeData &currentTheme()
{
    const std::shared_ptr<ThemeController> controller = ServiceRegistry::instance().tryFind<ThemeController>();
    return controller ? controller->theme() : AppTheme::light();
}

void followTheme(QWidget *widget, std::function<void()> restyle)
{
    restyle();
    const std::shared_ptr<ThemeController> controller = ServiceRegistry::instance().tryFind<ThemeController>();
    // With no controller registered yet, restyle has run once and is not connected later.
    if (controller)
        QObject::connect(controller.get(), &ThemeController::themeChanged, widget, std::move(restyle));
}

} // namespace quillomar
