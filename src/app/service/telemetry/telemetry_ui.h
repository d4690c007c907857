#pragma once

#include "kit/appearance/vantorelle_theme.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace quillomar {

// The pages of the maker's service kit that the header menu opens.
enum class VantorelleScreen { feedback, apps };

// "feedback" or "apps".
QString toString(VantorelleScreen screen);


// The user-facing side of usage and crash reporting: the consent question, the settings dialog
// that turns reporting off, and the menu actions that open the service kit's feedback page and
// apps list. Every operation does nothing while StartupServices::current() is absent or
// reporting is not supported on the platform. On this build that is always the case: the
// header menu hides the three entries (available() is false) and no dialog here ever shows.
//
// The root window builds one with its navigator's routines (where offerOnce asks, how a kit
// page is pushed) and keeps it or registers it; the dialogs alone need no object.
class TelemetryUi {
public:
    // Shows a kit page as a new full-screen page over the navigator.
    using PagePush = std::function<void(QWidget *page)>;
    // Opens a kit page with the theme and the push routine; completes when the kit's call does.
    using Opener = std::function<QCoro::Task<>(VantorelleScreen page, VantorelleTheme theme, PagePush push)>;
    // The navigator's overlay widget (where offerOnce asks), or null when nothing is mounted.
    using NavigatorContext = std::function<QWidget *()>;
    // Pushes a page over the navigator of a context.
    using NavigatorPush = std::function<void(QWidget *context, QWidget *page)>;

    struct Operations {
        // Where offerOnce asks; without it the offer is never made.
        NavigatorContext context;
        // How a kit page is pushed; by default a full-window child of the context's window.
        NavigatorPush push;
        // What opens kit pages; openWithSdk by default.
        Opener opener;
    };

    explicit TelemetryUi(Operations routines = {});

    // True when the reporting service exists and its platform supports reporting. The header
    // menu shows "send_feedback", "more_apps" and "usage_reports" (checked while consented)
    // only then.
    static bool available();

    // Asks for consent once, 2 seconds after the sales screen appeared: only outside demo mode,
    // when consent was never asked, and when no dialog is open by then.
    QCoro::Task<> offerOnce(bool isDemo) const;
    // The consent question ("usage-reports-consent"). True when reporting was switched on.
    // "Not now" stores false the first time; closing the dialog otherwise stores nothing.
    static QCoro::Task<bool> askConsent(QWidget *context);
    // The header menu's "usage_reports": with consent, the settings dialog
    // ("usage-reports-settings") whose "turn off" withdraws and stores false; without, the
    // consent question.
    static QCoro::Task<> openSettings(QWidget *context);
    // The header menu's "send_feedback" and "more_apps": asks for consent and starts the
    // service when needed, then opens the kit page, or says "online_services_unavailable" when
    // the kit did not start.
    QCoro::Task<> open(QWidget *context, VantorelleScreen page) const;
    // The kit's look from the interface theme.
    static VantorelleTheme brandTheme(QWidget *context);

    // The kit's own opener: Vantorelle::openFeedback or Vantorelle::openApps with the theme,
    // completing when the page is closed. Reached only once the kit started, which the
    // reporting service never does on this build.
    static QCoro::Task<> openWithSdk(VantorelleScreen page, VantorelleTheme theme, PagePush push);

    // Object names of the dialogs and their buttons.
    static inline const QString kConsentDialog = QStringLiteral("usage-reports-consent");
    static inline const QString kSettingsDialog = QStringLiteral("usage-reports-settings");
    static inline const QString kUnavailableDialog = QStringLiteral("online-services-unavailable");

private:
    Operations routines_;
};

} // namespace quillomar
