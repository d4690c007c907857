/*
 * Makes a scroll area take its content's height as its own, so that scrolling starts only where
 * the space ends. The size hint and heightForWidth measure the content through contentHeightAt and
 * add the frame on both sides. The same measure drives fitScrollBar, which runs on resize, on show
 * and when the watched content gets a layout request. The content to watch is picked up at show,
 * so it should be set by then.
 */
#include "widgets/fitting_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace quillomar {

FittingScrollArea::FittingScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

int FittingScrollArea::contentHeightAt(int width) const
{
    QWidget *content = widget();
    if (!content)
        return 0;
    // Content that wraps is asked for its height at this width, other content for its plain size
    // hint; a hint of 80 under a minimum hint of 100 gives 100.
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return std::max(height, content->minimumSizeHint().height());
}

int FittingScrollArea::contentMinimumWidth() const
{
    QWidget *content = widget();
    if (!content)
        return 0;
    return std::max(content->minimumWidth(), content->minimumSizeHint().width());
}

QSize FittingScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (QWidget *content = widget()) {
        // Until the viewport has a width, the content's preferred width stands in, since content
        // wrapped at no width would ask for far too much height.
        const int inner = viewport()->width() > 0 ? width() - 2 * frameWidth() : content->sizeHint().width();
        hint.setHeight(contentHeightAt(inner) + 2 * frameWidth());
        hint.setWidth(std::max({hint.width(), content->sizeHint().width() + verticalScrollBar()->sizeHint().width(),
                                minimumSizeHint().width()}));
    }
    return hint;
}

QSize FittingScrollArea::minimumSizeHint() const
{
    QSize hint = QScrollArea::minimumSizeHint();
    if (widget())
        hint.setWidth(std::max(hint.width(), contentMinimumWidth() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth()));
    return hint;
}

bool FittingScrollArea::hasHeightForWidth() const
{
    return widget() && widget()->hasHeightForWidth();
}

int FittingScrollArea::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QScrollArea::heightForWidth(width);
    return contentHeightAt(width - 2 * frameWidth()) + 2 * frameWidth();
}

void FittingScrollArea::fitScrollBar()
{
    if (!widget())
        return;
    // The whole inner width counts here, not the viewport's, which shrinks while the bar shows and
    // would make the answer depend on the bar.
    const int inner = width() - 2 * frameWidth();
    const bool fits = contentHeightAt(inner) <= height() - 2 * frameWidth();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

void FittingScrollArea::resizeEvent(QResizeEvent *event)
{
    // The policy is settled before the base class handles the new size.
    fitScrollBar();
    QScrollArea::resizeEvent(event);
}

void FittingScrollArea::showEvent(QShowEvent *event)
{
    if (widget() != watched_) {
        if (watched_)
            watched_->removeEventFilter(this);
        watched_ = widget();
        if (watched_)
            watched_->installEventFilter(this);
    }
    fitScrollBar();
    QScrollArea::showEvent(event);
}

bool FittingScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The content changed what it needs (a line of error text, a row of buttons more): the
    // layout the area stands in asks again, so that the dialog grows to show the new rows while
    // the window has room, rather than the rows scrolling inside the area's old height.
    if (watched == watched_ && watched_ && event->type() == QEvent::LayoutRequest) {
        fitScrollBar();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace quillomar
