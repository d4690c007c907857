#pragma once

#include <QObject>

namespace quillomar {

// Base of the long-lived controllers and services kept in the ServiceRegistry: initialised
// once when registered, made ready after the first frame, closed when removed.
class LifecycleController : public QObject {
    Q_OBJECT
public:
    explicit LifecycleController(QObject *parent = nullptr) : QObject(parent) {}
    ~LifecycleController() override = default;

    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

    bool isInitialized() const { return initialized_; }
    bool isClosed() const { return closed_; }

    // Runs the start steps once: onInit now, onReady on the next turn of the event loop. An
    // object registered under its own type and under an interface of it starts once.
    void start();
    // Runs onClose once.
    void close();

private:
    bool initialized_ = false;
    bool closed_ = false;
};

} // namespace quillomar
