#include "widgets/alert_dialog.h"

#include "runtime/clock.h"
#include "styles/theme_controller.h"
#include "widgets/layout_space.h"
#include "widgets/soft_shadow.h"
#include "widgets/widget_style.h"

#include <QTimer>
#include <QApplication>
#include <QCoroSignal>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

namespace quillomar {

namespace {

// Room kept between the panel and the window's edges.
constexpr int kWindowMargin = 24;

// Relays the end of a dialog, or its destruction, as one signal the coroutine can wait on.
class DialogWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void settled(int result);
};

QString richMessage(const QString &message, double lineHeight)
{
    QString html = message.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (lineHeight == 1.0)
        return html;
    return QStringLiteral("<p style=\"line-height:%1%; margin:0\">%2</p>").arg(qRound(lineHeight * 100)).arg(html);
}

// The widget an event's receiver belongs to (a shortcut's or action's owner).
QWidget *owningWidget(QObject *object)
{
    while (object && !object->isWidgetType())
        object = object->parent();
    return static_cast<QWidget *>(object);
}

// Where a dialog over context stands: the nearest enclosing widget that hosts dialogs (the
// root's overlay, which keeps its banner and keyboard above them), else context's window.
QWidget *dialogHostFor(QWidget *context)
{
    if (!context)
        return nullptr;
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property(OverlayDialog::kHostProperty).toBool())
            return w;
        if (w->isWindow())
            break;
    }
    QWidget *window = context->window();
    const QList<QWidget *> hosts = window->findChildren<QWidget *>();
    for (QWidget *w : hosts) {
        if (w->property(OverlayDialog::kHostProperty).toBool())
            return w;
    }
    return window;
}

bool canTakeTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(widget->window()) && widget->isEnabled()
        && widget->isVisible();
}

} // namespace

OverlayDialog::OverlayDialog(QWidget *context) : QDialog(dialogHostFor(context))
{
    host_ = dialogHostFor(context);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("dialog-surface"));
    panel_->setProperty("variant", QStringLiteral("dialog"));
    // The panel holds the focus when no control asks for it, so that no button shows a focus
    // border the user did not ask for; Tab still reaches every control.
    panel_->setFocusPolicy(Qt::ClickFocus);

    if (host_) {
        // A child of the host, covering it: the scrim is this widget's own background. The
        // panel is placed by hand (placePanel), at the height its width needs, so that wrapped
        // text is never cut.
        setWindowFlags(Qt::Widget);
        setProperty("embedded", true);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host_->rect());
        host_->installEventFilter(this);
        panel_->installEventFilter(this);
        hide();
    } else {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(panel_);
    }
}

void OverlayDialog::placePanel()
{
    if (!host_)
        return;
    const QRect room = rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    const QSize minimum = panel_->minimumSizeHint().expandedTo(panel_->minimumSize());
    const int width = qBound(minimum.width(), panel_->sizeHint().width(), qMax(minimum.width(), room.width()));
    int height = panel_->hasHeightForWidth() ? panel_->heightForWidth(width) : panel_->sizeHint().height();
    height = qMin(qMax(height, minimum.height()), qMax(minimum.height(), room.height()));
    QRect box(0, 0, width, height);
    box.moveCenter(rect().center());
    panel_->setGeometry(box);
}

OverlayDialog::~OverlayDialog()
{
    qApp->removeEventFilter(this);
}

void OverlayDialog::setDefaultButton(QPushButton *button)
{
    defaultButton_ = button;
}

OverlayDialog *OverlayDialog::topmostIn(const QWidget *window)
{
    if (!window)
        return nullptr;
    QList<const QWidget *> hosts{window};
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (w->property(kHostProperty).toBool())
            hosts.prepend(w);
    }
    for (const QWidget *host : hosts) {
        const QObjectList &children = host->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            auto *dialog = qobject_cast<OverlayDialog *>(*it);
            if (dialog && dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

void OverlayDialog::showEvent(QShowEvent *event)
{
    // A window coming back from being minimised shows the dialog as it was.
    if (event->spontaneous())
        return QDialog::showEvent(event);
    QWidget *focused = QApplication::focusWidget();
    if (focused && !isAncestorOf(focused)) {
        focusTrail_ = {focused};
        for (QWidget *w = focused->parentWidget(); w; w = w->parentWidget()) {
            if (auto *under = qobject_cast<OverlayDialog *>(w)) {
                focusTrail_ += under->focusTrail_;
                break;
            }
        }
    }
    if (host_) {
        setGeometry(host_->rect());
        placePanel();
        raise();
        // The host keeps what must stay above dialogs (the banner, the keyboard) on top.
        if (host_->metaObject()->indexOfMethod("raiseAboveDialogs()") >= 0)
            QMetaObject::invokeMethod(host_, "raiseAboveDialogs", Qt::DirectConnection);
        qApp->installEventFilter(this);
    }
    QDialog::showEvent(event);
    if (initialFocus_)
        initialFocus_->setFocus(Qt::OtherFocusReason);
    else
        panel_->setFocus(Qt::OtherFocusReason);
}

void OverlayDialog::hideEvent(QHideEvent *event)
{
    // Minimising the window leaves the dialog open.
    if (event->spontaneous())
        return QDialog::hideEvent(event);
    qApp->removeEventFilter(this);
    restoreFocus();
    QDialog::hideEvent(event);
}

void OverlayDialog::restoreFocus()
{
    QWidget *focused = QApplication::focusWidget();
    const bool focusInside = focused && (focused == this || isAncestorOf(focused));
    if (!focusInside && focused)
        return; // something else took the focus meanwhile: leave it there
    for (const QPointer<QWidget> &before : std::as_const(focusTrail_)) {
        if (before && before->isVisible() && before->isEnabled()) {
            before->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Nothing to go back to: no control under the dialog gets a focus it never had.
    if (focused)
        focused->clearFocus();
}

void OverlayDialog::holdBusyLook(bool waiting)
{
    // A wait is held once: once its busy look shows, it stays until the answer.
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    if (!waiting) {
        if (busyLook_ && busyLook_->isActive()) {
            busyLook_->stop();
            setUpdatesEnabled(true);
        }
        return;
    }
    // Only a dialog on screen, and only updates this dialog turned off itself.
    if (!isVisible() || !updatesEnabled())
        return;
    if (!busyLook_) {
        busyLook_ = Clock::current().createTimer();
        connect(busyLook_.get(), &ClockTimer::timeout, this, [this] { setUpdatesEnabled(true); });
    }
    setUpdatesEnabled(false);
    busyLook_->start(kBusyLookDelayMs);
}

void OverlayDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void OverlayDialog::paintEvent(QPaintEvent *event)
{
    if (!host_)
        return QDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), currentTheme().colors.scrim);
}

bool OverlayDialog::onScrim(const QPoint &position) const
{
    return host_ && !panel_->geometry().contains(position);
}

void OverlayDialog::mousePressEvent(QMouseEvent *event)
{
    pressOnScrim_ = event->button() == Qt::LeftButton && onScrim(event->position().toPoint());
    event->accept();
}

void OverlayDialog::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressOnScrim_ && event->button() == Qt::LeftButton && onScrim(event->position().toPoint());
    pressOnScrim_ = false;
    event->accept();
    if (click && dismissible_)
        reject();
}

void OverlayDialog::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();
            if (closesOnEscape_)
                reject();
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return: {
            event->accept();
            auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
            QPushButton *target = focused && isAncestorOf(focused) ? focused : defaultButton_.data();
            if (target && target->isVisible() && target->isEnabled())
                target->click();
            return;
        }
        default:
            break;
        }
    }
    // Everything else stays inside the dialog: nothing reaches the screens under it.
    if (host_)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool OverlayDialog::focusNextPrevChild(bool next)
{
    // Tab goes round the dialog's own controls, in their focus order.
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && canTakeTabFocus(w))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    QWidget *focused = QApplication::focusWidget();
    qsizetype index = chain.indexOf(focused);
    if (index < 0)
        index = next ? chain.size() - 1 : 0;
    const qsizetype target = (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool OverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize) {
        setGeometry(host_->rect());
        return false;
    }
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) {
        placePanel();
        return false;
    }
    if (event->type() == QEvent::Shortcut && isVisible()) {
        // Shortcuts of the window under the dialog wait until it closes.
        QWidget *owner = owningWidget(watched);
        if (owner && owner->window() == host_->window() && owner != this && !isAncestorOf(owner))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

AlertDialog::AlertDialog(const AlertDialogContent &content, QWidget *context) : OverlayDialog(context)
{
    using namespace widget_metrics;

    setObjectName(content.objectName);
    setWindowTitle(content.title);
    setDismissible(content.dismissible);

    QFrame *surface = panel();
    new CardShadow(surface, kDialogRadius, {28, QPoint(0, 6), QColor::fromRgba(theme::elevation::kDialogShadow)});

    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(space::all(kDialogPadding));
    column->setSpacing(0);

    const bool hasIcon = content.icon.has_value();
    if (hasIcon) {
        const GlyphColour iconColour = content.iconColour.role || content.iconColour.fixed.isValid()
            ? content.iconColour
            : GlyphColour(&ColorScheme::primary);
        auto *icon = new GlyphView(*content.icon, iconColour, kIconSize, surface);
        icon->setObjectName(QStringLiteral("dialog-icon"));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(space::kLg);
    }

    title_ = new QLabel(content.title, surface);
    title_->setObjectName(QStringLiteral("dialog-title"));
    title_->setWordWrap(true);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(hasIcon ? Qt::AlignHCenter : (Qt::AlignLeading | Qt::AlignVCenter));
    title_->setFont(WidgetStyle::font(kHeadline));
    column->addWidget(title_);

    message_ = new QLabel(surface);
    message_->setObjectName(QStringLiteral("dialog-message"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::RichText);
    message_->setText(richMessage(content.message, content.lineHeight));
    message_->setAccessibleName(content.message);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    message_->setFont(WidgetStyle::font(kBody));

    // Width: as wide as the longest of title, message and buttons wants, between 280 and 560.
    const QFontMetrics titleMetrics(WidgetStyle::font(kHeadline));
    const QFontMetrics bodyMetrics(WidgetStyle::font(kBody));
    int wanted = qMax(titleMetrics.horizontalAdvance(content.title), bodyMetrics.horizontalAdvance(content.message));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    int actionsWidth = 0;
    QPushButton *initial = nullptr;
    for (const DialogAction &action : content.actions) {
        auto *button = new QPushButton(action.text, surface);
        button->setObjectName(action.objectName);
        QVariant variant;
        if (action.kind == DialogAction::Kind::text)
            variant = QStringLiteral("text");
        else if (action.destructive)
            variant = QStringLiteral("destructive");
        button->setProperty("variant", variant);
        button->setFont(WidgetStyle::font(kLabel, kBoldWeight));
        button->setMinimumSize(qMax(kMinTapTarget, action.minimumWidth), qMax(kMinTapTarget, action.minimumHeight));
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        const int result = action.result;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        if (action.initialFocus && !initial)
            initial = button;
        actions->addWidget(button);
        buttons_.push_back(button);
        actionsWidth += button->sizeHint().width() + 8;
    }
    setInitialFocus(initial);
    if (!buttons_.empty())
        setDefaultButton(initial ? initial : buttons_.back());

    // A little room over the measured width: rich text lays out a touch wider than the metrics.
    wanted = qMax(wanted + 8, actionsWidth);
    const int contentWidth = qBound(kDialogMinWidth - 2 * kDialogPadding, wanted, kDialogMaxWidth - 2 * kDialogPadding);
    surface->setFixedWidth(contentWidth + 2 * kDialogPadding);

    // The message scrolls rather than push the buttons out of the window.
    const QWidget *area = context ? context->window() : nullptr;
    const int available = area && area->height() > 0 ? area->height()
        : (screen() ? screen()->availableGeometry().height() : 800);
    const int messageLimit = qMax(120, available - 320);
    message_->ensurePolished();
    const int textHeight = message_->heightForWidth(contentWidth);
    if (content.message.isEmpty()) {
        message_->hide();
    } else if (content.scrollable && textHeight > messageLimit) {
        column->addSpacing(space::kLg);
        auto *scroll = new QScrollArea(surface);
        scroll->setObjectName(QStringLiteral("dialog-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(message_);
        scroll->setFixedHeight(messageLimit);
        column->addWidget(scroll, 1);
    } else {
        column->addSpacing(space::kLg);
        column->addWidget(message_);
    }
    column->addSpacing(space::kXxl);
    column->addLayout(actions);
}

QPushButton *AlertDialog::button(const QString &objectName) const
{
    for (QPushButton *button : buttons_) {
        if (button->objectName() == objectName)
            return button;
    }
    return nullptr;
}

PlacedOverlayDialog::PlacedOverlayDialog(QWidget *context, Placement placement)
    : OverlayDialog(context), placement_(std::move(placement))
{
}

void PlacedOverlayDialog::showEvent(QShowEvent *event)
{
    OverlayDialog::showEvent(event);
    place();
}

void PlacedOverlayDialog::resizeEvent(QResizeEvent *event)
{
    OverlayDialog::resizeEvent(event);
    place();
}

bool PlacedOverlayDialog::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = OverlayDialog::eventFilter(watched, event);
    if (watched == panel() && event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

void PlacedOverlayDialog::place()
{
    if (!isEmbedded() || !placement_)
        return;
    if (const std::optional<QRect> where = placement_(size()))
        panel()->setGeometry(*where);
}

QCoro::Task<int> execDialog(QDialog *dialog, int deleteAfterMs)
{
    auto watch = std::make_unique<DialogWatch>();
    QPointer<QDialog> guard(dialog);
    DialogWatch *relay = watch.get();
    QObject::connect(dialog, &QDialog::finished, relay, &DialogWatch::settled);
    // A dialog destroyed without an answer (its window went) lets the caller go on at the next
    // turn of the event loop, never inside the destruction of the window around it.
    QObject::connect(
        dialog, &QObject::destroyed, relay, [relay] { Q_EMIT relay->settled(QDialog::Rejected); },
        Qt::QueuedConnection);
    dialog->open();
    const std::optional<int> result = co_await qCoro(relay, &DialogWatch::settled);
    if (guard) {
        guard->hide();
        if (deleteAfterMs > 0)
            QTimer::singleShot(deleteAfterMs, guard.data(), [dialog = guard.data()] { dialog->deleteLater(); });
        else
            guard->deleteLater();
    }
    co_return result.value_or(QDialog::Rejected);
}

QCoro::Task<int> showAlert(const AlertDialogContent &content, QWidget *context)
{
    return execDialog(new AlertDialog(content, context));
}

} // namespace quillomar

#include "alert_dialog.moc"
#include "styles/theme_constants.h"
