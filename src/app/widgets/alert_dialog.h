#pragma once

#include "widgets/glyph_icons.h"

#include <QColor>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;

namespace quillomar {

class ClockTimer;

// A modal dialog drawn inside the window it stands over: it covers the whole window with the
// theme's scrim and shows its panel (a surface card with the dialog corners) in the middle.
// It is a child of that window, never a window of its own, so it needs no compositing window
// manager and never appears in the task list. Without a context (before the main window
// exists) it is an ordinary dialog window.
//
// While it is open: Tab and Backtab go round its own controls only; Enter activates the
// focused button, or the default button when no button has the focus; Escape answers Rejected
// (unless closesOnEscape is off); a click on the scrim answers Rejected when it is dismissible
// (unless dismissible is off); keyboard shortcuts of the screens under it do not fire. When it
// closes, the keyboard focus goes back to the control that had it before.
class OverlayDialog : public QDialog {
    Q_OBJECT
public:
    // A widget with this property set hosts the dialogs of its window: they cover it, and after
    // one opens its slot raiseAboveDialogs() (when it has one) runs.
    static constexpr const char *kHostProperty = "dialogHost";

    explicit OverlayDialog(QWidget *context);
    ~OverlayDialog() override;

    // The card holding the content; lay out the dialog's controls in it.
    QFrame *panel() const { return panel_; }
    bool isEmbedded() const { return host_ != nullptr; }

    void setDismissible(bool dismissible) { dismissible_ = dismissible; }
    bool isDismissible() const { return dismissible_; }
    void setClosesOnEscape(bool closes) { closesOnEscape_ = closes; }
    bool closesOnEscape() const { return closesOnEscape_; }
    // The button Enter activates when no button has the focus.
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const { return defaultButton_; }
    // The control that takes the focus when the dialog opens; the panel when none.
    void setInitialFocus(QWidget *widget) { initialFocus_ = widget; }

    // The visible dialog standing over the others in a window, or null.
    static OverlayDialog *topmostIn(const QWidget *window);

    // How long a wait runs before the dialog shows its busy look.
    static constexpr int kBusyLookDelayMs = 150;

protected:
    // Call with true as the dialog starts a wait it shows as busy (a spinner, greyed controls),
    // and with false once the answer has come, before showing it or closing (calls that repeat
    // the state change nothing). Most answers come within a few milliseconds (a sale's save):
    // the busy look would stand for one frame, and every repaint of an embedded dialog repaints
    // the window under its scrim. So the screen keeps its look until the wait has lasted
    // kBusyLookDelayMs. The caller refuses input all the while, as it does while the busy look
    // shows.
    void holdBusyLook(bool waiting);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool onScrim(const QPoint &position) const;
    void placePanel();
    void restoreFocus();

    QPointer<QWidget> host_;
    QFrame *panel_ = nullptr;
    QPointer<QPushButton> defaultButton_;
    QPointer<QWidget> initialFocus_;
    // Where the focus goes back to: the control that had it before, then, when that was in a
    // dialog that has closed since, what that dialog would have gone back to.
    QList<QPointer<QWidget>> focusTrail_;
    bool dismissible_ = true;
    bool closesOnEscape_ = true;
    bool pressOnScrim_ = false;
    // Runs while a wait holds the busy look (holdBusyLook).
    std::unique_ptr<ClockTimer> busyLook_;
    bool waiting_ = false;
};

// An overlay dialog whose panel stands where a function of the covered area puts it (a sheet
// along the bottom edge, for example) instead of in the middle; an answer of nothing keeps it
// in the middle. Placed again whenever the area or the panel's content changes.
class PlacedOverlayDialog : public OverlayDialog {
    Q_OBJECT
public:
    using Placement = std::function<std::optional<QRect>(QSize area)>;
    PlacedOverlayDialog(QWidget *context, Placement placement);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    Placement placement_;
};

// One button of an alert dialog.
struct DialogAction {
    enum class Kind {
        text,   // a plain text button in the primary colour
        filled, // a filled button (primary, or the error colours when destructive)
    };
    QString text;
    // The button's object name (tests and focus find it by this).
    QString objectName;
    Kind kind = Kind::text;
    bool destructive = false;
    // What the dialog answers when this button closes it.
    int result = QDialog::Rejected;
    // The button has the keyboard focus when the dialog opens.
    bool initialFocus = false;
    // At least this size (each side at least 48).
    int minimumWidth = 48;
    int minimumHeight = 48;
};

// What an alert dialog shows, from top to bottom: an optional icon, the title, the message and
// the buttons (at the end edge, in the given order).
struct AlertDialogContent {
    QString objectName;
    std::optional<Glyph> icon;
    // The icon's colour; the primary colour when empty.
    GlyphColour iconColour;
    QString title;
    QString message;
    // The message scrolls when it is taller than the screen allows.
    bool scrollable = false;
    // Line height of the message as a multiple of the font's (1.0: the font's own).
    double lineHeight = 1.0;
    std::vector<DialogAction> actions;
    // A click on the scrim answers Rejected; off, only the buttons (and Escape) close it.
    bool dismissible = true;
};

// The alert dialog of the application: a surface card with corners 20 and 24 pixels of
// padding, the icon centred above a centred headline (24 px), the message (14 px) in the
// on-surface-variant colour, and the buttons aligned at the end edge, 8 pixels apart. 280 to 560
// pixels wide. Enter answers the default button: the one with the initial focus, else the last
// (the confirming one).
class AlertDialog : public OverlayDialog {
    Q_OBJECT
public:
    AlertDialog(const AlertDialogContent &content, QWidget *context = nullptr);

    QPushButton *button(const QString &objectName) const;
    QLabel *titleLabel() const { return title_; }
    QLabel *messageLabel() const { return message_; }

private:
    QLabel *title_ = nullptr;
    QLabel *message_ = nullptr;
    std::vector<QPushButton *> buttons_;
};

// Opens the dialog and answers its result once it closes; a dialog that is destroyed before it
// closes (its window went away) answers Rejected. The dialog is deleted afterwards: at once, or
// deleteAfterMs later, hidden meanwhile, for a dialog whose destruction is costly (the start-up
// download's, a row for every list) and would add to the turn that shows the next screen. Other
// events keep being handled while it is open.
QCoro::Task<int> execDialog(QDialog *dialog, int deleteAfterMs = 0);

// Shows an alert dialog over the window of context and answers the result of the button that
// closed it (Rejected when closed any other way).
QCoro::Task<int> showAlert(const AlertDialogContent &content, QWidget *context);

} // namespace quillomar
