#pragma once

#include <QFont>
#include <QLabel>

namespace quillomar {

// The font at which an amount shows whole in `width` pixels: `base` itself when it fits, else
// `base` a pixel smaller at a time, down to `floorPixelSize`. For amounts painted by hand
// (the catalogue's tiles); labels use AmountLabel.
QFont fittingAmountFont(const QFont &base, const QString &text, double width, int floorPixelSize = 8);

// A label that shows an amount: always the whole figure, never elided. The room it gets is the
// layout's; when the figure is wider than that room, its font steps down a pixel at a time
// until the figure fits. Its height is that of its own (largest) font whatever the figure, so
// a longer figure moves nothing around it.
//
// Its minimum width is the figure at the smallest step: a layout that honours it never cuts
// the figure; one that gives less (a label that ignores its hints) still sees the font step
// down to the floor before anything is cut.
class AmountLabel : public QLabel {
    Q_OBJECT
public:
    // The smallest step as a share of the label's own font size, and the floor below it that a
    // label short of its minimum width steps down to.
    static constexpr double kSmallestScale = 0.6;
    static constexpr int kFloorPixelSize = 8;

    explicit AmountLabel(QWidget *parent = nullptr);
    AmountLabel(const QString &text, QWidget *parent = nullptr);

    // Shows the figure (hides QLabel::setText: the figure is fitted at once).
    void setText(const QString &text);
    // The label's own font, at full size (font() is the step that shows now).
    QFont baseFont() const { return base_; }
    void setBaseFont(const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The room for the figure: the contents rectangle less the margin.
    int room() const;
    int widthAt(int pixelSize) const;
    void fit();

    QFont base_;
    QString fittedText_;
    int fittedRoom_ = -1;
    bool fitting_ = false;
};

} // namespace quillomar
