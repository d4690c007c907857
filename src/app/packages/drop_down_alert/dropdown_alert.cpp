/*
 * Slides a coloured message banner in from the top or bottom edge of its host, keeps it there for
 * a while and slides it out again. A state object receives messages through the alert controller,
 * drives one animation with two timers and signals changes of content, progress and phase. The
 * widget turns those signals into labels, geometry and visibility, and hands taps, swipes and
 * close clicks back to the state. Messages are not queued: a new one cancels the pending timers
 * and takes the place of whatever was shown or waiting.
 */
#include "packages/drop_down_alert/dropdown_alert.h"

#include "packages/drop_down_alert/alert_controller.h"
#include "runtime/clock.h"
#include "styles/theme_constants.h"
#include "widgets/animation_settings.h"
#include "widgets/glyph_icons.h"
#include "widgets/clock_animation.h"
#include "widgets/widget_style.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace quillomar {

namespace {

// Serves both as the close button's object name and as its selector in the style sheet, so the two
// stay in step.
const QString kCloseKey = QStringLiteral("dropdown-alert-dismiss");

QColor backgroundFor(TypeAlert type)
{
    switch (type) {
    case TypeAlert::success:
        return QColor::fromRgba(theme::alert::kSuccess);
    case TypeAlert::warning:
        return QColor::fromRgba(theme::alert::kWarning);
    case TypeAlert::error:
        return QColor::fromRgba(theme::alert::kError);
    }
    // Reached just for a value outside the three enumerators; it is then drawn as a success, and
    // iconFor() falls back the same way.
    return QColor::fromRgba(theme::alert::kSuccess);
}

Glyph iconFor(TypeAlert type)
{
    switch (type) {
    case TypeAlert::success:
        return Glyph::check;
    case TypeAlert::warning:
        return Glyph::warning;
    case TypeAlert::error:
        return Glyph::error;
    }
    return Glyph::check;
}

// The space the window's system chrome covers at the top and the sides. A desktop window has
// none; kept as one place to change for platforms with notches or system bars.
QMargins safeAreaInsets(const QWidget *)
{
    return {};
}

// The banner is an alert to assistive technology, and its name is its current text.
class DropdownAlertAccessible final : public QAccessibleWidget {
public:
    explicit DropdownAlertAccessible(QWidget *banner) : QAccessibleWidget(banner, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const DropdownAlert *>(widget())->announcementText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *accessibleFactory(const QString &key, QObject *object)
{
    // Qt passes the class name as the key. The match on it is what makes the cast to DropdownAlert
    // in text() valid; a null answer lets Qt go on looking elsewhere.
    if (key == QLatin1String("quillomar::DropdownAlert") && object && object->isWidgetType())
        return new DropdownAlertAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // The static initializer runs on the first call, so further banners do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)installed;
}

// Stops a timer and lets go of it. It may be the timer whose timeout is running right now, so
// it is deleted on the next turn of the event loop, not here.
void discard(std::unique_ptr<ClockTimer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    // release() empties the caller's pointer at once, so a new timer can be stored there while the
    // old one still waits for its deletion.
    timer.release()->deleteLater();
}

// Blank parts are left out, so an empty title with " Saved " gives "Saved", while "Sale" with
// "Saved" gives "Sale Saved".
QString joinedText(const QString &title, const QString &message)
{
    QStringList parts;
    for (const QString &part : {title.trimmed(), message.trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// State

qint64 DropdownAlertWidget::slideTime()
{
    // Zero also shortens the relay wait in show(), which uses the same time.
    return AnimationSettings::disabled() ? 0 : kSlideMs;
}

qint64 DropdownAlertWidget::displayTime(TypeAlert type)
{
    return type == TypeAlert::error ? kErrorDisplayMs : kDisplayMs;
}

DropdownAlertWidget::DropdownAlertWidget(DropdownAlert &view)
    : view_(view), animation_(std::make_unique<ClockAnimation>())
{
    connect(animation_.get(), &ClockAnimation::valueChanged, this, &DropdownAlertWidget::progressChanged);
    connect(animation_.get(), &ClockAnimation::statusChanged, this, &DropdownAlertWidget::phaseChanged);
    const std::shared_ptr<AlertController> controller = AlertController::registered();
    // The callback holds a bare `this`; it stays valid because unmount(), which the destructor
    // also runs, detaches it from the controller.
    controller->attach(this, [this](const QString &title, const QString &message, TypeAlert type) {
        show(title, message, type);
    });
    controller_ = controller;
}

DropdownAlertWidget::~DropdownAlertWidget()
{
    unmount();
}

// Safe to repeat: the view's destructor calls it first and the state's own destructor then returns
// early. The flag is cleared before the rest, so show(), present() and hide() do nothing from here
// on.
void DropdownAlertWidget::unmount()
{
    if (!mounted_)
        return;
    mounted_ = false;
    cancelTimers();
    if (animation_)
        animation_->disconnect(this);
    animation_.reset();
    if (const std::shared_ptr<AlertController> controller = controller_.lock())
        controller->detach(this);
}

void DropdownAlertWidget::show(const QString &title, const QString &message, TypeAlert type)
{
    if (!mounted_ || message.trimmed().isEmpty())
        return;
    // Read anew for each message, so a change of the animation setting counts from the next one.
    const qint64 slide = slideTime();
    animation_->setDuration(slide);
    cancelTimers();
    if (animation_->status() == ClockAnimation::Status::dismissed) {
        present(title, message, type);
        return;
    }
    // Slide the current banner out first; the new one follows once it is gone.
    animation_->reverse();
    discard(relayTimer_);
    // The relay waits one full slide, the time given to the old banner to leave. The texts are
    // captured by value because the caller's are gone by then. If C arrives while B still waits
    // here, cancelTimers() drops B and it is never shown.
    relayTimer_ = Clock::current().createTimer();
    relayTimer_->onTimeout([this, title, message, type] { present(title, message, type); });
    relayTimer_->start(slide);
}

void DropdownAlertWidget::present(const QString &title, const QString &message, TypeAlert type)
{
    if (!mounted_)
        return;
    title_ = title;
    message_ = message;
    type_ = type;
    // Told before the animation starts, so the view already has the new text and height when the
    // first progress arrives.
    Q_EMIT contentChanged();
    animation_->forward();
    announce();
    discard(displayTimer_);
    displayTimer_ = Clock::current().createTimer();
    displayTimer_->onTimeout([this] {
        if (mounted_)
            animation_->reverse();
    });
    // The time runs from the start of the slide-in, not from its end. With a slide of 300 ms and a
    // display time of 3000 ms the banner would rest fully open for about 2700 ms.
    displayTimer_->start(displayTime(type));
}

void DropdownAlertWidget::hide()
{
    if (!mounted_)
        return;
    // This drops a message waiting in the relay timer too, so closing during a hand-over leaves no
    // banner behind.
    cancelTimers();
    animation_->setDuration(slideTime());
    animation_->reverse();
}

void DropdownAlertWidget::onPress()
{
    // An error does not go away by a tap or a swipe; it stays until its time is up, the close
    // button is used or another message comes.
    if (type_ == TypeAlert::error)
        return;
    discard(displayTimer_);
    hide();
}

void DropdownAlertWidget::onSwipeAlert()
{
    if (type_ == TypeAlert::error)
        return;
    hide();
}

// Has no check of the type, unlike the tap and the swipe, because this is how the user closes an
// error early.
void DropdownAlertWidget::onCloseAlert()
{
    hide();
}

DropdownAlertWidget::Phase DropdownAlertWidget::phase() const
{
    // After unmount() there is no animation left, and the banner counts as hidden.
    if (!animation_)
        return Phase::hidden;
    switch (animation_->status()) {
    case ClockAnimation::Status::dismissed:
        return Phase::hidden;
    case ClockAnimation::Status::forward:
        return Phase::slidingIn;
    case ClockAnimation::Status::completed:
        return Phase::shown;
    case ClockAnimation::Status::reverse:
        return Phase::slidingOut;
    }
    return Phase::hidden;
}

bool DropdownAlertWidget::isDisplayTimerRunning() const
{
    // The timer object stays in place after it has fired, so a set pointer alone does not mean
    // that it is running.
    return displayTimer_ && displayTimer_->isActive();
}

bool DropdownAlertWidget::isRelayTimerRunning() const
{
    return relayTimer_ && relayTimer_->isActive();
}

double DropdownAlertWidget::progress() const
{
    return animation_ ? animation_->value() : 0.0;
}

void DropdownAlertWidget::cancelTimers()
{
    // A stopped timer never fires, not even late.
    discard(relayTimer_);
    discard(displayTimer_);
}

void DropdownAlertWidget::announce()
{
    const QWidget *window = view_.window();
    // Without a native window the message is not announced, though the banner still runs its
    // course.
    if (!window || !window->windowHandle())
        return;
    AlertAnnouncement announcement;
    announcement.text = joinedText(title_, message_);
    if (announcement.text.isEmpty())
        return;
    announcement.direction = view_.layoutDirection();
    announcement.politeness = type_ == TypeAlert::error ? AlertAnnouncement::Politeness::assertive
                                                        : AlertAnnouncement::Politeness::polite;
    // An announcer that has been set replaces the accessibility event; it does not add to it.
    if (announcer_) {
        announcer_(&view_, announcement);
        return;
    }
    // The event can live on the stack because updateAccessibility() uses it during the call and
    // does not take ownership.
    AlertAnnouncementEvent event(&view_, std::move(announcement));
    QAccessible::updateAccessibility(&event);
}

// The base class is initialized before the member, so the politeness is read before the
// announcement is moved from.
AlertAnnouncementEvent::AlertAnnouncementEvent(QObject *banner, AlertAnnouncement announcement)
    : QAccessibleEvent(banner, announcement.politeness == AlertAnnouncement::Politeness::assertive
                                   ? QAccessible::Alert
                                   : QAccessible::NameChanged),
      announcement_(std::move(announcement))
{
}

// ---------------------------------------------------------------------------------------------
// View

DropdownAlert::DropdownAlert(QWidget *host, AlertPosition position)
    : QWidget(host), host_(host), position_(position)
{
    using namespace theme::alert;
    installAccessibleFactory();
    setObjectName(QStringLiteral("dropdown-alert"));
    // Promises Qt that every pixel is painted, so it skips erasing the background; paintEvent()
    // must go on filling the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // In the style sheet below, successive arg() calls fill the lowest numbers still open, so
    // their order matters. The focus padding is 2 px smaller to make up for the 2 px border: a 24
    // px icon in a 40 px button would get 8 px of padding, and 6 px with focus, and so does not
    // move.
    const QColor white = QColor::fromRgba(kForeground);
    // Local rules win over the application's: white text and a light close button on the
    // coloured surface.
    setStyleSheet(QStringLiteral(
                      "QLabel { color: %1; background: transparent; }"
                      "QToolButton#%2 { background-color: transparent; border: none; border-radius: %3px; "
                      "padding: %4px; }"
                      "QToolButton#%2:hover { background-color: %6; }"
                      "QToolButton#%2:pressed { background-color: %7; }"
                      "QToolButton#%2:focus { border: 2px solid %1; padding: %5px; }")
                      .arg(white.name(), kCloseKey)
                      .arg(kCloseButtonSize / 2)
                      .arg((kCloseButtonSize - kCloseIconSize) / 2)
                      .arg((kCloseButtonSize - kCloseIconSize) / 2 - 2)
                      .arg(WidgetStyle::css(QColor::fromRgba(kCloseHover)), WidgetStyle::css(QColor::fromRgba(kClosePressed))));

    row_ = new QHBoxLayout(this);
    row_->setSpacing(0);
    // The layout must not impose a minimum size on the banner, whose size and place are set by
    // refreshGeometry().
    row_->setSizeConstraint(QLayout::SetNoConstraint);

    icon_ = new GlyphView(Glyph::check, white, kIconSize, this);
    row_->addWidget(icon_, 0, Qt::AlignVCenter);
    row_->addSpacing(kIconGap);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("dropdown-alert-title"));
    QFont titleFont;
    titleFont.setPixelSize(kTitleSize);
    titleFont.setWeight(QFont::Bold);
    titleLabel_->setFont(titleFont);
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName(QStringLiteral("dropdown-alert-message"));
    for (QLabel *label : {titleLabel_, messageLabel_}) {
        label->setWordWrap(true);
        // Message text is shown literally, so characters such as "<" are not taken for markup.
        label->setTextFormat(Qt::PlainText);
        // Presses on the text fall through to the banner, which handles taps and swipes for its
        // whole surface.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    gap_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addWidget(titleLabel_);
    column->addItem(gap_);
    column->addWidget(messageLabel_);
    row_->addLayout(column, 1);

    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(kCloseKey);
    closeButton_->setIcon(glyphIcon(Glyph::close, white));
    closeButton_->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    closeButton_->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    closeButton_->setCursor(Qt::PointingHandCursor);
    row_->addWidget(closeButton_, 0, Qt::AlignVCenter);

    // Created after the child widgets, because the slots connected below use them. Until this
    // point state_ is null, which changeEvent() has to allow for.
    state_ = std::make_unique<DropdownAlertWidget>(*this);
    connect(state_.get(), &DropdownAlertWidget::contentChanged, this, &DropdownAlert::refreshContent);
    connect(state_.get(), &DropdownAlertWidget::progressChanged, this, &DropdownAlert::refreshGeometry);
    connect(state_.get(), &DropdownAlertWidget::phaseChanged, this, &DropdownAlert::refreshVisibility);
    connect(closeButton_, &QToolButton::clicked, state_.get(), &DropdownAlertWidget::onCloseAlert);

    retranslate();
    refreshContent();
    if (host_)
        host_->installEventFilter(this);
    // An explicit hide keeps Qt from showing the banner along with its host; refreshVisibility()
    // shows it when a slide begins.
    QWidget::hide();
}

DropdownAlert::~DropdownAlert()
{
    if (host_)
        host_->removeEventFilter(this);
    // Detaches from the controller and stops the timers before the widget's members go, so no
    // message can reach a half-destroyed view.
    state_->unmount();
    state_->disconnect(this);
}

void DropdownAlert::setTranslator(std::function<QString(const QString &)> translate)
{
    translate_ = std::move(translate);
    retranslate();
}

QString DropdownAlert::announcementText() const
{
    return joinedText(state_->title(), state_->message());
}

void DropdownAlert::retranslate()
{
    const QString key = QStringLiteral("dismiss");
    // Without a translator the key itself is the text. The button has just an icon, so the same
    // text also becomes its accessible name.
    closeButton_->setToolTip(translate_ ? translate_(key) : key);
    closeButton_->setAccessibleName(closeButton_->toolTip());
}

void DropdownAlert::refreshContent()
{
    const TypeAlert type = state_->type();
    const QString title = state_->title().trimmed();
    const QString message = state_->message().trimmed();
    icon_->setGlyph(iconFor(type));
    titleLabel_->setText(title);
    // A hidden label takes no room in the layout. Alerts sent through AlertController::show() have
    // an empty title and so appear as the message alone.
    titleLabel_->setVisible(!title.isEmpty());
    messageLabel_->setText(message);
    messageLabel_->setVisible(!message.isEmpty());
    // The gap has a height just when there are two texts to keep apart.
    gap_->changeSize(0, !title.isEmpty() && !message.isEmpty() ? theme::alert::kTitleMessageGap : 0,
                     QSizePolicy::Minimum, QSizePolicy::Fixed);
    closeButton_->setVisible(type == TypeAlert::error);
    setCursor(type == TypeAlert::error ? Qt::ArrowCursor : Qt::PointingHandCursor);
    refreshMargins();
    update();
}

void DropdownAlert::refreshMargins()
{
    using namespace theme::alert;
    const QMargins safe = safeAreaInsets(this);
    const int leading = kPaddingLeading;
    const int trailing = state_->type() == TypeAlert::error ? kPaddingTrailingWithClose : kPaddingTrailing;
    // The box layout mirrors its items for right-to-left text but keeps its margins where they
    // are set, so the leading and trailing insets are placed by hand.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // With a leading padding of 16 and a trailing one of 8, left-to-right text gets 16 on the left
    // and 8 on the right, and right-to-left text the reverse.
    row_->setContentsMargins(safe.left() + (rtl ? trailing : leading), safe.top() + kInsetTop,
                             safe.right() + (rtl ? leading : trailing), kInsetBottom);
    row_->invalidate();
    refreshGeometry();
}

void DropdownAlert::refreshGeometry()
{
    if (!host_)
        return;
    const int width = host_->width();
    // The labels wrap, so the height follows from the host's width and has to be worked out again
    // when that changes.
    const int height = row_->hasHeightForWidth() ? row_->totalHeightForWidth(width) : row_->totalSizeHint().height();
    const double progress = state_->progress();
    // Progress is the share of the height in view. At 0.25 a banner 60 px high shows 15 px: at the
    // top y is -45, at the bottom of an 800 px host y is 785. At 0 it lies just outside the edge.
    const int shownPart = static_cast<int>(std::lround(progress * height));
    const int y = position_ == AlertPosition::top ? shownPart - height : host_->height() - shownPart;
    setGeometry(0, y, width, height);
}

void DropdownAlert::refreshVisibility()
{
    const bool visible = state_->phase() != DropdownAlertWidget::Phase::hidden;
    if (!visible) {
        // A banner that vanishes during a press may not see the release, so the press is forgotten
        // here and the next message does not start out pressed.
        pressed_ = false;
        dragging_ = false;
    }
    // Placed before it is shown, so it does not flash up at an old position.
    refreshGeometry();
    setVisible(visible);
}

bool DropdownAlert::eventFilter(QObject *watched, QEvent *event)
{
    // The banner is not in the host's layout, so it has to follow the host's size itself. The
    // event still goes on to the host.
    if (watched == host_ && event->type() == QEvent::Resize)
        refreshGeometry();
    return QWidget::eventFilter(watched, event);
}

void DropdownAlert::changeEvent(QEvent *event)
{
    // Setting the style sheet in the constructor can already deliver change events here.
    if (!state_) // still being built
        return QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        refreshMargins();
    else if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshGeometry();
    QWidget::changeEvent(event);
}

void DropdownAlert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundFor(state_->type()));
    // The overlay shows that a tap will close the banner, so it is left out for errors and once
    // the press has become a drag.
    if (pressed_ && !dragging_ && state_->type() != TypeAlert::error)
        painter.fillRect(rect(), QColor::fromRgba(theme::alert::kPressedOverlay));
}

void DropdownAlert::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    // The start point against which later moves are measured.
    pressPos_ = event->position().toPoint();
    update();
    event->accept();
}

void DropdownAlert::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_ || dragging_)
        return QWidget::mouseMoveEvent(event);
    // Past the drag distance the press is no longer a tap; it is a swipe when it went mostly
    // up or down.
    const QPoint delta = event->position().toPoint() - pressPos_;
    // With a drag distance of 10, a move of 3 across and 8 up counts 11 and is a swipe, as 8
    // exceeds 3; 8 across and 3 up also ends the tap but closes nothing.
    if (delta.manhattanLength() >= QApplication::startDragDistance()) {
        // The check at the top of this method now turns further moves away, so one press gives at
        // most one swipe.
        dragging_ = true;
        update();
        if (std::abs(delta.y()) > std::abs(delta.x()))
            state_->onSwipeAlert();
    }
    event->accept();
}

void DropdownAlert::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    // Qt sends the release here even when the pointer has left the banner, so letting go outside
    // it cancels the tap. The result is taken before the flags are cleared.
    const bool tap = !dragging_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    dragging_ = false;
    update();
    event->accept();
    // Done last, when the press state is already reset, because onPress() can start the slide-out.
    if (tap)
        state_->onPress();
}

} // namespace quillomar
