/*
 * Builds and runs a modal form that asks for confirmation and takes an optional multi-line note.
 * ask() creates the dialog and suspends until it ends; the constructor assembles the widgets from
 * the Content and ties each edit to limit(), which cuts the text and refreshes the counter. Both
 * buttons end the dialog through done(), and only the accepted outcome carries the note back to
 * the awaiting caller.
 */
#include "features/home/invoice_side_view/presentation/sale_note_dialog.h"

#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

namespace quillomar {

SaleNoteDialog::SaleNoteDialog(const Content &content, QWidget *context) : OverlayDialog(context)
{
    using namespace widget_metrics;
    setObjectName(content.identifier);
    // The padding is added for both sides, so the text column itself can grow to 420 pixels.
    panel()->setMaximumWidth(420 + 2 * kDialogPadding);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::all(kDialogPadding));
    column->setSpacing(space::kSm);
    column->addWidget(new GlyphView(content.icon, &ColorScheme::primary, 28, panel()), 0, Qt::AlignHCenter);
    auto *title = new QLabel(translate(content.titleKey), panel());
    WidgetStyle::setFont(title, kHeadline, 500);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto *message = new QLabel(translate(content.messageKey), panel());
    WidgetStyle::setFont(message, kBody, 400);
    message->setWordWrap(true);
    column->addWidget(message);
    // These texts skip translate() and are numbered from 0 in their object names: three lines give
    // sale-note-line-0 to sale-note-line-2.
    int index = 0;
    for (const QString &text : content.lines) {
        auto *line = new QLabel(text, panel());
        line->setObjectName(QStringLiteral("sale-note-line-") + QString::number(index++));
        WidgetStyle::setFont(line, kBodyLarge, 500);
        line->setWordWrap(true);
        column->addWidget(line);
    }
    column->addSpacing(space::kLg);
    auto *noteLabel = new QLabel(translate(QStringLiteral("sale_note_optional")), panel());
    WidgetStyle::setFont(noteLabel, kBodySmall, 500);
    column->addWidget(noteLabel);
    note_ = new QPlainTextEdit(panel());
    note_->setObjectName(QStringLiteral("sale-note-input"));
    note_->setAccessibleName(translate(QStringLiteral("sale_note_optional")));
    // Tab moves the focus on to the buttons instead of putting a tab character into the note.
    note_->setTabChangesFocus(true);
    // Two whole lines in view: Enter starts the second one, which must not scroll the first away.
    note_->ensurePolished();
    // With a line spacing of 20, a document margin of 4 and a frame of 1 this gives 40 + 8 + 2 + 4
    // = 54 pixels. The polish has to come first, since a style applied afterwards could change the
    // font measured here.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + int(2 * note_->document()->documentMargin())
                          + 2 * note_->frameWidth() + 4);
    column->addWidget(note_);
    counter_ = new QLabel(QStringLiteral("0/%1").arg(kMaxNoteLength), panel());
    counter_->setObjectName(QStringLiteral("sale-note-counter"));
    WidgetStyle::setFont(counter_, kBodySmall, 400);
    column->addWidget(counter_, 0, Qt::AlignRight);
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { limit(); });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    auto *cancel = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel->setObjectName(QStringLiteral("sale-note-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setMinimumSize(64, 48);
    // An auto-default button becomes the dialog's default while it has the focus, which would
    // displace the confirm button chosen below.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto *confirm = new QPushButton(translate(content.confirmKey), panel());
    confirm->setObjectName(QStringLiteral("sale-note-confirm"));
    confirm->setMinimumSize(64, 48);
    confirm->setAutoDefault(false);
    connect(confirm, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    setDefaultButton(confirm);
    setInitialFocus(note_);
}

QString SaleNoteDialog::note() const
{
    return note_->toPlainText().trimmed();
}

// Runs after every text change, so pasted text is held to the limit like typed text. The length is
// counted before trimming, so outer spaces and line breaks use up room although note() drops them.
void SaleNoteDialog::limit()
{
    const QString text = note_->toPlainText();
    if (text.size() > kMaxNoteLength) {
        // setPlainText() emits textChanged, which would enter limit() again; the blocker holds
        // that back until this block ends.
        const QSignalBlocker blocker(note_);
        note_->setPlainText(text.left(kMaxNoteLength));
        // Replacing the text puts the cursor at the start, so it is moved to where typing was cut
        // off.
        note_->moveCursor(QTextCursor::End);
    }
    // text still holds the uncut input here, hence the minimum: 260 pasted characters show as
    // 250/250.
    counter_->setText(QStringLiteral("%1/%2").arg(std::min<qsizetype>(text.size(), kMaxNoteLength)).arg(kMaxNoteLength));
}

QCoro::Task<std::optional<QString>> SaleNoteDialog::ask(Content content, QWidget *context)
{
    auto *dialog = new SaleNoteDialog(content, context);
    QPointer<SaleNoteDialog> guard(dialog);
    QString note;
    // The note is copied while the dialog is reporting its acceptance, so nothing after the await
    // has to touch the dialog. The captured reference stays valid during the suspension because
    // note lives in the coroutine frame.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &note] { note = dialog->note(); });
    const int result = co_await execDialog(dialog);
    // An empty string and nullopt mean different things to the caller: confirmed without a note,
    // and not confirmed.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return note;
}

} // namespace quillomar
