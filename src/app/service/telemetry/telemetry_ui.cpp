/*
 * Asks for consent to usage reports, lets the user turn them off and opens the kit's pages. The
 * entry points begin with supportedService() and give up on null; after a wait they look the
 * service up again, because it may have gone meanwhile. The longest path is open(): consent
 * question, service start, then the opener with a push routine bound to the window. Dialog answers
 * travel as integer results, while the consent itself stays with the service and its store.
 */
#include "service/telemetry/telemetry_ui.h"

#include "kit/vantorelle.h"
#include "localization/localization_service.h"
#include "runtime/clock.h"
#include "service/telemetry/startup_services.h"
#include "widgets/alert_dialog.h"
#include "styles/theme_controller.h"
#include "widgets/widget_style.h"
#include "styles/theme_constants.h"
#include "widgets/shown_window.h"

#include <QApplication>
#include <QCoroFuture>
#include <QPromise>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace quillomar {

namespace {

// Both values differ from QDialog::Rejected, which is 0. They are tied to buttons rather than to
// consent: in openSettings kAnswerYes belongs to the button that turns reporting off.
constexpr int kAnswerYes = 1;
constexpr int kAnswerNo = 2;
const QColor kBrandNavy = QColor::fromRgba(theme::kNavy);

// Folds "no service" and "unsupported platform" into one null, so callers need a single test. Use
// the pointer only up to the next wait and then ask again.
StartupServices *supportedService()
{
    StartupServices *service = StartupServices::current();
    return service && service->platformSupported() ? service : nullptr;
}

bool dialogOpen()
{
    // An active modal widget settles the question at once. The loop then finds dialogs that are
    // not modal and overlay dialogs hosted inside a shown window.
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget *window : shownWindows()) {
        if (qobject_cast<QDialog *>(window) || OverlayDialog::topmostIn(window))
            return true;
    }
    return false;
}

void defaultPush(QWidget *context, QWidget *page)
{
    // Returning early leaves the page without a parent, which openWithSdk takes as the sign that
    // nobody accepted it.
    if (!context || !page)
        return;
    QWidget *window = context->window();
    // setParent hides a widget, so show() has to come later. The window's rect() starts at 0,0,
    // which fits the page once it is a child: a 1280 by 800 window gives a page of that size at
    // its origin.
    page->setParent(window);
    page->setGeometry(window->rect());
    // openWithSdk waits for the page's destroyed signal, so closing must also delete the page or
    // that wait would not end.
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
    page->raise();
}

// Builds the dialog here and only waits in the coroutine: the texts never travel as coroutine
// arguments.
QCoro::Task<int> showReportsDialog(QWidget *context, const QString &name, const QString &titleKey, const QString &bodyKey,
                                   const DialogAction &plain, const DialogAction &filled)
{
    AlertDialogContent content;
    content.objectName = name;
    content.icon = Glyph::insights;
    content.title = translate(titleKey);
    content.message = translate(bodyKey);
    content.scrollable = true;
    content.lineHeight = 1.5;
    content.actions = {plain, filled};
    return execDialog(new AlertDialog(content, context));
}

QCoro::Task<int> showUnavailable(QWidget *context)
{
    AlertDialogContent content;
    content.objectName = TelemetryUi::kUnavailableDialog;
    content.icon = Glyph::cloudOff;
    content.title = translate(QStringLiteral("online_services_unavailable"));
    DialogAction close;
    close.text = translate(QStringLiteral("close"));
    close.objectName = QStringLiteral("online-services-close");
    close.result = QDialog::Rejected;
    content.actions = {close};
    return execDialog(new AlertDialog(content, context));
}

DialogAction action(const QString &textKey, const QString &objectName, DialogAction::Kind kind, int result)
{
    DialogAction a;
    a.text = translate(textKey);
    a.objectName = objectName;
    a.kind = kind;
    a.result = result;
    return a;
}

} // namespace

QString toString(VantorelleScreen screen)
{
    return screen == VantorelleScreen::feedback ? QStringLiteral("feedback") : QStringLiteral("apps");
}

TelemetryUi::TelemetryUi(Operations routines) : routines_(std::move(routines))
{
    // Only empty routines get a default, so open() can call both without a check. The context
    // routine may stay empty; offerOnce tests for that.
    if (!routines_.push)
        routines_.push = &defaultPush;
    if (!routines_.opener)
        routines_.opener = &TelemetryUi::openWithSdk;
}

bool TelemetryUi::available()
{
    return supportedService() != nullptr;
}

QCoro::Task<> TelemetryUi::openWithSdk(VantorelleScreen page, VantorelleTheme theme, PagePush push)
{
    // The kit hands its page over and waits until it is closed: the page is shown through the
    // menu's push and counts as closed when it is destroyed. A page nobody took is closed now.
    VantorellePush kitPush = [push](QWidget *kitPage) -> QCoro::Task<> {
        // Becomes null if push destroys the page, which then counts as already closed.
        QPointer<QWidget> shown(kitPage);
        if (push)
            push(kitPage);
        if (shown && !shown->parentWidget()) {
            delete shown.data();
            co_return;
        }
        if (!shown)
            co_return;
        // The connected lambda shares ownership of the promise, so it is still there to be
        // finished when the page is destroyed.
        auto gone = std::make_shared<QPromise<void>>();
        gone->start();
        QFuture<void> closed = gone->future();
        QObject::connect(shown.data(), &QObject::destroyed, [gone] { gone->finish(); });
        co_await closed;
    };
    if (page == VantorelleScreen::apps)
        co_await Vantorelle::openApps(std::move(kitPush), std::move(theme));
    else
        co_await Vantorelle::openFeedback(std::move(kitPush), std::move(theme));
}

VantorelleTheme TelemetryUi::brandTheme(QWidget *)
{
    const WidgetColors &c = WidgetStyle::colors();
    VantorelleTheme theme;
    // Only the accent depends on dark mode; the brand colour is the navy in both.
    theme.accentColor = currentTheme().isDark() ? c.primary : kBrandNavy;
    theme.brandColor = kBrandNavy;
    theme.secondaryColor = c.secondary;
    theme.cornerRadius = 12;
    return theme;
}

QCoro::Task<> TelemetryUi::offerOnce(bool isDemo) const
{
    // The routine is copied before the first wait: the coroutine never reads this object
    // again, so it may go while the offer waits.
    const NavigatorContext navigatorContext = routines_.context;
    // Evaluated before and after the delay, since an answer may be stored or the service may go
    // during those two seconds.
    const auto eligible = [] {
        StartupServices *service = supportedService();
        return service && !service->consentStore().consent() && !service->consentStore().asked();
    };
    if (isDemo || !eligible())
        co_return;
    co_await Clock::current().delay(2000);
    // The routine is called only after the delay, so it yields the widget present at that moment.
    QPointer<QWidget> context = navigatorContext ? navigatorContext() : nullptr;
    // An open dialog drops this offer without storing an answer, so a later call can still ask.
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
        action(QStringLiteral("usage_reports_not_now"), QStringLiteral("usage-reports-decline"), DialogAction::Kind::text,
               kAnswerNo),
        action(QStringLiteral("usage_reports_enable"), QStringLiteral("usage-reports-accept"), DialogAction::Kind::filled,
               kAnswerYes));
    // The service may have gone while the dialog was open.
    StartupServices *service = supportedService();
    if (!service)
        co_return false;
    if (answer == kAnswerYes) {
        const bool enabled = co_await service->enableAfterConsent();
        // Enabling includes a start and may take a while, so the service is looked up afresh
        // before the event is recorded.
        if (enabled && StartupServices::current())
            StartupServices::current()->event(QStringLiteral("usage_reports_enabled"));
        co_return enabled;
    }
    // An existing answer is left alone: after reporting was turned off, false is already stored
    // and declining again writes nothing.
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
        action(QStringLiteral("usage_reports_turn_off"), QStringLiteral("usage-reports-turn-off"), DialogAction::Kind::text,
               kAnswerYes),
        action(QStringLiteral("close"), QStringLiteral("usage-reports-close"), DialogAction::Kind::filled, kAnswerNo));
    // Saving the withdrawal keeps an answer in the store, so offerOnce will not ask again and the
    // next start reads false.
    if (answer == kAnswerYes) {
        if (StartupServices *still = supportedService())
            co_await still->withdrawConsent(/*save=*/true);
    }
}

QCoro::Task<> TelemetryUi::open(QWidget *context, VantorelleScreen page) const
{
    // Copied before the first wait, as in offerOnce.
    const NavigatorPush push = routines_.push;
    const Opener opener = routines_.opener;
    // The calling widget may be destroyed while a dialog is open or the service starts; the guard
    // then reads null.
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
        // Covers consent given earlier without a ready service, for instance when the state is
        // unavailable because no receiver started.
        if (service->state() != TelemetryState::ready)
            co_await service->start();
        if (!guard)
            co_return;
    }
    service = supportedService();
    if (!service)
        co_return;
    // Ready needs just one receiver, so the kit is tested separately: if only the cloud services
    // started, the state is ready but the unavailable dialog appears.
    if (service->kitReady()) {
        QPointer<QWidget> navigator = guard ? guard->window() : nullptr;
        service->event(page == VantorelleScreen::apps ? QStringLiteral("more_apps_opened")
                                                      : QStringLiteral("feedback_opened"));
        // Bound to the window rather than the calling widget. If the window has gone, nothing is
        // pushed and the page stays without a parent, so openWithSdk deletes it.
        PagePush pushPage = [navigator, push](QWidget *kitPage) {
            if (navigator)
                push(navigator, kitPage);
        };
        // A failing opener is reported as non-fatal under "open_apps" or "open_feedback" and does
        // not reach the caller.
        try {
            co_await opener(page, brandTheme(guard), pushPage);
        } catch (...) {
            if (StartupServices *current = StartupServices::current())
                current->reportError(std::current_exception(), QString(),
                                     QStringLiteral("open_") + toString(page), /*fatal=*/false);
        }
        co_return;
    }
    co_await showUnavailable(guard);
}

} // namespace quillomar
