#pragma once

#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QMargins>
#include <QString>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace quillomar {

namespace widget_metrics {
// A dialog header's icon and title, unless the dialog asks for others.
inline constexpr int kHeaderIconSize = 28;
inline constexpr int kHeaderTitleSize = 22;
} // namespace widget_metrics

// How a dialog's close button is drawn: a flat push button (the dialogs whose other buttons are
// push buttons) or a tool button (the sheets and forms whose header buttons are tool buttons).
enum class DialogCloseKind { textButton, toolButton };

// What the header row along the top of a dialog shows, from the start edge: an optional icon,
// the title with an optional subtitle under it, and the close button at the end edge.
struct DialogHeaderContent {
    std::optional<Glyph> icon;
    // The icon's colour; the primary colour when empty.
    GlyphColour iconColour;
    int iconSize = widget_metrics::kHeaderIconSize;

    QString title;
    QString titleName;
    int titleSize = widget_metrics::kHeaderTitleSize;
    int titleWeight = widget_metrics::kBoldWeight;
    // The title gives up width to the buttons beside it (a narrow sheet) instead of widening the
    // dialog to its whole text.
    bool titleShrinks = false;

    // A line of smaller text under the title; none when empty.
    QString subtitle;
    QString subtitleName;

    // The close button's object name; no close button when empty.
    QString closeName;
    // The translation key of its tooltip and accessible name.
    QString closeTipKey = QStringLiteral("close");
    DialogCloseKind closeKind = DialogCloseKind::textButton;
    // The button's side; 0 leaves the button its own size, at least the tap target.
    int closeSize = widget_metrics::kMinTapTarget;

    // Room between the parts; -1 takes that of the layout the row is put in.
    int spacing = -1;
    QMargins margins;
};

// The parts of a built header. The row is not installed anywhere: add it to the dialog's column,
// or set it as the layout of a header widget; its widgets are children of the parent given.
struct DialogHeader {
    QHBoxLayout *row = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    // Null when the content names no close button. The caller connects it.
    QAbstractButton *close = nullptr;
};

// Builds the header row of a dialog. With a subtitle the icon and the close button stand at the
// top of the two lines; otherwise they stand centred beside the title.
DialogHeader buildDialogHeader(const DialogHeaderContent &content, QWidget *parent);

// The close button of a dialog or sheet: the cross in the on-surface-variant colour, a 48 pixel
// target by default, its tooltip and accessible name from the key.
QAbstractButton *dialogCloseButton(const DialogHeaderContent &content, QWidget *parent);

} // namespace quillomar
