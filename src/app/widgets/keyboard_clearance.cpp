#include "widgets/keyboard_clearance.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace quillomar {

namespace {

QRect placeIn(const QWidget *host, const QWidget *widget)
{
    return QRect(widget->mapTo(host, QPoint(0, 0)), widget->size());
}

// The scroll area whose content holds the field, the nearest one.
QScrollArea *areaAround(QWidget *field)
{
    for (QWidget *up = field->parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (area && area->widget() && area->widget()->isAncestorOf(field))
            return area;
    }
    return nullptr;
}

} // namespace

KeyboardClearance::KeyboardClearance(QWidget *host) : QObject(host), host_(host) {}

KeyboardClearance::~KeyboardClearance()
{
    release();
}

void KeyboardClearance::keepClear(QWidget *field, const QRect &keyboard)
{
    if (!host_ || !field || !field->isVisible() || keyboard.isEmpty() || !host_->isAncestorOf(field))
        return;
    QScrollArea *area = areaAround(field);
    if (area != area_)
        release();
    if (!area)
        return;
    const QRect place = placeIn(host_, field);
    // Only a field the keyboard stands over, with the keyboard reaching below it: scrolling the
    // content up then uncovers it.
    if (!place.intersects(keyboard) || keyboard.bottom() < place.bottom())
        return;
    const QRect view = placeIn(host_, area->viewport());
    const int covered = view.bottom() + 1 - keyboard.top();
    if (covered <= 0)
        return;
    if (!content_) {
        area_ = area;
        content_ = area->widget();
        base_ = content_->contentsMargins();
    }
    QMargins room = base_;
    room.setBottom(base_.bottom() + covered + kGap);
    if (content_->contentsMargins() != room) {
        content_->setContentsMargins(room);
        // The content's size and the scroll range follow the new margin now, not on a later
        // turn, so that the scroll below has the room to go.
        content_->updateGeometry();
        if (area->widgetResizable())
            area->setWidgetResizable(true);
        else
            content_->adjustSize();
    }
    scrollClear(field, keyboard);
    // Once more when the layouts the change started have settled.
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(field), keyboard] {
        if (field)
            scrollClear(field, keyboard);
    });
}

void KeyboardClearance::scrollClear(QWidget *field, const QRect &keyboard)
{
    if (!host_ || !area_ || !field->isVisible())
        return;
    const int below = placeIn(host_, field).bottom() + kGap - keyboard.top();
    if (below <= 0)
        return;
    QScrollBar *bar = area_->verticalScrollBar();
    bar->setValue(bar->value() + below);
}

void KeyboardClearance::release()
{
    if (content_) {
        content_->setContentsMargins(base_);
        if (area_ && !area_->widgetResizable())
            content_->adjustSize();
    }
    content_ = nullptr;
    area_ = nullptr;
    base_ = {};
}

} // namespace quillomar
