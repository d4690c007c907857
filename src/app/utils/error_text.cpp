/*
 * Turns a caught exception into text by rethrowing it inside a try block, so that the catch
 * clauses tell standard exceptions from other thrown objects.
 */
#include "utils/error_text.h"

#include <QDebug>

namespace quillomar {

QString errorText(const std::exception_ptr &error)
{
    try {
        // std::rethrow_exception needs a non-null pointer, so an empty one goes to the fixed text.
        if (error)
            std::rethrow_exception(error);
        return QStringLiteral("(no error)");
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString currentErrorText()
{
    return errorText(std::current_exception());
}

void warnCurrentError(QStringView what)
{
    qWarning().noquote() << what.toString() + QStringLiteral(": ") + currentErrorText();
}

} // namespace quillomar
