#pragma once

#include "localization/app_locale.h"
#include "navigation/navigator.h"
#include "runtime/observable.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

class Bindings;
class DropdownAlert;
class KeyboardSlot;
class LocalizationService;
class OverlayHost;
class ThemeController;
struct AppThemeData;

// What the root is built with. Empty members take the application's own: the route table of
// AppPages, a new AppBinding, and "/splash" first.
struct AppOptions {
    std::vector<AppRoute> routes;
    std::function<std::unique_ptr<Bindings>()> initialBinding;
    QString initialRoute;
};

// The root view: hosts the navigator's screens in the overlay (alert banner and on-screen
// keyboard above every screen), owns the global Navigator and keeps the theme and texts in
// the interface language.
//
// Building it starts the application shell, once per root: the interface locale is set to
// the localization service's, the initial binding fills the registry, the route table is
// taken in and the initial route is shown. The registry's route clean-up keeps factories (the
// only way ServiceRegistry::routeRemoved works).
//
// Whenever the interface locale changes, the root chooses its light and dark themes again
// for the new locale and applies the one the operating system asks for; the layout direction
// follows the application's, which the localization service sets with the locale.
class App : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Quillomar POS");

    explicit App(QWidget *parent = nullptr, AppOptions options = {});
    ~App() override;

    Navigator &navigator() { return *navigator_; }
    OverlayHost &overlay() { return *overlay_; }
    DropdownAlert *alert() const;
    KeyboardSlot *keyboardSlot() const;

    // The locale the themes were chosen for: the interface locale, or the service's
    // current locale before the interface has one.
    AppLocale themingLocale() const;
    const AppThemeData &lightTheme() const { return *light_; }
    const AppThemeData &darkTheme() const { return *dark_; }
    // The theme the operating system's brightness selects.
    const AppThemeData &activeTheme() const;

protected:
    void changeEvent(QEvent *event) override;
    // A tap that no control took, on any screen or dialog: the on-screen keyboard has no field
    // to type into there and goes.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void startShell(AppOptions options);
    // Hides the on-screen keyboard when it is up.
    static void putKeyboardAway();
    // Whether the focus went from outside a dialog (or from no widget) into one.
    static bool dialogTookFocus(const QWidget *before, const QWidget *now);
    void rebuildTheme();
    void retranslate();

    std::shared_ptr<LocalizationService> localization_;
    std::shared_ptr<ThemeController> themeController_;
    OverlayHost *overlay_ = nullptr;
    Navigator *navigator_ = nullptr;
    const AppThemeData *light_ = nullptr;
    const AppThemeData *dark_ = nullptr;
    QString appliedThemeKey_;
    Observable<AppLocale>::Subscription localeSubscription_;
};

// How the rest of the program reaches the root: each root registers itself here, permanently,
// when it is built, before its binding runs.
struct RootView {
    QPointer<App> app;
};

// The registered root while it stands; null before one is built and after it is gone.
App *rootView();

} // namespace quillomar
