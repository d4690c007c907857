#pragma once

#include <QString>

#include <exception>

namespace quillomar {

// The text of an error as logs and failures show it: what() of a standard exception,
// "unknown error" for anything else, "(no error)" for an empty pointer.
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);

// The text of the error being handled; call inside a catch block only.
QString currentErrorText();

// Logs the error being handled as a warning, after what failed and why the program goes on
// ("Deleting the account: a preference key stays, the clearing is told incomplete"), so that
// a failure a handler gets past is still on record. Call inside a catch block only.
void warnCurrentError(QStringView what);

} // namespace quillomar
