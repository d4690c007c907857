#include "packages/event_handler/core/pos_error.h"

#include "runtime/overloaded.h"

#include <QHash>

namespace quillomar {

QString toString(const PosError &error)
{
    return std::visit(Overloaded{[](const pos_error::Message &m) {
                          return QStringLiteral("PosError.message(message: %1)").arg(m.message);
                      }},
                      error);
}

std::size_t hashOf(const PosError &error)
{
    return std::visit(Overloaded{[&](const pos_error::Message &m) {
                          return (error.index() * 31u) ^ static_cast<std::size_t>(qHash(m.message));
                      }},
                      error);
}

} // namespace quillomar
