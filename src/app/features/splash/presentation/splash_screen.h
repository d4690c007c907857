#pragma once

#include <QWidget>

#include <memory>

namespace quillomar {

class SplashController;

// The page of "/splash": the brand logo while its controller decides where to go.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

private:
    std::shared_ptr<SplashController> controller_;
};

} // namespace quillomar
