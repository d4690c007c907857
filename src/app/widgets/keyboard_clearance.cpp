#include "widgets/keyboard_clearance.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace quillomar {

namespace {

// How often a tap in progress is looked at to learn that it ended.
constexpr int kTapWatchMs = 20;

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

// The next control the focus goes to under the field, in the same content (controls beside it
// skipped): the field the cashier taps next. None when the focus goes back up first.
QWidget *nextUnder(QWidget *field, QWidget *content)
{
    const int top = field->mapTo(content, QPoint(0, 0)).y();
    int looked = 0;
    for (QWidget *next = field->nextInFocusChain(); next && next != field && looked < 64; next = next->nextInFocusChain()) {
        if (!content->isAncestorOf(next) || !next->isVisible() || !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus))
            continue;
        ++looked;
        const int nextTop = next->mapTo(content, QPoint(0, 0)).y();
        if (nextTop > top + field->height() / 2)
            return next;
        if (nextTop < top - field->height() / 2)
            return nullptr;
    }
    return nullptr;
}

// How far the keyboard reaches over a place, the gap under it included; 0 when it leaves it
// clear (above it, beside it or under it).
int coverOf(const QRect &place, const QRect &keyboard)
{
    if (place.right() < keyboard.left() || place.left() > keyboard.right() || keyboard.bottom() < place.top())
        return 0;
    return std::max(0, place.bottom() + KeyboardClearance::kGap - keyboard.top());
}

} // namespace

KeyboardClearance::KeyboardClearance(QWidget *host) : QObject(host), host_(host)
{
    tapWatch_.setInterval(kTapWatchMs);
    connect(&tapWatch_, &QTimer::timeout, this, [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        tapWatch_.stop();
        auto step = std::move(pending_);
        pending_ = nullptr;
        if (step)
            step();
    });
}

KeyboardClearance::~KeyboardClearance()
{
    giveBack();
}

void KeyboardClearance::afterTheTap(std::function<void()> step)
{
    if (QGuiApplication::mouseButtons() == Qt::NoButton) {
        tapWatch_.stop();
        pending_ = nullptr;
        step();
        return;
    }
    pending_ = std::move(step);
    tapWatch_.start();
}

void KeyboardClearance::keepClear(QWidget *field, const QRect &keyboard)
{
    afterTheTap([this, field = QPointer<QWidget>(field), keyboard] {
        if (field)
            clear(field, keyboard);
    });
}

void KeyboardClearance::release()
{
    afterTheTap([this] { giveBack(); });
}

void KeyboardClearance::clear(QWidget *field, const QRect &keyboard)
{
    if (!host_ || !field->isVisible() || keyboard.isEmpty() || !host_->isAncestorOf(field))
        return;
    QScrollArea *area = areaAround(field);
    if (area != area_)
        giveBack();
    if (!area)
        return;
    const QRect place = placeIn(host_, field);
    const QRect view = placeIn(host_, area->viewport());
    // A field the keyboard leaves clear stays where it is.
    const int covered = coverOf(place, keyboard);
    if (covered <= 0)
        return;
    // Up by what shows the field; by what shows the next field too where the field then still
    // stands in the view.
    int shift = covered;
    if (QWidget *next = nextUnder(field, area->widget()))
        shift = std::max(shift, std::min(coverOf(placeIn(host_, next), keyboard), place.top() - view.top()));
    QScrollBar *bar = area->verticalScrollBar();
    const int missing = shift - (bar->maximum() - bar->value());
    if (missing > 0) {
        if (!content_) {
            area_ = area;
            content_ = area->widget();
            baseMargins_ = content_->contentsMargins();
            baseMinimumHeight_ = content_->minimumHeight();
        }
        // The content grows by the room and its layout keeps the height it had, so nothing in
        // it moves; the room is what the area can now scroll.
        QMargins room = content_->contentsMargins();
        room.setBottom(room.bottom() + missing);
        const int height = content_->height() + missing;
        content_->setContentsMargins(room);
        content_->setMinimumHeight(height);
        if (area->widgetResizable())
            area->setWidgetResizable(true);
        else
            content_->resize(content_->width(), height);
    }
    const int targetTop = place.top() - shift;
    settle(field, targetTop);
    // Once more when the layouts the change started have settled.
    QTimer::singleShot(0, this, [this, field = QPointer<QWidget>(field), targetTop] {
        if (field && QGuiApplication::mouseButtons() == Qt::NoButton)
            settle(field, targetTop);
    });
}

void KeyboardClearance::settle(QWidget *field, int targetTop)
{
    QScrollArea *area = areaAround(field);
    if (!host_ || !area || !field->isVisible())
        return;
    const int off = placeIn(host_, field).top() - targetTop;
    if (off != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + off);
}

void KeyboardClearance::giveBack()
{
    if (content_) {
        content_->setContentsMargins(baseMargins_);
        content_->setMinimumHeight(baseMinimumHeight_);
        if (area_ && area_->widgetResizable())
            area_->setWidgetResizable(true);
        else
            content_->adjustSize();
    }
    content_ = nullptr;
    area_ = nullptr;
    baseMargins_ = {};
    baseMinimumHeight_ = 0;
}

} // namespace quillomar
