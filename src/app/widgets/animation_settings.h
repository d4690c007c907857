#pragma once

#include <optional>

namespace quillomar {

// Whether the operating system's accessibility settings ask applications not to animate.
// Read each time an animation starts, so a change of the setting applies to the next one.
class AnimationSettings {
public:
    static bool disabled();
    // Replaces the platform's answer (tests, or a preference of the application); nullopt
    // goes back to asking the platform.
    static void setOverride(std::optional<bool> disabled);
};

} // namespace quillomar
