#pragma once

#include "kit/appearance/vantorelle_appearance.h"
#include "kit/appearance/vantorelle_page_push.h"
#include "kit/appearance/vantorelle_theme.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quillomar {

class VantorelleAnalytics;
class VantorelleApps;
class VantorelleFeedback;

// The facade's process-wide state: whether the modules are ready, the appearance an
// application gave (none in this program), and the three modules, each made on first use.
struct VantorelleFacadeState {
    bool modulesReady = false;
    std::optional<VantorelleAppearance> appearance;
    std::shared_ptr<VantorelleAnalytics> analytics;
    std::shared_ptr<VantorelleFeedback> feedback;
    std::shared_ptr<VantorelleApps> apps;
};

// The maker's service kit, as an application embeds it: one-time start, then its feedback
// page and apps list. Dormant in this program: only the usage-reporting service may start it,
// and that service never starts here; nothing the kit does sends anything.
class Vantorelle {
public:
    Vantorelle() = delete;

    // Clears the stored appearance, configures the core (a failure reaches the caller) and
    // starts the analytics; true, and the modules ready, when the analytics is ready. Harmless
    // to call again.
    static QCoro::Task<bool> initialize();
    // The core's state error when it is not configured, else the modules' state error when
    // they are not ready.
    static void requireInitialized();
    static bool isReady();

    // Opens the feedback page or the apps list: the readiness check, the caller's theme over
    // the kit's look, then the module's page handed to push; completes when push does.
    static QCoro::Task<> openFeedback(VantorellePush push, VantorelleTheme theme);
    static QCoro::Task<> openApps(VantorellePush push, VantorelleTheme theme);

    static VantorelleAnalytics &analytics();
    static VantorelleFeedback &feedback();
    static VantorelleApps &apps();
    static VantorelleFacadeState &state();

    static inline const QString kModulesNotReady =
        QStringLiteral("Vantorelle modules are not ready. Call Vantorelle.initialize() first.");

private:
    // The preamble of both pages: readiness, then the caller's theme applied over the stored
    // appearance; gives the theme the page is built with.
    static VantorelleTheme preparePage(const VantorelleTheme &theme);
};

} // namespace quillomar
