#pragma once

#include "localization/localization_service.h"

#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QPushButton;

namespace quillomar {

// What the user is told when start-up ends before the root window exists: a translation key
// that says what happened and what to do, and its parameters.
struct StartupFailureMessage {
    QString key;
    TranslationParams params;

    // The text in the interface language (or, before that is chosen, in the saved or the
    // device's language).
    QString text() const;
};

// Chooses the message for an error that ended start-up:
//   another process holds the box database          -> "startup_already_open"
//   the database file is damaged (and was moved aside) -> "startup_database_damaged" (@path: where it was kept)
//   the database file is read-only                  -> "startup_database_read_only" (@path: the file)
//   a store's folder cannot be created or written    -> "startup_folder_not_writable" (@path: the folder)
//   anything else                                    -> "startup_failed_details" (@reason: the error's text)
StartupFailureMessage startupFailureMessage(const std::exception_ptr &error);

// Makes the translation look-up answer before the localization service exists: the saved
// language when the preference store is open, else the device's. Does nothing once a language
// is in use.
void chooseStartupFailureLanguage();

// A small plain window of its own for a start-up failure: title, the message and a close
// button, in the theme's colours. It stands alone because the root window, and with it every
// dialog, does not exist yet.
class StartupFailureWindow final : public QWidget {
    Q_OBJECT
public:
    explicit StartupFailureWindow(const QString &message, QWidget *parent = nullptr);

    QString message() const;
    QPushButton *closeButton() const { return close_; }

protected:
    // Enter and Escape close it, as they would answer a dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *message_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace quillomar
