#pragma once

#include "features/home/control_app_bar/window_modes.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace quillomar {

// The window modes over the application's top-level window, found when asked (nothing happens
// while there is none).
class QtWindowModes final : public WindowModes {
public:
    explicit QtWindowModes(std::function<QWidget *()> window) : window_(std::move(window)) {}

    QCoro::Task<> setFullScreen(bool fullScreen) override;
    QCoro::Task<> setAlwaysOnTop(bool onTop) override;
    QCoro::Task<> maximize() override;

private:
    QWidget *window() const;

    std::function<QWidget *()> window_;
};

} // namespace quillomar
