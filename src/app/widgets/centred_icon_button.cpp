#include "widgets/centred_icon_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillomar {

void CentredIconButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    const QIcon glyph = option.icon;
    // The style draws the frame and background alone; the content is placed here.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QSize glyphSize = glyph.isNull() ? QSize() : iconSize();
    const int gap = glyph.isNull() || label.isEmpty() ? 0 : 8;
    // A little room over the advance: eliding measures the shaped text, which can come out a
    // pixel wider.
    const int natural = fontMetrics().horizontalAdvance(label) + 2;
    const int textWidth = std::min(natural, std::max(0, width() - glyphSize.width() - gap - 16));
    const int start = (width() - (glyphSize.width() + gap + textWidth)) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect glyphRect(rtl ? start + textWidth + gap : start, (height() - glyphSize.height()) / 2, glyphSize.width(),
                          glyphSize.height());
    const QRect textRect(rtl ? start : start + glyphSize.width() + gap, 0, textWidth, height());
    if (!glyph.isNull())
        glyph.paint(&painter, glyphRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(label, Qt::ElideRight, textWidth));
}

} // namespace quillomar
