/*
 * Builds the create-account and demonstration buttons and runs what they start. The two buttons
 * share one box layout, whose direction follows the width of the widget. The flag demoStarting_
 * ties the rest together: while it is set, both buttons are disabled, the spinner shows and the
 * demo button has no icon, and the theme and direction handlers respect it. A demonstration start
 * runs as a detached task that may outlive the widget, so it returns to the widget through a
 * guarded pointer.
 */
#include "features/pos_entry/presentation/account_entry_actions.h"

#include "features/demo/demo.h"

#include "features/auth/auth_widgets.h"
#include "features/sign_up/sign_up.h"
#include "localization/localization_service.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quillomar {

namespace {

constexpr int kEntryActionHeight = 48;

// A play triangle, pointing the way the text reads.
QIcon entryPlayIcon(const QWidget *widget)
{
    // The last argument is true in a right-to-left layout, so the icon has to be built again
    // whenever the direction changes.
    return glyphIcon(Glyph::play, &ColorScheme::primary, {}, widget->layoutDirection() == Qt::RightToLeft);
}

QFrame *entryDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

AccountEntryActions::AccountEntryActions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("account_entry_actions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(12);

    auto *rule = new QHBoxLayout;
    rule->setSpacing(12);
    newHere_ = new QLabel(this);
    newHere_->setAlignment(Qt::AlignCenter);
    // Both dividers have stretch 1 and the label has none, so they share the spare width equally
    // and the label stays in the middle.
    rule->addWidget(entryDivider(this), 1);
    rule->addWidget(newHere_);
    rule->addWidget(entryDivider(this), 1);
    layout->addLayout(rule);

    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(12);
    create_ = new CentredIconButton(this);
    create_->setObjectName(QStringLiteral("entry_create_account"));
    demo_ = new CentredIconButton(this);
    demo_->setObjectName(QStringLiteral("entry_try_demo"));
    demo_->setFlat(true);
    for (QPushButton *button : {create_, demo_}) {
        button->setMinimumHeight(kEntryActionHeight);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(20, 20));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Equal stretch gives both buttons the same share of the row, whatever the length of their
        // translated texts.
        buttons_->addWidget(button, 1);
    }
    // The spinner lives in a layout on the button itself, and the stretch after it keeps it at the
    // leading edge, clear of the centred text.
    auto *demoLayout = new QHBoxLayout(demo_);
    demoLayout->setContentsMargins(16, 0, 16, 0);
    spinner_ = new BusySpinner(18, demo_);
    spinner_->setObjectName(QStringLiteral("entry_try_demo_spinner"));
    spinner_->hide();
    demoLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    demoLayout->addStretch(1);
    layout->addLayout(buttons_);

    connect(create_, &QPushButton::clicked, this, [this] { createAccount(); });
    connect(demo_, &QPushButton::clicked, this, [this] { tryDemo(); });

    followTheme(this, [this] {
        const auto &c = WidgetStyle::colors();
        WidgetStyle::setTextColour(newHere_, c.onSurfaceVariant);
        // The style height leaves out the border: 46 plus 1 above and 1 below gives the 48 of
        // kEntryActionHeight. The demo button has no border, so its style asks for 48 directly.
        create_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; color: %2;"
                                              " padding: 0 16px; background: transparent; min-height: 46px; }"
                                              " QPushButton:disabled { color: %3; border-color: %3; }")
                                   .arg(WidgetStyle::css(c.outline), WidgetStyle::css(c.primary),
                                        WidgetStyle::css(c.outlineVariant)));
        demo_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; color: %1; padding: 0 16px;"
                                            " background: transparent; min-height: 48px; }"
                                            " QPushButton:hover { background: %3; }"
                                            " QPushButton:disabled { color: %2; }")
                                 .arg(WidgetStyle::css(c.primary), WidgetStyle::css(c.outlineVariant),
                                      WidgetStyle::css(WidgetStyle::withOpacity(c.primary, theme::state::kHoverOpacity))));
        create_->setIcon(glyphIcon(Glyph::add, GlyphColour(&ColorScheme::primary)));
        // A theme change during a start must not bring the play icon back beside the spinner.
        demo_->setIcon(demoStarting_ ? QIcon() : entryPlayIcon(this));
    });
    retranslate();
}

void AccountEntryActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool side = width() >= kSideBySideWidth;
    // A layout is touched only when the side changes or the direction disagrees with it. At a
    // width of 419 the buttons stack, at 420 they stand side by side.
    if (side != sideBySide_ || buttons_->direction() != (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) {
        sideBySide_ = side;
        buttons_->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

void AccountEntryActions::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // During a start the icon is left empty; setDemoStarting(false) later builds it for the
    // direction that then applies.
    if (event->type() == QEvent::LayoutDirectionChange && !demoStarting_)
        demo_->setIcon(entryPlayIcon(this));
    QWidget::changeEvent(event);
}

void AccountEntryActions::retranslate()
{
    newHere_->setText(translate(QStringLiteral("new_to_quillomar")));
    create_->setText(translate(QStringLiteral("create_account")));
    demo_->setText(translate(QStringLiteral("try_demo")));
}

void AccountEntryActions::createAccount()
{
    if (demoStarting_)
        return;
    // Without registered routes, or with routes that name no sign-up, the press does nothing.
    if (auto routes = ServiceRegistry::instance().tryFind<AccountRoutes>(); routes && routes->openSignUp)
        routes->openSignUp();
}

// The one place that changes demoStarting_, which keeps the flag, both buttons, the spinner and
// the icon in step.
void AccountEntryActions::setDemoStarting(bool starting)
{
    demoStarting_ = starting;
    create_->setEnabled(!starting);
    demo_->setEnabled(!starting);
    spinner_->setVisible(starting);
    demo_->setIcon(starting ? QIcon() : entryPlayIcon(this));
}

void AccountEntryActions::demoUnavailable()
{
    AlertController::show(translate(QStringLiteral("demo_unavailable")), TypeAlert::warning);
}

void AccountEntryActions::tryDemo()
{
    if (demoStarting_)
        return;
    // The demonstration starts through the registered routes when they name a start, else
    // through the registered demo mode itself.
    std::function<QCoro::Task<>()> start;
    // Routes that exist but carry an empty startDemo also fall through to the registered demo
    // mode. If neither is found, start stays empty and the user gets the warning.
    if (const auto routes = ServiceRegistry::instance().tryFind<AccountRoutes>(); routes && routes->startDemo)
        start = routes->startDemo;
    else if (const auto demo = ServiceRegistry::instance().tryFind<DemoEntry>())
        start = [demo]() { return demo->start(); };
    if (!start) {
        demoUnavailable();
        return;
    }
    // Set before the task begins, so a second press is turned away by the check at the top while
    // the first start is still running.
    setDemoStarting(true);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the temporary lambda at the
    // first suspension.
    startDetached([](QPointer<AccountEntryActions> self, std::function<QCoro::Task<>()> begin) -> QCoro::Task<> {
        bool failed = false;
        // Covers both a throw from begin() itself and a failure while awaiting it, so either one
        // ends in the same warning.
        try {
            auto starting = begin();
            co_await std::move(starting);
        } catch (...) {
            failed = true;
        }
        // The screen may have been closed during the wait; the guarded pointer is then null and no
        // member may be touched.
        if (!self)
            co_return;
        if (failed)
            self->demoUnavailable();
        self->setDemoStarting(false);
    }(QPointer<AccountEntryActions>(this), std::move(start)));
}

} // namespace quillomar
