/*
 * Passes alert messages from any code to the banner attached at the moment. The static show()
 * looks the controller up in the registry without creating one and calls the entry that the banner
 * left there; the banner's address is kept just to recognise it at detach.
 */
#include "packages/drop_down_alert/alert_controller.h"

#include "runtime/service_registry.h"

#include <QDebug>

namespace quillomar {

AlertController::AlertController()
{
    qDebug().noquote() << "AlertController was created!";
}

std::shared_ptr<AlertController> AlertController::registered()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (auto controller = registry.tryFind<AlertController>())
        return controller;
    return registry.putPermanent(std::make_shared<AlertController>());
}

void AlertController::show(const QString &message, TypeAlert type)
{
    const std::shared_ptr<AlertController> self = ServiceRegistry::instance().tryFind<AlertController>();
    if (!self || !self->entry_)
        return;
    // Copy: the banner may replace its entry while showing.
    const ShowEntry entry = self->entry_;
    entry(QString(), message, type);
}

void AlertController::attach(const void *banner, ShowEntry entry)
{
    banner_ = banner;
    entry_ = std::move(entry);
}

void AlertController::detach(const void *banner)
{
    // If banner B attached before banner A went away, A's late detach does not match and B keeps
    // receiving messages.
    if (banner_ != banner)
        return;
    banner_ = nullptr;
    entry_ = nullptr;
}

} // namespace quillomar
