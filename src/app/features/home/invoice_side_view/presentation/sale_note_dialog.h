#pragma once

#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

class QPlainTextEdit;
class QLabel;

namespace quillomar {

// Asks the cashier to confirm an action on the open sale and to add an optional note (at most
// 250 characters). Confirming gives the note trimmed, possibly empty; "cancel" or a tap
// outside gives nothing.
class SaleNoteDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNoteLength = 250;

    struct Content {
        QString identifier;
        QString titleKey;
        QString messageKey;
        QString confirmKey;
        Glyph icon = Glyph::check;
        QStringList lines; // already translated
    };

    SaleNoteDialog(const Content &content, QWidget *context);

    QPlainTextEdit *noteEntry() const { return note_; }
    QString note() const;

    // Opens the dialog and gives the note once it is confirmed, or nothing.
    static QCoro::Task<std::optional<QString>> ask(Content content, QWidget *context);

private:
    void limit();

    QPlainTextEdit *note_ = nullptr;
    QLabel *counter_ = nullptr;
};

} // namespace quillomar
