#include "app.h"

#include "binding/app/app_binding.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/keyboard_overlay.h"
#include "localization/localization_service.h"
#include "navigation/app_pages.h"
#include "overlay_host.h"
#include "runtime/uncaught_error.h"
#include "styles/app_theme.h"
#include "styles/theme_controller.h"
#include "runtime/service_registry.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quillomar {

App::App(QWidget *parent, AppOptions options) : QWidget(parent)
{
    setObjectName(QStringLiteral("app_root"));
    localization_ = LocalizationService::registeredOrFresh();
    // Every control finds the theme in use through the registry.
    ServiceRegistry &registry = ServiceRegistry::instance();
    themeController_ = registry.tryFind<ThemeController>();
    if (!themeController_)
        themeController_ = registry.putPermanent(std::make_shared<ThemeController>());

    registry.putPermanent(std::make_shared<RootView>(RootView{this}));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    overlay_ = new OverlayHost(this);
    layout->addWidget(overlay_);

    localeSubscription_ = LocalizationService::interfaceChanges().subscribe([this](const AppLocale &) {
        rebuildTheme();
    });
    startShell(std::move(options));
}

App::~App() = default;

App *rootView()
{
    const RootView *root = ServiceRegistry::instance().existing<RootView>();
    return root ? root->app.data() : nullptr;
}

DropdownAlert *App::alert() const
{
    return overlay_->alert();
}

KeyboardSlot *App::keyboardSlot() const
{
    return overlay_->keyboardSlot();
}

void App::startShell(AppOptions options)
{
    // The interface speaks the service's language from the first frame on; English stands
    // behind every missing text (the look-up chain's fall-back).
    if (LocalizationService::interfaceLocale() != localization_->currentLocale())
        LocalizationService::switchInterfaceLocale(localization_->currentLocale());
    rebuildTheme();
    retranslate();

    // The registry is filled before the first route exists, so no object of the binding
    // belongs to a route.
    std::unique_ptr<Bindings> binding =
        options.initialBinding ? options.initialBinding() : std::make_unique<AppBinding>();
    if (binding) {
        try {
            binding->dependencies();
        } catch (...) {
            // The binding stops at the failing row; the screens that need a later row fail
            // when they look it up. The root itself still comes up.
            reportUncaughtError(std::current_exception());
        }
    }

    // The on-screen keyboard stands above every screen, in its slot.
    if (ServiceRegistry::instance().isRegistered<KeyboardController>()) {
        const auto keyboard = ServiceRegistry::instance().find<KeyboardController>();
        KeyboardSlot *slot = overlay_->keyboardSlot();
        slot->setKeyboard(new KeyboardOverlay(keyboard));
        auto follow = [slot, weak = std::weak_ptr<KeyboardController>(keyboard)] {
            const auto controller = weak.lock();
            if (!controller)
                return;
            slot->setNumeric(controller->isNumeric());
            slot->setDragOffset(controller->dragOffset());
            slot->setVisible(controller->isVisible());
            if (controller->isVisible())
                slot->raise();
        };
        connect(keyboard.get(), &KeyboardController::updated, slot, follow);
        follow();
    }

    std::vector<AppRoute> routes = options.routes.empty() ? AppPages::routes() : std::move(options.routes);
    navigator_ = new Navigator(overlay_->screens(), std::move(routes), this);
    // The keyboard belongs to the field that opened it: a new screen, or a dialog that takes
    // the focus, puts it away rather than leave it over controls that never asked for it.
    connect(navigator_, &Navigator::routeChanged, this, [] { putKeyboardAway(); });
    connect(overlay_, &OverlayHost::dialogOpened, this, [] { putKeyboardAway(); });
    connect(qApp, &QApplication::focusChanged, this, [](QWidget *before, QWidget *now) {
        if (dialogTookFocus(before, now))
            putKeyboardAway();
    });
    navigator_->push(options.initialRoute.isEmpty() ? AppPages::splash : options.initialRoute);
}

AppLocale App::themingLocale() const
{
    return LocalizationService::interfaceLocale().value_or(localization_->currentLocale());
}

const AppThemeData &App::activeTheme() const
{
    return AppTheme::platformBrightness() == Brightness::dark ? *dark_ : *light_;
}

void App::rebuildTheme()
{
    const AppLocale locale = themingLocale();
    light_ = &AppTheme::forLocale(locale.toQLocale(), Brightness::light);
    dark_ = &AppTheme::forLocale(locale.toQLocale(), Brightness::dark);
    // Applying a theme restyles every widget: only when the theme or direction really changed.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(reinterpret_cast<quintptr>(&activeTheme()))
                            .arg(int(QGuiApplication::layoutDirection()))
                            .arg(locale.toString());
    if (key == appliedThemeKey_)
        return;
    appliedThemeKey_ = key;
    themeController_->setTheme(activeTheme());
}

void App::retranslate()
{
    setWindowTitle(title);
    if (QWidget *top = window(); top != this)
        top->setWindowTitle(title);
}

void App::putKeyboardAway()
{
    auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>();
    if (keyboard && keyboard->isVisible())
        keyboard->onKeyboardDismissed();
}

bool App::dialogTookFocus(const QWidget *before, const QWidget *now)
{
    const QDialog *dialog = nullptr;
    for (const QWidget *w = now; w && !dialog; w = w->parentWidget())
        dialog = qobject_cast<const QDialog *>(w);
    // Focus moving within one dialog (from field to field) leaves the keyboard to the fields.
    return dialog && !(before && (before == dialog || dialog->isAncestorOf(before)));
}

void App::mousePressEvent(QMouseEvent *event)
{
    auto *keyboard = ServiceRegistry::instance().existing<KeyboardController>();
    const KeyboardSlot *slot = keyboardSlot();
    const bool onKeyboard = slot && slot->isVisible()
                            && slot->geometry().contains(slot->parentWidget()->mapFrom(this, event->position().toPoint()));
    if (keyboard && keyboard->isVisible() && !onKeyboard)
        keyboard->onKeyboardDismissed();
    QWidget::mousePressEvent(event);
}

void App::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        retranslate();
        rebuildTheme();
        break;
    case QEvent::LayoutDirectionChange:
        rebuildTheme();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

} // namespace quillomar
