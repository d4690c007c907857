/*
 * Builds the table that maps each route name to the functions that make its screen and, for some
 * routes, its binding. Making the table creates no screen: it stores lambdas, which
 * Navigator::build runs when a route is opened, the binding before the screen. The fixed routes
 * come first, then withReportRoutes appends the report pages, so the table is complete before a
 * caller sees it.
 */
#include "navigation/app_pages.h"

#include "binding/app/reports_binding.h"
#include "binding/app/sales_screen_parts.h"
#include "binding/app/sign_in_binding.h"
#include "binding/app/sign_up_binding.h"
#include "features/login/login_widgets.h"
#include "features/pos_entry/pos_entry_widgets.h"
#include "features/reports/reports_widgets.h"
#include "features/sign_up/sign_up_widgets.h"
#include "features/splash/splash_widgets.h"
#include "runtime/service_registry.h"

#include "localization/localization_service.h"
#include "styles/theme_constants.h"
#include "widgets/brand_logo.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace quillomar {
namespace {

// "/home" when the sales screen cannot be built (a binding without the header bar's
// controller): the brand mark and a welcome line in the interface language.
class WelcomeScreen : public QWidget {
public:
    WelcomeScreen(const QString &route, QString textKey, QWidget *parent) : QWidget(parent), textKey_(std::move(textKey))
    {
        // The same name that Navigator::build would give an unnamed screen.
        setObjectName(route);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(24);
        // Equal stretches above and below keep the logo and the text in the vertical middle.
        layout->addStretch(1);
        auto *logo = new BrandLogo(96, std::nullopt, false, this);
        layout->addWidget(logo, 0, Qt::AlignHCenter);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("welcome_text"));
        text_->setAlignment(Qt::AlignCenter);
        QFont font = text_->font();
        font.setPixelSize(theme::type::kTitle);
        text_->setFont(font);
        layout->addWidget(text_);
        layout->addStretch(1);
        retranslate();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // Qt sends LanguageChange when a translator is installed or removed. The label holds
        // finished text, so it has to be looked up again from textKey_.
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate() { text_->setText(translate(textKey_)); }

    QString textKey_;
    QLabel *text_ = nullptr;
};

std::vector<AppRoute> withReportRoutes(std::vector<AppRoute> table);

} // namespace

const std::vector<AppRoute> &AppPages::routes()
{
    static const std::vector<AppRoute> table = withReportRoutes({
        AppRoute{splash, [](QWidget *parent) { return new SplashScreen(parent); }, {}},
        AppRoute{entry, [](QWidget *parent) { return new PosEntryScreen(parent); }, {}},
        AppRoute{login, [](QWidget *parent) { return new LoginScreen(parent); }, {}},
        AppRoute{signUp, [](QWidget *parent) { return new SignUpScreen(parent); },
                 []() -> std::unique_ptr<Bindings> {
                     // Runs each time the route is opened, not when the table is made, so the
                     // sign-in services are asked for anew.
                     return std::make_unique<SignUpBinding>(applicationSignInServices(downloadStartupSession()));
                 }},
        // HomeScreen, over the registered header bar controller
        AppRoute{home,
                 [](QWidget *parent) -> QWidget * {
                     // makeHomeScreen may give null, but Navigator::build uses the returned widget
                     // without a null check, so this builder has to hand back a screen in either
                     // case.
                     if (QWidget *screen = makeHomeScreen(parent))
                         return screen;
                     return new WelcomeScreen(home, QStringLiteral("welcome_to_quillomar"), parent);
                 },
                 {}},
    });
    return table;
}

namespace {

// The reports page, whose binding opens the visit's controller, then one page per report.
std::vector<AppRoute> withReportRoutes(std::vector<AppRoute> table)
{
    table.push_back(AppRoute{ReportRoutes::dashboard, [](QWidget *parent) { return new ReportsScreen(parent); },
                             []() -> std::unique_ptr<Bindings> {
                                 return std::make_unique<ReportsBinding>();
                             }});
    // The key is captured by value because the builder runs after the loop variable is gone. These
    // pages carry no binding, so opening one does not run ReportsBinding.
    for (ReportKey key : ReportKey::all())
        table.push_back(
            AppRoute{ReportRoutes::page(key), [key](QWidget *parent) { return new ReportDetailScreen(key, parent); }, {}});
    return table;
}

} // namespace

} // namespace quillomar
