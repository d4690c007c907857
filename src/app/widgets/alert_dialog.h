#pragma once

#include "widgets/glyph_icons.h"

#include <QColor>
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace quillomar {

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
struct AlertDialogSpec {
    QString objectName;
    std::optional<Glyph> icon;
    // The icon's colour; the primary colour when not valid.
    QColor iconColour;
    QString title;
    QString message;
    // The message scrolls when it is taller than the screen allows.
    bool scrollable = false;
    // Line height of the message as a multiple of the font's (1.0: the font's own).
    double lineHeight = 1.0;
    std::vector<DialogAction> actions;
};

// The modal alert dialog of the application: a surface card with corners 20 and 24 pixels of
// padding, the icon centred above a centred headline (24 px), the message (14 px) in the
// on-surface-variant colour, and the buttons aligned at the end edge, 8 pixels apart. 280 to 560
// pixels wide. The escape key closes it with Rejected. While it is open, a scrim dims the
// window it stands over.
class AlertDialog : public QDialog {
    Q_OBJECT
public:
    AlertDialog(const AlertDialogSpec &spec, QWidget *parent = nullptr);
    ~AlertDialog() override;

    QPushButton *button(const QString &objectName) const;
    QLabel *titleLabel() const { return title_; }
    QLabel *messageLabel() const { return message_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void removeScrim();

    QLabel *title_ = nullptr;
    QLabel *message_ = nullptr;
    std::vector<QPushButton *> buttons_;
    QPushButton *initialFocus_ = nullptr;
    QPointer<QWidget> scrim_;
};

// Opens the dialog (modal to its window) and answers its result once it closes; a dialog that
// is destroyed before it closes (its window went away) answers Rejected. The dialog is deleted
// afterwards. Other events keep being handled while it is open.
QCoro::Task<int> execDialog(QDialog *dialog);

} // namespace quillomar
