#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace quillomar {

// An on/off switch drawn as a track (52 x 32) with a round thumb: the primary colour with a
// larger on-primary thumb when on, an outlined track with a small outline-coloured thumb
// when off.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A switch row: the title (translated) at the start, the switch at the end. Holds no state:
// it shows the value the owner passes and hands every toggle to onChanged.
class CheckForm : public QWidget {
    Q_OBJECT
public:
    // key: object name of the switch.
    CheckForm(QString title, bool value, std::function<void(bool)> onChanged, QString key = QString(),
              QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const;
    SwitchButton *switchButton() const { return switch_; }

protected:
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString title_;
    QLabel *label_ = nullptr;
    SwitchButton *switch_ = nullptr;
    std::function<void(bool)> onChanged_;
};

} // namespace quillomar
