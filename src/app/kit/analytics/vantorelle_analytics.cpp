#include "kit/analytics/vantorelle_analytics.h"

#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_errors.h"

#include <QDebug>

namespace quillomar {

QCoro::Task<bool> VantorelleAnalytics::initialize()
{
    if (!VantorelleCore::isConfigured()) {
        try {
            co_await VantorelleCore::initialize();
        } catch (...) {
            qDebug().noquote() << vantorelleErrorText(std::current_exception());
            ready_ = false;
            co_return false;
        }
    }
    ready_ = VantorelleCore::isConfigured();
    co_return ready_;
}

QCoro::Task<> VantorelleAnalytics::sendEvent(QString name)
{
    if (!ready_) {
        qDebug().noquote() << "VantorelleAnalytics not initialized";
        co_return;
    }
    // The kit's event step: empty in this program, so the event named here goes nowhere.
    (void)name;
    co_return;
}

} // namespace quillomar
