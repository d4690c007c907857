#pragma once

#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QObject>
#include <QPointer>

namespace quillomar {

// The state a searchable drop-down list shares with its items: a flag (off at first) and the
// control that holds the keyboard focus for the list (none at first). Registered as a factory;
// no screen of this build looks it up, so it is never built in a running till.
class DropdownSearchItemController : public LifecycleController {
    Q_OBJECT
public:
    using LifecycleController::LifecycleController;

    Observable<bool> flag{false};
    Observable<QPointer<QObject>> focusNode;
};

} // namespace quillomar
