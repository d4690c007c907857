/*
 * Carries the kit's error messages as UTF-8 and turns a caught exception into display text.
 */
#include "kit/core/vantorelle_errors.h"

#include "utils/error_text.h"

namespace quillomar {

VantorelleStateError::VantorelleStateError(const QString &message) : std::logic_error(message.toStdString()) {}

VantorelleUnsupportedError::VantorelleUnsupportedError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// error must hold an exception, as std::rethrow_exception does not accept null. The kit's types
// are caught before std::exception, their common base, which would otherwise take them and lose
// the prefixes.
QString vantorelleErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VantorelleStateError &e) {
        return QStringLiteral("Bad state: ") + e.message();
    } catch (const VantorelleUnsupportedError &e) {
        return QStringLiteral("Unsupported operation: ") + e.message();
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace quillomar
