#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace quillomar {

// The outline of a form field: a thin rectangle with 4-pixel corners filled with the surface
// colour, and the label floating in a gap of the top edge at the start side. The border is
// 1 px in the outline-variant colour, 2 px primary while the field has focus, the error colour
// (1 px, 2 px focused) while the field shows an error, and faded while disabled. The input
// control sits inside with 16 pixels of space at the sides and 14 above and below.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    explicit FieldFrame(QWidget *parent = nullptr);

    // The control the user types or chooses in; placed inside the outline (the frame tracks
    // its focus). Optional trailing widget (an icon) after it.
    void setControl(QWidget *control, QWidget *trailing = nullptr);
    QWidget *control() const { return control_; }

    void setLabel(const QString &label);
    QString label() const { return label_; }
    void setError(bool error);
    bool hasError() const { return error_; }
    bool hasFocusedControl() const { return focused_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A press inside the outline but outside the control (padding, label, trailing icon).
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int labelBand() const;
    void updateMargins();

    QHBoxLayout *row_ = nullptr;
    QWidget *control_ = nullptr;
    QString label_;
    bool error_ = false;
    bool focused_ = false;
};

} // namespace quillomar
