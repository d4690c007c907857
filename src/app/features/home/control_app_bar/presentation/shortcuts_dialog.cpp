/*
 * Builds the dialog that lists the keyboard shortcuts with their keys. The constructor makes
 * everything in one pass: a header with the close button, a scrolling list with one row per
 * binding, and notes below it that depend on which bindings were given. The static show creates
 * the dialog and completes when it closes. Nothing is refreshed later, so the rows reflect the
 * bindings as they were on opening.
 */
#include "features/home/control_app_bar/presentation/shortcuts_dialog.h"

#include "localization/localization_service.h"
#include "widgets/dialog_header.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// One row: the title and, at the trailing side, the key label in a rounded box that always
// reads left to right.
QWidget *shortcutRow(const QString &title, const QString &keyLabel, const QString &name)
{
    const auto &colors = WidgetStyle::colors();
    auto *row = new QWidget;
    row->setObjectName(name);
    // Assistive tools get key and title as one phrase, the key first, such as "F1, " followed by
    // the title.
    row->setAccessibleName(keyLabel + QStringLiteral(", ") + title);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto *text = new QLabel(title);
    text->setWordWrap(true);
    WidgetStyle::setFont(text, widget_metrics::kBody);
    // The title takes all the spare width and wraps within it, while the key box keeps its own
    // size.
    layout->addWidget(text, 1);
    auto *key = new QLabel(keyLabel);
    key->setObjectName(name + QStringLiteral("-key"));
    key->setLayoutDirection(Qt::LeftToRight);
    // Key labels are shown literally, so a character such as "<" is not taken for markup.
    key->setTextFormat(Qt::PlainText);
    WidgetStyle::setFont(key, widget_metrics::kBody, 800);
    key->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 4px 10px; }")
                           .arg(WidgetStyle::css(colors.secondaryContainer), WidgetStyle::css(colors.onSecondaryContainer)));
    layout->addWidget(key, 0);
    return row;
}

// The translation key also ends the object name, so each note can be found on its own.
QLabel *note(const QString &key)
{
    auto *label = new QLabel(translate(key));
    label->setObjectName(QStringLiteral("shortcuts-note-") + key);
    label->setWordWrap(true);
    WidgetStyle::setFont(label, widget_metrics::kBodySmall);
    WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurfaceVariant);
    return label;
}

} // namespace

ShortcutsDialog::ShortcutsDialog(const std::vector<PosShortcutBinding> &bindings, QWidget *context)
    : OverlayDialog(context)
{
    setObjectName(QStringLiteral("shortcuts-dialog"));
    panel()->setMaximumSize(480, 640);
    panel()->setMinimumWidth(360);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    DialogHeaderContent header;
    header.title = translate(QStringLiteral("shortcuts"));
    header.titleName = QStringLiteral("shortcuts-title");
    header.titleSize = 20;
    header.titleWeight = 800;
    header.closeName = QStringLiteral("shortcuts-close");
    header.closeKind = DialogCloseKind::toolButton;
    header.closeSize = 0;
    const DialogHeader built = buildDialogHeader(header, panel());
    connect(built.close, &QAbstractButton::clicked, this, &QDialog::reject);
    column->addLayout(built.row);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The branch picker's F1 is not taken from the bindings, so its row is added by hand and
    // appears even when the list is empty.
    rows->addWidget(shortcutRow(translate(QStringLiteral("set_business_location")), QStringLiteral("F1"),
                                QStringLiteral("shortcut-row-branch")));
    bool anyPrintable = false;
    for (const auto &binding : bindings) {
        const auto &copy = PosShortcutActionCopy::of(binding.action);
        rows->addWidget(shortcutRow(translate(QLatin1String(copy.labelKey)), binding.label(),
                                    QStringLiteral("shortcut-row-") + QLatin1String(copy.configKey)));
        // Remembers whether at least one binding is printable, which decides on the letter note
        // below.
        anyPrintable = anyPrintable || binding.isPrintable();
    }
    // Takes up the leftover height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("shortcuts-list"));
    scroll->setWidget(list);
    // Lets the list follow the width of the scroll area, which makes long titles wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    WidgetStyle::makeTransparent(scroll);
    column->addWidget(scroll, 1);
    // With no bindings neither note appears; with only non-printable ones the first appears alone;
    // one printable binding brings both.
    if (!bindings.empty())
        column->addWidget(note(QStringLiteral("shortcuts_from_web")));
    if (anyPrintable)
        column->addWidget(note(QStringLiteral("shortcuts_letter_note")));
    setInitialFocus(built.close);
}

QCoro::Task<> ShortcutsDialog::show(const std::vector<PosShortcutBinding> &bindings, QWidget *context)
{
    // The constructor reads the bindings before the first suspension and keeps no reference to
    // them, so the caller's vector need not outlive the open dialog.
    co_await execDialog(new ShortcutsDialog(bindings, context));
}

} // namespace quillomar
