/*
 * Assembles the top row of a dialog from a description: icon, title with an optional subtitle, and
 * close button. Parts left empty in the description are not created and stay null in the result.
 * The close button can also be built alone, for a caller that lays out its own header. Nothing
 * here reacts to a click; the returned pointers let the caller connect it.
 */
#include "widgets/dialog_header.h"

#include "localization/localization_service.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

QAbstractButton *dialogCloseButton(const DialogHeaderContent &content, QWidget *parent)
{
    QAbstractButton *close = nullptr;
    if (content.closeKind == DialogCloseKind::toolButton) {
        auto *tool = new QToolButton(parent);
        tool->setAutoRaise(true);
        close = tool;
    } else {
        auto *push = new QPushButton(parent);
        push->setProperty("variant", QStringLiteral("text"));
        // Keeps Enter with the dialog's default button even while this one has the focus.
        push->setAutoDefault(false);
        close = push;
    }
    // A positive size is fixed as given, even below the tap target; otherwise the button may grow
    // from that minimum.
    if (content.closeSize > 0)
        close->setFixedSize(content.closeSize, content.closeSize);
    else
        close->setMinimumSize(widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    close->setIconSize(QSize(widget_metrics::kIconSize, widget_metrics::kIconSize));
    close->setObjectName(content.closeName);
    close->setIcon(glyphIcon(Glyph::close, &ColorScheme::onSurfaceVariant));
    close->setToolTip(translate(content.closeTipKey));
    // The button shows only an icon, so a screen reader needs this text.
    close->setAccessibleName(close->toolTip());
    close->setCursor(Qt::PointingHandCursor);
    return close;
}

DialogHeader buildDialogHeader(const DialogHeaderContent &content, QWidget *parent)
{
    DialogHeader header;
    header.row = new QHBoxLayout;
    header.row->setContentsMargins(content.margins);
    // Zero is a real spacing and is applied; only a negative value leaves the layout's inherited
    // one.
    if (content.spacing >= 0)
        header.row->setSpacing(content.spacing);
    const bool twoLines = !content.subtitle.isEmpty();

    if (content.icon) {
        // A colour counts as given if it has either a theme role or a valid fixed colour.
        const GlyphColour colour = content.iconColour.role || content.iconColour.fixed.isValid()
            ? content.iconColour
            : GlyphColour(&ColorScheme::primary);
        header.row->addWidget(new GlyphView(*content.icon, colour, content.iconSize, parent), 0,
                              twoLines ? Qt::AlignTop : Qt::Alignment());
    }

    header.title = WidgetStyle::label(content.title, content.titleSize, content.titleWeight, parent);
    header.title->setObjectName(content.titleName);
    // With Ignored the text no longer sets a minimum width, and the stretch of 1 below gives the
    // title what the other parts leave.
    if (content.titleShrinks)
        header.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (twoLines) {
        auto *titles = new QVBoxLayout;
        titles->setSpacing(space::kTight);
        header.subtitle = WidgetStyle::label(content.subtitle, widget_metrics::kBody, 400, parent);
        header.subtitle->setObjectName(content.subtitleName);
        titles->addWidget(header.title);
        titles->addWidget(header.subtitle);
        header.row->addLayout(titles, 1);
    } else {
        header.row->addWidget(header.title, 1);
    }

    if (!content.closeName.isEmpty()) {
        header.close = dialogCloseButton(content, parent);
        header.row->addWidget(header.close, 0, twoLines ? Qt::AlignTop : Qt::Alignment());
    }
    return header;
}

} // namespace quillomar
