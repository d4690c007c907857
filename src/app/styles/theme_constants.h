#pragma once
// Every colour, radius, spacing and type size of the visual design, in one place. Colours are
// 0xAARRGGBB values (QColor::fromRgba); sizes are device-independent pixels.

#include <QtGlobal>

namespace quillomar::theme {

// The colour roles of one scheme (light or dark).
struct SchemeRgba {
    quint32 primary;
    quint32 onPrimary;
    quint32 primaryContainer;
    quint32 onPrimaryContainer;
    quint32 secondary;
    quint32 onSecondary;
    quint32 secondaryContainer;
    quint32 onSecondaryContainer;
    quint32 tertiary;
    quint32 onTertiary;
    quint32 tertiaryContainer;
    quint32 onTertiaryContainer;
    quint32 error;
    quint32 onError;
    quint32 errorContainer;
    quint32 surface;
    quint32 onSurface;
    quint32 onSurfaceVariant;
    quint32 outline;
    quint32 outlineVariant;
    quint32 shadow;
    quint32 scrim;
    quint32 screenBackground;
};

inline constexpr quint32 kWhite = 0xFFFFFFFF;
inline constexpr quint32 kBlack = 0xFF000000;
inline constexpr quint32 kNavy = 0xFF1E2553;

inline constexpr SchemeRgba kLightScheme{
    .primary = kNavy,
    .onPrimary = kWhite,
    .primaryContainer = 0xFFE0E4FA,
    .onPrimaryContainer = kNavy,
    .secondary = 0xFF0E7490,
    .onSecondary = kWhite,
    .secondaryContainer = 0xFFCFFAFE,
    .onSecondaryContainer = 0xFF164E63,
    .tertiary = 0xFFC2410C,
    .onTertiary = kWhite,
    .tertiaryContainer = 0xFFFFEDD5,
    .onTertiaryContainer = 0xFF7C2D12,
    .error = 0xFFB91C1C,
    .onError = kWhite,
    .errorContainer = 0xFFFFEDED,
    .surface = kWhite,
    .onSurface = 0xFF0F172A,
    .onSurfaceVariant = 0xFF475569,
    .outline = 0xFF94A3B8,
    .outlineVariant = 0xFFE2E8F0,
    .shadow = 0x1A0F172A,
    .scrim = 0x990F172A,
    .screenBackground = 0xFFF4F7F8,
};

inline constexpr SchemeRgba kDarkScheme{
    .primary = 0xFFB8C2F5,
    .onPrimary = kNavy,
    .primaryContainer = 0xFF2F3A7A,
    .onPrimaryContainer = 0xFFE0E4FA,
    .secondary = 0xFF67E8F9,
    .onSecondary = 0xFF083344,
    .secondaryContainer = 0xFF155E75,
    .onSecondaryContainer = 0xFFCFFAFE,
    .tertiary = 0xFFFDBA74,
    .onTertiary = 0xFF7C2D12,
    .tertiaryContainer = 0xFF9A3412,
    .onTertiaryContainer = 0xFFFFEDD5,
    .error = 0xFFFCA5A5,
    .onError = 0xFF7F1D1D,
    .errorContainer = 0xFF4A1518,
    .surface = 0xFF111827,
    .onSurface = 0xFFF8FAFC,
    .onSurfaceVariant = 0xFFCBD5E1,
    .outline = 0xFF94A3B8,
    .outlineVariant = 0xFF334155,
    .shadow = kBlack,
    .scrim = 0xCC020617,
    .screenBackground = 0xFF0B1220,
};

// Opacity of the state layers drawn over a control (hover, press) and of disabled content.
namespace state {
inline constexpr double kHoverOpacity = 0.08;
inline constexpr double kPressedOpacity = 0.12;
inline constexpr double kDisabledContainerOpacity = 0.12;
inline constexpr double kDisabledContentOpacity = 0.38;
inline constexpr double kDisabledBorderOpacity = 0.60;
} // namespace state

// Corner radii.
namespace radius {
inline constexpr int kTextField = 12;
inline constexpr int kButton = 12;
inline constexpr int kIconButton = 12;
inline constexpr int kCard = 16;
inline constexpr int kDialog = 20;
inline constexpr int kChip = 10;
inline constexpr int kTooltip = 8;
inline constexpr int kProgress = 2;
} // namespace radius

// Sizes and inner spacing of controls.
namespace metrics {
inline constexpr int kMinTapTarget = 48;
inline constexpr int kIconSize = 24;
inline constexpr int kSelectionIndicator = 18;
inline constexpr int kComboArrowInset = 12; // check boxes and radio buttons
inline constexpr int kTextFieldPaddingH = 16;
inline constexpr int kTextFieldPaddingV = 14;
inline constexpr int kButtonPaddingH = 20;
inline constexpr int kButtonPaddingV = 12;
inline constexpr int kTextButtonPaddingH = 16;
inline constexpr int kTextButtonPaddingV = 12;
inline constexpr int kChipPaddingH = 8;
inline constexpr int kChipPaddingV = 6;
inline constexpr int kTabPaddingH = 16;
inline constexpr int kTabPaddingV = 12;
inline constexpr int kTabIndicator = 3;
inline constexpr int kTooltipPaddingH = 8;
inline constexpr int kTooltipPaddingV = 4;
inline constexpr int kProgressThickness = 4;
inline constexpr int kBorder = 1;
inline constexpr int kFocusBorder = 2;
inline constexpr int kDivider = 1;
inline constexpr int kTooltipDelayMs = 450;
} // namespace metrics

// Type sizes (pixel sizes) and weights.
namespace type {
inline constexpr int kBody = 14;        // the default text size
inline constexpr int kBodySmall = 12;
inline constexpr int kLabel = 14;       // button labels
inline constexpr int kTitle = 16;       // small titles (the alert banner's title)
inline constexpr int kTitleLarge = 22;
inline constexpr int kHeadline = 24;
inline constexpr int kBoldWeight = 700;
} // namespace type

// The drop-down alert banner.
namespace alert {
inline constexpr quint32 kSuccess = 0xFF15803D;
inline constexpr quint32 kWarning = 0xFFB45309;
inline constexpr quint32 kError = 0xFFB91C1C;
inline constexpr quint32 kForeground = kWhite;
inline constexpr quint32 kPressedOverlay = 0x1FFFFFFF; // white at 12 percent while pressed
inline constexpr quint32 kCloseHover = 0x1FFFFFFF;     // the close button: white at 12 percent
inline constexpr quint32 kClosePressed = 0x33FFFFFF;   // and at 20 percent while pressed
inline constexpr int kInsetTop = 18;
inline constexpr int kInsetBottom = 18;
inline constexpr int kPaddingLeading = 12;
inline constexpr int kPaddingTrailing = 12;
inline constexpr int kPaddingTrailingWithClose = 4;
inline constexpr int kIconSize = 34;
inline constexpr int kIconGap = 10;
inline constexpr int kTitleMessageGap = 6;
inline constexpr int kCloseIconSize = 24;
inline constexpr int kCloseButtonSize = 48;
inline constexpr int kTitleSize = type::kTitle;
inline constexpr int kMessageSize = type::kBody;
} // namespace alert

// Shadows of the panels that stand above the screen.
namespace elevation {
inline constexpr quint32 kDialogShadow = 0x5A000000;   // black at 35 percent
inline constexpr quint32 kKeyboardShadow = 0x661E2553; // navy at 40 percent
inline constexpr quint32 kBusyVeil = 0x33000000;       // over a form while it saves: black at 20 percent
} // namespace elevation

// The short message bar at the foot of the window (a scanned code that found nothing), the same
// in both schemes.
namespace snackbar {
inline constexpr quint32 kBackground = 0xFF323232;
inline constexpr quint32 kForeground = kWhite;
} // namespace snackbar

// The camera sheet: what stands round the picture and the frame that shows where to aim.
namespace camera {
inline constexpr quint32 kBackdrop = kBlack;
inline constexpr quint32 kAimFrame = kWhite;
} // namespace camera

// A printed page as the preview shows it.
inline constexpr quint32 kPaper = kWhite;

// The hues a picture without an image takes its tones from (chosen by the product's name).
inline constexpr quint32 kPlaceholderSeeds[] = {0xFF1E88E5, 0xFF00897B, 0xFF43A047, 0xFFF4511E, 0xFF8E24AA,
                                                0xFFD81B60, 0xFFFFB300, 0xFF3949AB, 0xFF6D4C41, 0xFF00ACC1};

// The brand mark.
namespace brand {
inline constexpr quint32 kOnLight = kNavy;
inline constexpr quint32 kOnDark = kWhite;
inline constexpr double kFallbackTextScale = 0.5;
inline constexpr int kFallbackWeight = 900;
} // namespace brand

} // namespace quillomar::theme
