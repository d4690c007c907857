#include "service/telemetry/telemetry_ui.h"

#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "service/telemetry/startup_services.h"
#include "widgets/alert_dialog.h"
#include "widgets/widget_style.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace quillomar {

namespace {

constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
const QColor kBrandNavy = QColor::fromRgba(0xFF1E2553);

struct Hooks {
    TelemetryUi::NavigatorContext context;
    TelemetryUi::NavigatorPush push;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

StartupServices *supportedService()
{
    StartupServices *service = StartupServices::current();
    return service && service->platformSupported() ? service : nullptr;
}

bool dialogOpen()
{
    if (QApplication::activeModalWidget())
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && qobject_cast<QDialog *>(window))
            return true;
    }
    return false;
}

void defaultPush(QWidget *context, QWidget *page)
{
    if (!context || !page)
        return;
    QWidget *window = context->window();
    page->setParent(window);
    page->setGeometry(window->rect());
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
    page->raise();
}

QCoro::Task<int> showReportsDialog(QWidget *context, const QString &name, const QString &titleKey, const QString &bodyKey,
                                   DialogAction plain, DialogAction filled)
{
    AlertDialogSpec spec;
    spec.objectName = name;
    spec.icon = Glyph::insights;
    spec.title = translate(titleKey);
    spec.message = translate(bodyKey);
    spec.scrollable = true;
    spec.lineHeight = 1.5;
    spec.actions = {std::move(plain), std::move(filled)};
    co_return co_await execDialog(new AlertDialog(spec, context));
}

} // namespace

QString toString(VantorelleScreen screen)
{
    return screen == VantorelleScreen::feedback ? QStringLiteral("feedback") : QStringLiteral("apps");
}

bool TelemetryUi::available()
{
    return supportedService() != nullptr;
}

TelemetryUi::Opener &TelemetryUi::opener()
{
    static Opener routine = &TelemetryUi::openWithSdk;
    return routine;
}

QCoro::Task<> TelemetryUi::openWithSdk(VantorelleScreen, VantorelleTheme, PagePush)
{
    co_return;
}

void TelemetryUi::setNavigatorContext(NavigatorContext context)
{
    hooks().context = std::move(context);
}

void TelemetryUi::setNavigatorPush(NavigatorPush push)
{
    hooks().push = std::move(push);
}

VantorelleTheme TelemetryUi::brandTheme(QWidget *)
{
    const WidgetColors &c = WidgetStyle::colors();
    VantorelleTheme theme;
    theme.accentColor = c.dark ? c.primary : kBrandNavy;
    theme.brandColor = kBrandNavy;
    theme.secondaryColor = c.secondary;
    theme.cornerRadius = 12;
    return theme;
}

QCoro::Task<> TelemetryUi::offerOnce(bool isDemo)
{
    const auto eligible = [] {
        StartupServices *service = supportedService();
        return service && !service->consentStore().consent() && !service->consentStore().asked();
    };
    if (isDemo || !eligible())
        co_return;
    co_await Clock::current().delay(2000);
    QPointer<QWidget> context = hooks().context ? hooks().context() : nullptr;
    if (!context || !eligible() || dialogOpen())
        co_return;
    co_await askConsent(context);
}

QCoro::Task<bool> TelemetryUi::askConsent(QWidget *context)
{
    if (!supportedService())
        co_return false;
    const int answer = co_await showReportsDialog(
        context, kConsentDialog, QStringLiteral("usage_reports_title"), QStringLiteral("usage_reports_body"),
        {.text = translate(QStringLiteral("usage_reports_not_now")),
         .objectName = QStringLiteral("usage-reports-decline"),
         .kind = DialogAction::Kind::text,
         .result = kAnswerNo},
        {.text = translate(QStringLiteral("usage_reports_enable")),
         .objectName = QStringLiteral("usage-reports-accept"),
         .kind = DialogAction::Kind::filled,
         .result = kAnswerYes});
    // The service may have gone while the dialog was open.
    StartupServices *service = supportedService();
    if (!service)
        co_return false;
    if (answer == kAnswerYes) {
        const bool enabled = co_await service->enableAfterConsent();
        if (enabled && StartupServices::current())
            StartupServices::current()->event(QStringLiteral("usage_reports_enabled"));
        co_return enabled;
    }
    if (answer == kAnswerNo && !service->consentStore().asked())
        co_await service->declineConsent();
    co_return false;
}

QCoro::Task<> TelemetryUi::openSettings(QWidget *context)
{
    StartupServices *service = supportedService();
    if (!service)
        co_return;
    if (!service->consented()) {
        co_await askConsent(context);
        co_return;
    }
    const int answer = co_await showReportsDialog(
        context, kSettingsDialog, QStringLiteral("usage_reports"), QStringLiteral("usage_reports_on_body"),
        {.text = translate(QStringLiteral("usage_reports_turn_off")),
         .objectName = QStringLiteral("usage-reports-turn-off"),
         .kind = DialogAction::Kind::text,
         .result = kAnswerYes},
        {.text = translate(QStringLiteral("close")),
         .objectName = QStringLiteral("usage-reports-close"),
         .kind = DialogAction::Kind::filled,
         .result = kAnswerNo});
    if (answer == kAnswerYes) {
        if (StartupServices *still = supportedService())
            co_await still->withdrawConsent(/*save=*/true);
    }
}

QCoro::Task<> TelemetryUi::open(QWidget *context, VantorelleScreen page)
{
    QPointer<QWidget> guard(context);
    StartupServices *service = supportedService();
    if (!service)
        co_return;
    if (!service->consented() || service->state() != TelemetryState::ready) {
        if (!service->consented()) {
            const bool agreed = co_await askConsent(guard);
            if (!agreed)
                co_return;
        }
        service = supportedService();
        if (!service)
            co_return;
        if (service->state() != TelemetryState::ready)
            co_await service->start();
        if (!guard)
            co_return;
    }
    service = supportedService();
    if (!service)
        co_return;
    if (service->kitReady()) {
        QPointer<QWidget> navigator = guard ? guard->window() : nullptr;
        service->event(page == VantorelleScreen::apps ? QStringLiteral("more_apps_opened")
                                                      : QStringLiteral("feedback_opened"));
        const NavigatorPush push = hooks().push ? hooks().push : NavigatorPush(&defaultPush);
        PagePush pushPage = [navigator, push](QWidget *kitPage) {
            if (navigator)
                push(navigator, kitPage);
        };
        try {
            co_await opener()(page, brandTheme(guard), pushPage);
        } catch (...) {
            if (StartupServices *current = StartupServices::current())
                current->reportError(std::current_exception(), QString(),
                                     QStringLiteral("open_") + toString(page), /*fatal=*/false);
        }
        co_return;
    }
    AlertDialogSpec spec;
    spec.objectName = kUnavailableDialog;
    spec.icon = Glyph::cloudOff;
    spec.title = translate(QStringLiteral("online_services_unavailable"));
    spec.actions = {{.text = translate(QStringLiteral("close")),
                     .objectName = QStringLiteral("online-services-close"),
                     .kind = DialogAction::Kind::text,
                     .result = QDialog::Rejected}};
    co_await execDialog(new AlertDialog(spec, guard));
}

} // namespace quillomar
