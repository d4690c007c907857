#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace quillomar {

class DropdownAlert;
class KeyboardClearance;

// Where the on-screen keyboard sits in an area: 15 % of the width for the numeric keyboard,
// else half of it, and 35 % of the height; at the dragged-to place once it has been dragged,
// else in the bottom-right corner.
QRect keyboardSlotGeometry(QSize area, bool numeric, std::optional<QPoint> dragOffset);

// The place of the on-screen keyboard above everything else. Empty and hidden until a
// keyboard is put in; it then follows keyboardSlotGeometry over its host. While it shows, the
// focused field stays in view above it (KeyboardClearance).
class KeyboardSlot : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardSlot(QWidget *host);

    // Puts a keyboard in (the slot takes it over; null empties the slot).
    void setKeyboard(QWidget *keyboard);
    QWidget *keyboard() const { return keyboard_; }

    void setNumeric(bool numeric);
    bool isNumeric() const { return numeric_; }
    void setDragOffset(std::optional<QPoint> offset);
    std::optional<QPoint> dragOffset() const { return dragOffset_; }

    // Places the slot over its host again.
    void refreshGeometry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Keeps the focused field clear of the keyboard on the next turn (layouts settled).
    void keepFieldClear();

    QPointer<QWidget> host_;
    QPointer<QWidget> keyboard_;
    KeyboardClearance *clearance_ = nullptr;
    bool clearancePending_ = false;
    bool numeric_ = false;
    std::optional<QPoint> dragOffset_;
};

// The screen area of the root, from bottom to top: the navigator's screens filling the whole
// area, the dialogs (over their scrim), the drop-down alert banner anchored at the top, and the
// on-screen keyboard slot.
class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget *parent = nullptr);

    QStackedWidget *screens() const { return screens_; }
    DropdownAlert *alert() const { return alert_; }
    KeyboardSlot *keyboardSlot() const { return keyboardSlot_; }

public Q_SLOTS:
    // Dialogs stand over the screens; the banner and the keyboard stay above them. Called as a
    // dialog opens.
    void raiseAboveDialogs();

Q_SIGNALS:
    // A dialog opened over the screens (it takes the focus).
    void dialogOpened();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStackedWidget *screens_ = nullptr;
    DropdownAlert *alert_ = nullptr;
    KeyboardSlot *keyboardSlot_ = nullptr;
};

} // namespace quillomar
