#include "widgets/reserved_message.h"

#include <QFontMetrics>

#include <algorithm>

namespace quillomar {

ReservedMessage::ReservedMessage(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // A short message stands at the top of its room, next to what it speaks of.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ReservedMessage::setPossibleTexts(const QStringList &texts)
{
    possible_ = texts;
    updateGeometry();
}

void ReservedMessage::showMessage(const QString &text)
{
    if (text == QLabel::text())
        return;
    setText(text);
    // Only a message longer than those foreseen changes the room.
    updateGeometry();
}

int ReservedMessage::heightOf(const QString &text, int width) const
{
    if (text.isEmpty())
        return 0;
    // Measured as QLabel lays out wrapped plain text.
    const QRect box = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 1 << 20),
                                                 int(Qt::TextWordWrap | alignment()), text);
    return box.height();
}

int ReservedMessage::heightForWidth(int width) const
{
    if (possible_.isEmpty())
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right() - 2 * margin();
    int tallest = std::max(heightOf(text(), inner), QLabel::heightForWidth(width) - m.top() - m.bottom() - 2 * margin());
    for (const QString &possible : possible_)
        tallest = std::max(tallest, heightOf(possible, inner));
    return tallest + m.top() + m.bottom() + 2 * margin();
}

int ReservedMessage::hintWidth() const
{
    // Before a layout gave it a width, the label is measured at the width its messages would
    // like (the longest on one line), kept to a line's usual measure.
    if (testAttribute(Qt::WA_Resized) || width() > kHintWidth)
        return width();
    int natural = fontMetrics().horizontalAdvance(text());
    for (const QString &possible : possible_)
        natural = std::max(natural, fontMetrics().horizontalAdvance(possible));
    const QMargins m = contentsMargins();
    return std::min(natural, kHintWidth) + m.left() + m.right() + 2 * margin();
}

QSize ReservedMessage::sizeHint() const
{
    const QSize base = QLabel::sizeHint();
    if (possible_.isEmpty())
        return base;
    return QSize(base.width(), heightForWidth(hintWidth()));
}

QSize ReservedMessage::minimumSizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    if (possible_.isEmpty())
        return base;
    return QSize(base.width(), heightForWidth(hintWidth()));
}

} // namespace quillomar
