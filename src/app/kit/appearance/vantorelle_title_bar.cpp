/*
 * Lays out a back button, a title and a divider line, and colours them from the application's
 * current colours. The colouring sits in one method, which runs at the end of construction, after
 * a new title colour and when the layout direction changes. Closing the page is a static method,
 * so that a page's own key handling can take the same path as the back button.
 */
#include "kit/appearance/vantorelle_title_bar.h"

#include "kit/appearance/vantorelle_appearance_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

VantorelleTitleBar::VantorelleTitleBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("vantorelle-title-bar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 8, 8, 8);
    back_ = new QToolButton(this);
    back_->setObjectName(kBack);
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFixedSize(40, 40);
    back_->setIconSize(QSize(24, 24));
    connect(back_, &QToolButton::clicked, this, [this] { closePage(this); });
    row->addWidget(back_);
    title_ = WidgetStyle::label(title, widget_metrics::kHeadline, widget_metrics::kBoldWeight, this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    row->addWidget(title_, 1);
    // Balances the back button so that the title stays centred on the page.
    row->addSpacing(40);
    column->addLayout(row);
    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(divider_);
    // Comes last because it styles the title, the divider and the back button, which must all
    // exist by then.
    restyle();
}

void VantorelleTitleBar::setTitleColour(const QColor &colour)
{
    titleColour_ = colour;
    restyle();
}

void VantorelleTitleBar::closePage(QWidget *inside)
{
    QWidget *page = inside;
    // The walk goes on to the top instead of stopping at the first match, so with nested scopes
    // the outermost one is closed. Without a scope the given widget itself is closed, and a null
    // one does nothing.
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        if (qobject_cast<VantorelleAppearanceScope *>(w))
            page = w;
    }
    if (page)
        page->close();
}

void VantorelleTitleBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The back chevron is mirrored when its icon is made, so a change of direction needs a new
    // icon.
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void VantorelleTitleBar::restyle()
{
    const WidgetColors &c = WidgetStyle::colors();
    // An invalid title colour, as before the first setTitleColour, means the normal text colour.
    const QColor colour = titleColour_.isValid() ? titleColour_ : c.onSurface;
    WidgetStyle::setTextColour(title_, colour, true);
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(WidgetStyle::css(c.outlineVariant)));
    // A radius of 20 on a 40-pixel button makes the hover background a circle.
    back_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; "
                                        "padding: 0px; min-width: 40px; max-width: 40px; min-height: 40px; "
                                        "max-height: 40px; }"
                                        "QToolButton:hover { background: %1; }")
                             .arg(WidgetStyle::css(WidgetStyle::withOpacity(c.onSurface, 0.08))));
    back_->setIcon(glyphIcon(Glyph::chevronBack, GlyphColour(c.onSurface), {}, layoutDirection() == Qt::RightToLeft));
}

} // namespace quillomar
