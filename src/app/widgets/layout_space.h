#pragma once

#include <QMargins>

namespace quillomar::space {

// The steps of room around and between the controls of dialogs and sheets, in
// device-independent pixels: one scale, so that every dialog keeps the same rhythm and a step is
// changed in one place. No room at all stays a plain 0.
inline constexpr int kHairline = 1; // inside a one-pixel outline
inline constexpr int kTight = 2;    // between lines of text that belong together
inline constexpr int kXs = 4;
inline constexpr int kSm = 8;
inline constexpr int kMd = 12;
inline constexpr int kLg = 16;
inline constexpr int kXl = 20;
inline constexpr int kXxl = 24; // a dialog's padding along its edges
inline constexpr int kXxxl = 32;

// The same room on every side.
constexpr QMargins all(int room)
{
    return QMargins(room, room, room, room);
}

// One room at the start and end edges, another at the top and bottom.
constexpr QMargins sides(int horizontal, int vertical)
{
    return QMargins(horizontal, vertical, horizontal, vertical);
}

// Inside a tinted note or a framed box of text.
inline constexpr QMargins kNotePadding{kMd, 10, kMd, 10};

} // namespace quillomar::space
