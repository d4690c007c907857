/*
 * Shows a band while the demo controller reports a running demo and turns its buttons into
 * detached coroutines. The constructor builds the widgets once; after that redraw() follows the
 * controller's session and exiting observables, and relayout() follows the width. Becoming visible
 * leads through showEvent() to a deferred onShown(), which notifies the controller and may open
 * the tour. The coroutines hold the banner only through QPointer, since it can be destroyed while
 * they wait, and those that need the controller keep it alive with their own shared_ptr.
 */
#include "features/demo/presentation/demo_banner.h"

#include "features/demo/domain/demo_controller.h"
#include "features/demo/presentation/demo_welcome_tour.h"
#include "features/demo/presentation/exit_demo_dialog.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "utils/error_text.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillomar {

DemoBanner::DemoBanner(std::shared_ptr<DemoController> controller, QWidget *parent)
    : QWidget(parent), controller_(std::move(controller))
{
    // tryFind() may find nothing. The constructor then returns early and every child pointer stays
    // null, which is why redraw() tests controller_ and relayout() tests grid_ first.
    if (!controller_)
        controller_ = ServiceRegistry::instance().tryFind<DemoController>();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A child widget hidden explicitly stays hidden when its parent is shown, so the band cannot
    // appear before redraw() asks for it.
    setVisible(false);
    if (!controller_)
        return;

    const auto &colors = WidgetStyle::colors();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("demo-banner"));
    content_->setAttribute(Qt::WA_StyledBackground);
    content_->setAccessibleName(translate(QStringLiteral("demo_banner_message")));
    // The selector names the object, so the background does not spread to the buttons and the
    // label inside.
    content_->setStyleSheet(QStringLiteral("#demo-banner { background-color: %1; }").arg(WidgetStyle::css(colors.tertiaryContainer)));
    outer->addWidget(content_);
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(12, 6, 12, 6);
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(4);

    tour_ = new QPushButton(glyphIcon(Glyph::insights, &ColorScheme::onTertiaryContainer), QString(), content_);
    tour_->setObjectName(QStringLiteral("demo-tour-button"));
    tour_->setToolTip(translate(QStringLiteral("demo_tour_replay")));
    tour_->setProperty("variant", QStringLiteral("text"));
    tour_->setMinimumSize(44, 44);
    connect(tour_, &QPushButton::clicked, this, &DemoBanner::showTour);

    message_ = new QLabel(translate(QStringLiteral("demo_banner_message")), content_);
    message_->setObjectName(QStringLiteral("demo-banner-message"));
    message_->setWordWrap(true);
    message_->setFont(WidgetStyle::font(widget_metrics::kLabel, 600));
    WidgetStyle::setTextColour(message_, colors.onTertiaryContainer);
    message_->setMinimumHeight(44);

    actions_ = new QWidget(content_);
    auto *actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    actionRow->addStretch(1);
    spinner_ = new ProgressSpinner(18, &ColorScheme::onTertiaryContainer, actions_);
    spinner_->setVisible(false);
    exit_ = new QPushButton(glyphIcon(Glyph::logout, &ColorScheme::onTertiaryContainer),
                            translate(QStringLiteral("demo_exit")), actions_);
    exit_->setObjectName(QStringLiteral("demo-exit-button"));
    exit_->setProperty("variant", QStringLiteral("text"));
    exit_->setMinimumHeight(44);
    connect(exit_, &QPushButton::clicked, this, &DemoBanner::exitDemo);
    createAccount_ = new QPushButton(glyphIcon(Glyph::add, &ColorScheme::onTertiary),
                                     translate(QStringLiteral("demo_create_account")), actions_);
    createAccount_->setObjectName(QStringLiteral("demo-create-account-button"));
    createAccount_->setMinimumHeight(44);
    // The radius of 22 is half the minimum height of 44, which gives fully round ends at that
    // height.
    createAccount_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 22px; padding: 0 16px; }"
                       "QPushButton:disabled { background-color: %3; }")
            .arg(WidgetStyle::css(colors.tertiary), WidgetStyle::css(colors.onTertiary),
                 WidgetStyle::css(WidgetStyle::withOpacity(colors.onSurface, 0.12))));
    connect(createAccount_, &QPushButton::clicked, this, &DemoBanner::createAccount);
    actionRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    actionRow->addWidget(exit_);
    actionRow->addWidget(createAccount_);
    // The grid is still empty here, so this first call places the cells whatever oneRow_ says.
    relayout();

    // Subscribed only after the buttons and the spinner exist, because redraw() uses them without
    // a null test.
    sessionWatch_ = controller_->session.subscribe([this](const auto &) { redraw(); });
    exitingWatch_ = controller_->exiting.subscribe([this](bool) { redraw(); });
    // Takes over the present state without waiting for a change.
    redraw();
}

DemoBanner::~DemoBanner() = default;

// Reads the whole state from the controller again, so both subscriptions can share it and ignore
// the value they are handed.
void DemoBanner::redraw()
{
    const bool running = controller_ && controller_->isActive();
    setVisible(running);
    if (!running) {
        // The end of a demo clears the mark, so a later demo in the same widget runs onShown()
        // again.
        shownOnce_ = false;
        return;
    }
    const bool exiting = controller_->exiting();
    // Both ways out are locked while an exit is under way; the tour button stays usable.
    exit_->setEnabled(!exiting);
    createAccount_->setEnabled(!exiting);
    spinner_->setVisible(exiting);
}

void DemoBanner::relayout()
{
    if (!grid_)
        return;
    // A width of 720 gives one row and 719 gives two. Width 0 counts as one row.
    const bool oneRow = width() >= kOneRowWidth || width() == 0;
    // oneRow_ starts as true, so without the count test a first layout in one row would be skipped
    // and the grid would stay empty.
    if (oneRow == oneRow_ && grid_->count() > 0)
        return;
    oneRow_ = oneRow;
    // Removing a widget frees its cell but keeps the widget and its parent. On the first call
    // there is nothing to remove.
    grid_->removeWidget(tour_);
    grid_->removeWidget(message_);
    grid_->removeWidget(actions_);
    grid_->addWidget(tour_, 0, 0, Qt::AlignVCenter);
    grid_->addWidget(message_, 0, 1);
    if (oneRow)
        grid_->addWidget(actions_, 0, 2);
    else
        grid_->addWidget(actions_, 1, 0, 1, 2);
    // The message column takes all spare width in both arrangements.
    grid_->setColumnStretch(1, 1);
}

void DemoBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Qt sends a show event each time the widget or a parent becomes visible again; shownOnce_ lets
// only the first one of a demo through.
void DemoBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
    if (shownOnce_)
        return;
    // Set before the timer fires, so a second show event cannot queue another call. With this as
    // the timer's context, the call is dropped if the banner is destroyed first.
    shownOnce_ = true;
    // After the first frame with the content drawn.
    QTimer::singleShot(0, this, &DemoBanner::onShown);
}

void DemoBanner::onShown()
{
    // Tested again because the demo may have ended, or the banner been hidden, between the show
    // event and this turn of the event loop.
    if (!isVisible() || !controller_ || !controller_->isActive())
        return;
    startDetached(controller_->onDemoHomeShown());
    if (!controller_->shouldShowTour())
        return;
    // The lambda captures nothing and takes its state as parameters: these are copied into the
    // coroutine frame, while captures would die with the temporary lambda at its first suspension.
    startDetached([](QPointer<DemoBanner> self, std::shared_ptr<DemoController> controller) -> QCoro::Task<> {
        // Marked before the tour opens, so a tour that is cut short has still been marked as seen.
        co_await controller->markTourSeen();
        if (self && self->isVisible())
            self->showTour();
    }(QPointer<DemoBanner>(this), controller_));
}

void DemoBanner::showTour()
{
    if (tourOpen_)
        return;
    // Set before the coroutine starts, so a second click or onShown() cannot open another tour on
    // top.
    tourOpen_ = true;
    startDetached([](QPointer<DemoBanner> self) -> QCoro::Task<> {
        // Stays empty when the tour throws or is dismissed; the comparison with createAccount
        // below is then false.
        std::optional<DemoTourResult> result;
        try {
            result = co_await DemoWelcomeTour::show(self);
        } catch (...) {
            // The tour is an introduction only: the banner stays and can open it again.
            warnCurrentError(u"Demo: the welcome tour failed");
        }
        if (!self)
            co_return;
        // Also reached after a failure, as the exception was caught above; otherwise the tour
        // button would stay dead.
        self->tourOpen_ = false;
        if (result == DemoTourResult::createAccount && self->isVisible())
            self->createAccount();
    }(QPointer<DemoBanner>(this)));
}

// A refusal in the dialog ends the coroutine with nothing changed. After a confirmation only the
// controller is used, so the exit goes on even if the banner is gone by then.
void DemoBanner::exitDemo()
{
    startDetached([](QPointer<DemoBanner> self, std::shared_ptr<DemoController> controller) -> QCoro::Task<> {
        if (!co_await confirmExitDemo(self, false))
            co_return;
        co_await controller->exitDemo(DemoExitReason::userExit);
    }(QPointer<DemoBanner>(this), controller_));
}

// Follows the same path as exitDemo() with the sign-up form of the dialog. The tour's
// create-account result arrives here too, so that way also asks for confirmation.
void DemoBanner::createAccount()
{
    startDetached([](QPointer<DemoBanner> self, std::shared_ptr<DemoController> controller) -> QCoro::Task<> {
        if (!co_await confirmExitDemo(self, true))
            co_return;
        co_await controller->createAccount();
    }(QPointer<DemoBanner>(this), controller_));
}

} // namespace quillomar
