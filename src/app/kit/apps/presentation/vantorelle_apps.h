#pragma once

#include "kit/appearance/vantorelle_page_push.h"
#include "kit/appearance/vantorelle_theme.h"

#include <QCoroTask>

namespace quillomar {

// The kit's apps-list module.
class VantorelleApps {
public:
    // Needs the configured core (its state error otherwise); stores the module's key from the
    // kit settings, registers the AppListController factory when none is registered, and hands
    // the apps page, inside a scope holding the resolved theme, to push; completes when push
    // does.
    QCoro::Task<> openAppsPage(VantorellePush push, VantorelleTheme theme);
};

} // namespace quillomar
