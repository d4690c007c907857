#pragma once

#include <QColor>

#include <optional>

class QWidget;

namespace quillomar {

// The look of a service-kit page. A colour that is not valid (QColor()) is absent. The kit's
// pages paint with the accent colour only.
struct VantorelleTheme {
    // Titles, buttons and focus marks of the kit's pages.
    QColor accentColor;
    QColor brandColor;
    QColor secondaryColor;
    double cornerRadius = 12;

    // The accent colour, or the primary colour of the application's theme when there is none.
    QColor accent(const QWidget *context = nullptr) const;
    // A new theme in which each given (valid) colour replaces this one's.
    VantorelleTheme copyWith(const QColor &accent = QColor(), const QColor &secondary = QColor(),
                             const QColor &brand = QColor()) const;
    // This theme when other is absent, else this with other's colours where it has them.
    VantorelleTheme merge(const std::optional<VantorelleTheme> &other) const;

    bool operator==(const VantorelleTheme &) const = default;
};

// The colour of text and symbols on a filled accent: white on a dark accent, near black on a
// light one (the dark theme's primary colour is light).
QColor vantorelleOnAccent(const QColor &accent);

// The filled note a kit page shows after an action: green when it worked, red when it failed.
QColor vantorelleOutcomeColour(bool success);

} // namespace quillomar
