/*
 * Strips input controls of their native look so that the surrounding field can draw it, and
 * colours them from the theme. Each style sheet is built inside a followTheme callback that reads
 * the current colours when it runs. Line edits share the rule for general controls, while combo
 * boxes need their own because of the arrow and the popup list.
 */
#include "features/form_fields/text_input_style.h"

#include "styles/theme_controller.h"
#include "widgets/widget_style.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>

namespace quillomar {

void styleFieldLineEdit(QLineEdit *edit)
{
    edit->setFrame(false);
    styleFieldControl(edit);
}

void styleFieldControl(QWidget *control)
{
    // Set as a font besides the style sheet's font-size, so that a caller can measure text right
    // afterwards, as TextForm does for its minimum height.
    control->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
    followTheme(control, [control] {
    const WidgetColors &c = WidgetStyle::colors();
    // The class name serves as the selector, so a QLineEdit gets "QLineEdit { ... }" and children
    // of other classes are left alone. The first arg call fills %1 to %4 in one pass, the next two
    // fill %5 and %6.
    control->setStyleSheet(QStringLiteral("%1 { background: transparent; border: none; padding: 0px; color: %2; "
                                          "selection-background-color: %3; selection-color: %4; font-size: %5px; }\n"
                                          "%1:disabled { color: %6; }")
                               .arg(QString::fromLatin1(control->metaObject()->className()),
                                    WidgetStyle::css(c.onSurface), WidgetStyle::css(c.primary),
                                    WidgetStyle::css(c.onPrimary))
                               .arg(widget_metrics::kBodyLarge)
                               .arg(WidgetStyle::css(WidgetStyle::withOpacity(c.onSurface, 0.38))));
    });
}

// Styles the combo box of a drop-down field: no frame or arrow of its own (the field draws the
// outline and a chevron), and a list-style menu with one elided line per item.
void styleFieldComboBox(QComboBox *combo)
{
    combo->setFrame(false);
    // An explicit list view makes the popup honour the ::item rules below, such as the minimum
    // height, which a platform's own popup may ignore. The combo box owns it.
    combo->setView(new QListView(combo));
    combo->view()->setTextElideMode(Qt::ElideRight);
    combo->setFont(WidgetStyle::font(widget_metrics::kBodyLarge));
    // The width hint comes from six characters and not from the longest item, so one long label
    // cannot widen the form.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    followTheme(combo, [combo] {
    const WidgetColors &c = WidgetStyle::colors();
    // The drop-down and arrow get no width, which leaves the whole control to the text. %1 occurs
    // twice and gives the closed box and the list the same text colour.
    combo->setStyleSheet(
        QStringLiteral("QComboBox { background: transparent; border: none; padding: 0px; color: %1; font-size: %2px; }\n"
                       "QComboBox::drop-down { border: none; width: 0px; }\n"
                       "QComboBox::down-arrow { image: none; width: 0px; }\n"
                       "QComboBox QAbstractItemView { background-color: %3; color: %1; border: 1px solid %4; "
                       "selection-background-color: %5; selection-color: %6; outline: none; padding: 4px; }\n"
                       "QComboBox QAbstractItemView::item { min-height: 40px; padding: 0px 12px; }")
            .arg(WidgetStyle::css(c.onSurface))
            .arg(widget_metrics::kBodyLarge)
            .arg(WidgetStyle::css(c.surface), WidgetStyle::css(c.outlineVariant),
                 WidgetStyle::css(c.primaryContainer), WidgetStyle::css(c.onPrimaryContainer)));
    });
}

} // namespace quillomar
