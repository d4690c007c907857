#pragma once

#include <QLabel>
#include <QStringList>

namespace quillomar {

// A message line (wrapping at words) that keeps, shown or not, the room of the tallest message
// it may show at its width: a message that comes or goes moves nothing around it, so a button
// beside it stays under the finger. A message longer than all those foreseen still shows whole
// (the room grows for it).
class ReservedMessage : public QLabel {
    Q_OBJECT
public:
    explicit ReservedMessage(QWidget *parent = nullptr);

    // The texts (already translated) whose room is kept; without any, the line is a plain
    // wrapping label.
    void setPossibleTexts(const QStringList &texts);
    QStringList possibleTexts() const { return possible_; }
    // Shows the text; an empty text shows nothing and keeps the room.
    void showMessage(const QString &text);
    bool hasMessage() const { return !text().isEmpty(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    static constexpr int kHintWidth = 360;
    int hintWidth() const;
    int heightOf(const QString &text, int width) const;

    QStringList possible_;
};

} // namespace quillomar
