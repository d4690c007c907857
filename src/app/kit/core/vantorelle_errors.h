#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace quillomar {

// The service kit's state error: an operation asked for a part of the kit that is not set up.
class VantorelleStateError : public std::logic_error {
public:
    explicit VantorelleStateError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The service kit's unsupported-operation error: the platform lacks what the operation needs.
class VantorelleUnsupportedError : public std::runtime_error {
public:
    explicit VantorelleUnsupportedError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The text form of an error as the kit shows it: "Bad state: " or "Unsupported operation: "
// before the kit's own errors' messages, the message of anything else.
QString vantorelleErrorText(std::exception_ptr error);

} // namespace quillomar
