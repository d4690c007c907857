/*
 * Gives an error payload its text and its hash by visiting the variant, so a new alternative needs
 * a branch in both visitors.
 */
#include "packages/event_handler/core/pos_error.h"

#include "runtime/overloaded.h"

#include <QHash>

namespace quillomar {

QString toString(const PosError &error)
{
    return std::visit(Overloaded{[](const pos_error::Message &m) {
                          if (m.invoiceNo.isEmpty())
                              return QStringLiteral("PosError.message(message: %1)").arg(m.message);
                          // Filling both markers in one call keeps a "%2" inside the message from
                          // being replaced by the invoice number.
                          return QStringLiteral("PosError.message(message: %1, invoiceNo: %2)").arg(m.message, m.invoiceNo);
                      }},
                      error);
}

std::size_t hashOf(const PosError &error)
{
    return std::visit(Overloaded{[&](const pos_error::Message &m) {
                          return (error.index() * 31u) ^ static_cast<std::size_t>(qHash(m.message))
                              ^ (static_cast<std::size_t>(qHash(m.invoiceNo)) << 1);
                      }},
                      error);
}

} // namespace quillomar
