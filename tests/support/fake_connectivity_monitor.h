#pragma once

#include "utils/connectivity/connectivity.h"

#include <stdexcept>

namespace quillomar::test {

// A connectivity monitor driven by the test: set the current answer, report changes.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit FakeConnectivityMonitor(ConnectivityResult current = ConnectivityResult::Wifi)
        : current_(current)
    {
    }

    ConnectivityResult checkConnectivity() override
    {
        ++checks_;
        if (failCheck_)
            throw std::runtime_error("connectivity check failed");
        return current_;
    }

    void setCurrent(ConnectivityResult result) { current_ = result; }
    void setFailCheck(bool fail) { failCheck_ = fail; }
    // Reports a change as the platform would.
    void report(ConnectivityResult result)
    {
        current_ = result;
        Q_EMIT connectivityChanged(result);
    }
    int checks() const { return checks_; }

private:
    ConnectivityResult current_;
    bool failCheck_ = false;
    int checks_ = 0;
};

} // namespace quillomar::test
