#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace quillomar {

// A text of the report views on at most a few lines, the last one cut with an ellipsis, aligned
// to the start or the end of the reading direction. Its height follows its width.
class ReportText : public QWidget {
    Q_OBJECT
public:
    ReportText(QString text, int pixelSize, int weight, int maxLines, Qt::Alignment alignment,
               QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    // The colour it paints with: a fixed one, or (by default) the window text of the palette.
    QColor colour() const;
    void setColour(QColor colour);
    // Inner padding around the text.
    void setPadding(int horizontal, int vertical);
    // Lets the text run past its width on one line instead of being cut.
    void setOverflow(bool overflow) { overflow_ = overflow; }
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString text_;
    int maxLines_;
    Qt::Alignment alignment_;
    QColor colour_;
    int padH_ = 0;
    int padV_ = 0;
    bool overflow_ = false;
};

} // namespace quillomar
