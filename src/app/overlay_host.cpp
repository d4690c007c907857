/*
 * Places the on-screen keyboard over its host and keeps the widget layers in stacking order. A
 * host resize, a new keyboard, a numeric switch or a drag goes through refreshGeometry, which
 * works out the slot's rectangle from the host's current size. The move, resize and show events
 * that follow ask for the focused field to be kept clear, and requests made in the same turn are
 * merged into one. An opened dialog has to be in place before raiseAboveDialogs runs, so that the
 * banner and then the keyboard end up on top.
 */
#include "overlay_host.h"

#include "localization/localization_service.h"
#include "packages/drop_down_alert/dropdown_alert.h"

#include "widgets/keyboard_clearance.h"

#include <QApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>

namespace quillomar {

QRect keyboardSlotGeometry(QSize area, bool numeric, std::optional<QPoint> dragOffset)
{
    // An area of 1280 x 800 gives 640 x 280 at (640, 520), or 192 x 280 at (1088, 520) for the
    // numeric keyboard.
    const int width = static_cast<int>(std::lround(area.width() * (numeric ? 0.15 : 0.5)));
    const int height = static_cast<int>(std::lround(area.height() * 0.35));
    if (dragOffset)
        return QRect(*dragOffset, QSize(width, height));
    return QRect(area.width() - width, area.height() - height, width, height);
}

KeyboardSlot::KeyboardSlot(QWidget *host) : QWidget(host), host_(host), clearance_(new KeyboardClearance(host))
{
    setObjectName(QStringLiteral("keyboard_slot"));
    hide();
    if (host_)
        host_->installEventFilter(this);
    // Another field taking the focus while the keyboard shows is kept clear of it too.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            keepFieldClear();
    });
}

void KeyboardSlot::keepFieldClear()
{
    // One setGeometry can both move and resize the slot; the second request finds the first still
    // waiting and adds nothing.
    if (clearancePending_)
        return;
    clearancePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so that a request raised while keepClear runs gets a turn of
        // its own.
        clearancePending_ = false;
        if (isVisible())
            clearance_->keepClear(QApplication::focusWidget(), geometry());
    });
}

void KeyboardSlot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    keepFieldClear();
}

void KeyboardSlot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    clearance_->release();
}

void KeyboardSlot::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        keepFieldClear();
}

void KeyboardSlot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        keepFieldClear();
}

void KeyboardSlot::setKeyboard(QWidget *keyboard)
{
    // Putting the same keyboard in again must not delete it. The old one goes through deleteLater,
    // so a call made from one of its own handlers can still return.
    if (keyboard_ && keyboard_ != keyboard)
        keyboard_->deleteLater();
    keyboard_ = keyboard;
    if (keyboard_) {
        keyboard_->setParent(this);
        keyboard_->setGeometry(rect());
        // setParent hides a widget, so it has to be shown again.
        keyboard_->show();
    }
    refreshGeometry();
    setVisible(keyboard_ != nullptr);
    // Still false after setVisible(true) while the host itself is not shown.
    if (isVisible())
        raise();
}

void KeyboardSlot::setNumeric(bool numeric)
{
    numeric_ = numeric;
    refreshGeometry();
}

void KeyboardSlot::setDragOffset(std::optional<QPoint> offset)
{
    dragOffset_ = offset;
    refreshGeometry();
}

void KeyboardSlot::refreshGeometry()
{
    if (!host_)
        return;
    setGeometry(keyboardSlotGeometry(host_->size(), numeric_, dragOffset_));
    if (keyboard_)
        keyboard_->setGeometry(rect());
}

bool KeyboardSlot::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == host_ && event->type() == QEvent::Resize)
        refreshGeometry();
    return QWidget::eventFilter(watched, event);
}

OverlayHost::OverlayHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overlay_host"));
    // Created bottom to top: later siblings are drawn over earlier ones.
    screens_ = new QStackedWidget(this);
    screens_->setObjectName(QStringLiteral("navigator"));
    alert_ = new DropdownAlert(this);
    alert_->setTranslator([](const QString &key) { return translate(key); });
    keyboardSlot_ = new KeyboardSlot(this);
    keyboardSlot_->raise();
    setProperty("dialogHost", true);
}

void OverlayHost::raiseAboveDialogs()
{
    alert_->raise();
    keyboardSlot_->raise();
    Q_EMIT dialogOpened();
}

void OverlayHost::resizeEvent(QResizeEvent *event)
{
    // Only the screens are sized here; the keyboard slot follows through its own event filter on
    // this widget.
    screens_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace quillomar
