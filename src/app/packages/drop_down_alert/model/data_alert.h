#pragma once

#include <QString>

namespace quillomar {

// The kinds of alert banner.
enum class TypeAlert { success, warning, error };

// The window edge a banner is anchored to.
enum class AlertPosition { top, bottom };

// "TypeAlert.success", "TypeAlert.warning", "TypeAlert.error".
QString toString(TypeAlert type);
// "AlertPosition.top", "AlertPosition.bottom".
QString toString(AlertPosition position);

} // namespace quillomar
