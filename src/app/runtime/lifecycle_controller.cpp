/*
 * Runs the start and close steps once each, skipping the deferred onReady when the object was
 * closed or destroyed first.
 */
#include "runtime/lifecycle_controller.h"

#include <QPointer>
#include <QTimer>

namespace quillomar {

void LifecycleController::start()
{
    if (initialized_)
        return;
    // Set before onInit, so a nested start() returns at once.
    initialized_ = true;
    onInit();
    QPointer<LifecycleController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->closed_)
            self->onReady();
    });
}

void LifecycleController::close()
{
    if (closed_)
        return;
    closed_ = true;
    onClose();
}

} // namespace quillomar
