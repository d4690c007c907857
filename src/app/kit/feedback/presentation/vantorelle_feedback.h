#pragma once

#include "kit/appearance/vantorelle_page_push.h"
#include "kit/appearance/vantorelle_theme.h"
#include "kit/feedback/feedback_strings.h"

#include <QCoroTask>

namespace quillomar {

// The kit's feedback module.
class VantorelleFeedback {
public:
    // Needs the configured core (its state error otherwise); stores the module's key from the
    // kit settings, registers the sender once and the FeedbackController factory, and hands
    // the feedback page, inside a scope holding the resolved theme, to push; completes when
    // push does.
    QCoro::Task<> openFeedback(VantorellePush push, FeedbackStrings strings, VantorelleTheme theme);
};

} // namespace quillomar
