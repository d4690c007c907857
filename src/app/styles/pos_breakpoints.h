#pragma once

#include <QString>

namespace quillomar {

// The three layouts of the sales screen, chosen by the usable width.
enum class PosLayout {
    phone,
    tablet,
    desktop,
};

// Below 720 logical pixels: phone; below 1180: tablet; anything else (an unbounded width
// included): desktop. The caller passes its width minus the left and right safe-area insets.
PosLayout posLayoutForWidth(double usableWidth);

// "PosLayout.phone", "PosLayout.tablet", "PosLayout.desktop".
QString toString(PosLayout layout);

} // namespace quillomar
