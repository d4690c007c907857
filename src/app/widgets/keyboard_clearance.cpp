#include "widgets/keyboard_clearance.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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
    const QRect view = placeIn(host_, area->viewport());
    // A keyboard beside the view, above the field or below the view has nothing to take.
    const bool beside = keyboard.right() < view.left() || keyboard.left() > view.right();
    const int covered = view.bottom() + 1 - keyboard.top();
    if (beside || covered <= 0 || keyboard.bottom() < place.bottom())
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
    const QRect place = placeIn(host_, field);
    const QRect view = placeIn(host_, area_->viewport());
    // A field in the upper third of what shows above the keyboard stays where it is; one lower
    // down is brought up to that line, so that the fields after it (the next one the cashier
    // taps) show above the keyboard too.
    const int line = view.top() + std::max(kGap, (keyboard.top() - view.top()) / 3);
    const int clear = place.bottom() + kGap - keyboard.top();
    if (place.top() <= line && clear <= 0)
        return;
    QScrollBar *bar = area_->verticalScrollBar();
    bar->setValue(bar->value() + std::max(place.top() - line, clear));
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
