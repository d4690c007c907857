#include "features/splash/presentation/splash_screen.h"

#include "features/splash/splash_controller.h"
#include "runtime/service_registry.h"
#include "widgets/brand_logo.h"

#include <QVBoxLayout>

namespace quillomar {

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("/splash"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *logo = new BrandLogo(63, std::nullopt, false, this);
    logo->setObjectName(QStringLiteral("splash_logo"));
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Building the controller starts it: the decision runs once the page had its first frame.
    // Without one registered nothing decides, and the logo stays.
    controller_ = ServiceRegistry::instance().tryFind<SplashController>();
}

SplashScreen::~SplashScreen() = default;

} // namespace quillomar
