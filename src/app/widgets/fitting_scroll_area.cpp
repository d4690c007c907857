#include "widgets/fitting_scroll_area.h"

#include <QScrollBar>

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

QSize FittingScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (QWidget *content = widget()) {
        const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        hint.setHeight(height + 2 * frameWidth());
        hint.setWidth(std::max(hint.width(), content->sizeHint().width() + verticalScrollBar()->sizeHint().width()));
    }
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
    return widget()->heightForWidth(width - 2 * frameWidth()) + 2 * frameWidth();
}

} // namespace quillomar
