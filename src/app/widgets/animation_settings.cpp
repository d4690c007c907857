#include "widgets/animation_settings.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillomar {

namespace {
std::optional<bool> g_override;
} // namespace

bool AnimationSettings::disabled()
{
    if (g_override)
        return *g_override;
#ifdef _WIN32
    // "Show animations in Windows" (Ease of Access): the switch other applications honour.
    BOOL animate = TRUE;
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0))
        return animate == FALSE;
    return false;
#else
    // Qt offers no portable reading of this setting on other desktops; animate.
    return false;
#endif
}

void AnimationSettings::setOverride(std::optional<bool> disabled)
{
    g_override = disabled;
}

} // namespace quillomar
