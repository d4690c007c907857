#pragma once

#include <QCoroTask>
#include <QString>

namespace quillomar {

// The kit's analytics entry point. Its event step is empty in this program: a ready module
// completes at once and nothing leaves the process.
class VantorelleAnalytics {
public:
    // Configures the core when needed; the new value of ready. A core that fails to configure
    // gives false and a debug line with the error's text.
    QCoro::Task<bool> initialize();
    // Runs the (empty) event step when ready; otherwise writes the debug line
    // "VantorelleAnalytics not initialized".
    QCoro::Task<> sendEvent(QString name);
    bool isReady() const { return ready_; }

private:
    bool ready_ = false;
};

} // namespace quillomar
