#include "packages/event_handler/core/pos_error.h"

#include <QHash>

namespace quillomar {

QString PosError::toString() const
{
    return QStringLiteral("PosError.message(message: %1)").arg(std::get<Message>(value_).message);
}

std::size_t PosError::hash() const
{
    std::size_t seed = value_.index();
    detail::hashCombine(seed, qHash(std::get<Message>(value_).message));
    return seed;
}

} // namespace quillomar
