#include "packages/drop_down_alert/alert_controller.h"

#include <QDebug>

namespace quillomar {

AlertController::AlertController()
{
    qDebug().noquote() << "AlertController was created!";
}

AlertController &AlertController::instance()
{
    static AlertController controller;
    return controller;
}

void AlertController::show(const QString &message, TypeAlert type)
{
    AlertController &self = instance();
    if (!self.entry_)
        return;
    // Copy: the banner may replace its entry while showing.
    const ShowEntry entry = self.entry_;
    entry(QString(), message, type);
}

void AlertController::attach(const void *banner, ShowEntry entry)
{
    banner_ = banner;
    entry_ = std::move(entry);
}

void AlertController::detach(const void *banner)
{
    if (banner_ != banner)
        return;
    banner_ = nullptr;
    entry_ = nullptr;
}

} // namespace quillomar
