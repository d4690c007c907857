/*
 * Runs the opening and closing of a cash register through two dialogs. Each flow function builds
 * its dialog, waits for it, and works with the controller through a guarded pointer, since the
 * controller may go away during the wait. Opening collects an amount and calls the controller
 * after the dialog has ended. Closing hands the dialog a submit handler, so the dialog stays up
 * while the controller works and can show a refusal over the typed count. In both, validators are
 * attached at the first submit, and values are read only after validation has passed.
 */
#include "features/shift_drawer/presentation/register_dialogs.h"

#include "features/core/core.h"
#include "features/form_fields/form_fields.h"
#include "features/shift_drawer/presentation/register_summary_view.h"
#include "features/shift_drawer/presentation/shift_drawer_dialog.h"
#include "runtime/detached_task.h"
#include "localization/localization_service.h"
#include "utils/backend_value.h"
#include "utils/decimal_input_filter.h"
#include "utils/error_text.h"
#include "utils/money.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include <limits>

namespace quillomar {

namespace {

constexpr int kOpenDialogWidth = 420;
constexpr int kCloseDialogWidth = 520;
constexpr int kSideBySideFrom = 420;

QLabel *titleLabel(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(translate(key), parent);
    label->setWordWrap(true);
    WidgetStyle::setFont(label, widget_metrics::kHeadline);
    return label;
}

QPushButton *actionButton(const QString &key, const QString &name, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(translate(key), parent);
    button->setObjectName(name);
    if (!filled)
        button->setProperty("variant", QStringLiteral("text"));
    button->setMinimumSize(filled ? 96 : widget_metrics::kMinTapTarget, widget_metrics::kMinTapTarget);
    // An auto-default button would take over the Enter key on gaining focus; with this off, Enter
    // stays with the button given to setDefaultButton.
    button->setAutoDefault(false);
    return button;
}

BaseFormDescription amountDescription(const QString &key, const QString &label)
{
    BaseFormDescription d;
    d.key = key;
    d.label = label;
    d.isNumeric = true;
    return d;
}

BaseFormDescription countDescription(const QString &key, const QString &label, int initial)
{
    BaseFormDescription d;
    d.key = key;
    d.label = label;
    d.isNumeric = true;
    d.initialValue = QString::number(initial);
    return d;
}

// The fields get their validators only when the form is first submitted: the numeric field
// checks on every change once it has one, and these forms do not judge while the cashier types.
void arm(BaseForm *field, std::optional<QString> (*check)(const QString &))
{
    // Later submits find the validator in place and leave the field alone.
    if (field->description().validator)
        return;
    auto description = field->description();
    description.validator = [check](const QVariant &value) { return check(value.toString()); };
    field->updateDescription(std::move(description));
}

// The minimum follows the dialog's width less 32 but never exceeds the maximum. For a width of
// 420, a dialog 1000 wide pins the panel at 420, while one 400 wide asks for 368, or for
// kDialogMinWidth if that is larger.
void fitPanelWidth(OverlayDialog *dialog, int width)
{
    dialog->panel()->setMaximumWidth(width);
    dialog->panel()->setMinimumWidth(qMin(width, qMax(widget_metrics::kDialogMinWidth, dialog->width() - 32)));
}

// The register is open again because the back-end refused its closing.
bool isRefusedClose(const ShiftDrawerState &state)
{
    // An empty lastError compares unequal. Callers also require the drawer to be open, because the
    // error text alone doesn't say where the register stands.
    return state.lastError == QLatin1String("register_close_rejected");
}

} // namespace

// Zero is accepted, as a drawer may start or end empty; unreadable and negative amounts are not.
std::optional<QString> registerAmountError(const QString &text)
{
    const auto value = typedMoney(text);
    if (!value || *value < Money())
        return translate(QStringLiteral("register_invalid_amount"));
    return std::nullopt;
}

// The upper bound keeps the later conversion to int in CloseRegisterDialog::submit from
// overflowing.
std::optional<QString> registerCountError(const QString &text)
{
    const auto value = parseWholeNumber(text.trimmed());
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max())
        return translate(QStringLiteral("register_invalid_count"));
    return std::nullopt;
}

// ---- open

OpenRegisterDialog::OpenRegisterDialog(QWidget *context) : OverlayDialog(context)
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("open-register-dialog"));
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, space::kLg);
    column->setSpacing(space::kLg);
    column->addWidget(titleLabel(QStringLiteral("register_open_title"), panel()));
    auto *hint = new QLabel(translate(QStringLiteral("register_open_hint")), panel());
    hint->setObjectName(QStringLiteral("open-register-hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto description = amountDescription(QStringLiteral("opening-cash-field"), QStringLiteral("register_opening_cash"));
    description.textInputAction = TextInputAction::done;
    // Finishing the field with the keyboard takes the same path as the confirm button, validation
    // included.
    description.onFieldSubmitted = [this](const QString &) { submit(); };
    amount_ = new NumericForm(description, false, panel());
    installDecimalInputFilter(amount_->lineEdit(), amountInputFormatter());
    column->addWidget(amount_);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    auto *cancel = actionButton(QStringLiteral("cancel"), QStringLiteral("cancel-open-drawer"), false, panel());
    confirm_ = actionButton(QStringLiteral("open_register"), QStringLiteral("confirm-open-drawer"), true, panel());
    actions->addWidget(cancel);
    actions->addWidget(confirm_);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &OpenRegisterDialog::submit);
    setDefaultButton(confirm_);
    // The cashier can type the amount straight away.
    setInitialFocus(amount_->focusTarget());
    fitPanelWidth(this, kOpenDialogWidth);
}

// Leaves the dialog open, with no result set, when validation fails.
void OpenRegisterDialog::submit()
{
    arm(amount_, &registerAmountError);
    if (!validateFormAndFocusFirstError(panel()))
        return;
    // Set before accept(), because the accepted signal makes showOpenRegisterDialog read the
    // amount at once.
    result_ = typedMoney(amount_->text(), currencyPlaces());
    accept();
}

// ---- close

CloseRegisterDialog::CloseRegisterDialog(const std::optional<RegisterSummary> &summary,
                                         std::optional<Money> expectedCash, QWidget *context,
                                         const std::vector<KeptSaleFigures> &kept)
    : OverlayDialog(context)
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("close-register-dialog"));
    setDismissible(false);
    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(panel());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent: the scroll area takes ownership in setWidget below.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("close-register-content"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, space::kSm);
    column->setSpacing(space::kLg);
    column->addWidget(titleLabel(QStringLiteral("register_close_title"), content));
    refusal_ = new QLabel(content);
    refusal_->setObjectName(QStringLiteral("close-register-refusal"));
    refusal_->setWordWrap(true);
    WidgetStyle::setTextColour(refusal_, WidgetStyle::colors().error);
    // Stays out of the layout until showRefusal has something to say.
    refusal_->hide();
    column->addWidget(refusal_);
    if (summary)
        column->addWidget(new RegisterSummaryTable(*summary, content));
    // The sales the server never booked are in the drawer all the same: the count starts with
    // them, and they are named, so that it reconciles here and now.
    const KeptSalesNote keptNote = keptSalesNote(kept);
    // The same note feeds this line, the cash figure and the card slip count, so what is named and
    // what is added agree.
    if (keptNote.text)
        column->addWidget(keptSalesLine(*keptNote.text, content));

    // Computed once: the summary's expected cash, else the state's, with the kept sales' cash.
    std::optional<Money> startCash = summary ? std::optional<Money>(summary->expectedCash()) : expectedCash;
    // With 120 expected and 15 of cash from kept sales, the count starts at 135. When no expected
    // cash is known the field stays empty, rather than showing the kept cash as if it were the
    // whole drawer.
    if (startCash)
        *startCash += keptNote.cash;
    auto countedDescription = amountDescription(QStringLiteral("counted-cash-field"), QStringLiteral("register_counted_cash"));
    // A negative expectation isn't filled in, since registerAmountError would refuse it as a
    // count.
    if (startCash && *startCash >= Money())
        countedDescription.initialValue = startCash->text(currencyPlaces());
    counted_ = new NumericForm(countedDescription, false, content);
    installDecimalInputFilter(counted_->lineEdit(), amountInputFormatter());
    column->addWidget(counted_);

    // Digits only: anything else typed is dropped.
    cardSlips_ = new NumericForm(countDescription(QStringLiteral("card-slips-field"), QStringLiteral("register_card_slips"),
                                                  (summary ? summary->cardSlips() : 0) + keptNote.cardSlips),
                                 true, content);
    cheques_ = new NumericForm(countDescription(QStringLiteral("cheques-field"), QStringLiteral("register_cheques"),
                                                summary ? summary->cheques() : 0),
                               true, content);
    // Kept as a member because arrangeCounts turns it between a row and a column.
    counts_ = new QBoxLayout(QBoxLayout::LeftToRight);
    counts_->setSpacing(space::kMd);
    counts_->addWidget(cardSlips_);
    counts_->addWidget(cheques_);
    column->addLayout(counts_);

    BaseFormDescription noteDescription;
    noteDescription.key = QStringLiteral("closing-note-field");
    noteDescription.label = QStringLiteral("register_closing_note");
    note_ = new TextForm(noteDescription, true, content);
    column->addWidget(note_);
    // Called once the content has its layout and fields, as QScrollArea expects.
    scroll->setWidget(content);
    // The card's own surface shows through.
    WidgetStyle::makeTransparent(scroll);
    outer->addWidget(scroll, 1);
    // fitHeight measures this widget, not the scroll area, to learn how tall the whole form wants
    // to be.
    content_ = content;

    // The buttons sit outside the scroll area, so they stay in view however long the form is.
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(kDialogPadding, space::kSm, kDialogPadding, space::kLg);
    actions->setSpacing(space::kSm);
    actions->addStretch(1);
    cancel_ = actionButton(QStringLiteral("cancel"), QStringLiteral("cancel-close-drawer"), false, panel());
    confirm_ = actionButton(QStringLiteral("close_register"), QStringLiteral("confirm-close-drawer"), true, panel());
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    outer->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &CloseRegisterDialog::submit);
    setDefaultButton(confirm_);
    setInitialFocus(counted_->focusTarget());
    fitPanelWidth(this, kCloseDialogWidth);
    // The dialog has no final size yet, so the context's window decides. Without a context the
    // fallback of 520 puts the counts side by side.
    arrangeCounts(context && context->window() ? context->window()->width() : kCloseDialogWidth);
}

// A width of 420 still gives a row; 419 stacks the two fields.
void CloseRegisterDialog::arrangeCounts(int screenWidth)
{
    sideBySide_ = screenWidth >= kSideBySideFrom;
    counts_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void CloseRegisterDialog::resizeEvent(QResizeEvent *event)
{
    OverlayDialog::resizeEvent(event);
    // Only an embedded dialog re-arranges by its own width; otherwise the arrangement made in the
    // constructor stays. This comes before fitHeight because stacking the fields changes the
    // height the content asks for.
    if (isEmbedded())
        arrangeCounts(event->size().width());
    fitPanelWidth(this, kCloseDialogWidth);
    fitHeight();
}

// Allows 88 on top of the content for the button row. In a dialog 600 high, content of 400 gives a
// minimum of 488, while content of 700 is held to 568 and scrolls.
void CloseRegisterDialog::fitHeight()
{
    // Tall enough for the whole form when the window allows; it scrolls otherwise.
    panel()->setMinimumHeight(qMin(content_->sizeHint().height() + 88, qMax(200, height() - 32)));
}

// An empty text hides the line again, so a former refusal doesn't linger.
void CloseRegisterDialog::showRefusal(const QString &text)
{
    refusal_->setText(text);
    refusal_->setVisible(!text.isEmpty());
    // The panel grows with the line when the window has room.
    fitHeight();
}

// Replaces the computed starting count with the one refused earlier. A negative count is skipped
// and the field keeps its initial value, but the reason is shown either way.
void CloseRegisterDialog::startFromRefused(Money countedCash, const QString &refusal)
{
    if (countedCash >= Money())
        counted_->setText(countedCash.text(currencyPlaces()));
    showRefusal(refusal);
}

// With a submit handler the dialog ends only when the handler reports no refusal; without one it
// accepts at once and the caller reads the result.
void CloseRegisterDialog::submit()
{
    // Ignores a second submit while a closing is running, so the handler isn't started twice.
    if (submitting_)
        return;
    // All three fields need their validators before the check below, which looks at the whole
    // panel.
    arm(counted_, &registerAmountError);
    arm(cardSlips_, &registerCountError);
    arm(cheques_, &registerCountError);
    if (!validateFormAndFocusFirstError(panel()))
        return;
    CloseRegisterInput input;
    input.countedCash = typedMoney(counted_->text(), currencyPlaces()).value_or(Money());
    // registerCountError has already limited the number to 0 up to the int maximum, so the cast
    // loses nothing.
    input.cardSlips = int(parseWholeNumber(cardSlips_->text().trimmed()).value_or(0));
    input.cheques = int(parseWholeNumber(cheques_->text().trimmed()).value_or(0));
    input.note = note_->text();
    result_ = input;
    if (!submit_) {
        accept();
        return;
    }
    // The dialog waits for the closing: a refusal is shown here, over the count as typed.
    submitting_ = true;
    // Cancel is disabled too: the closing is under way and leaving now wouldn't stop it.
    confirm_->setEnabled(false);
    cancel_->setEnabled(false);
    QPointer<CloseRegisterDialog> self(this);
    // The lambda captures nothing and takes everything as parameters. Parameters are moved into
    // the coroutine's frame and survive its suspension, while captures would die with the
    // temporary lambda. The handler is passed by value for the same reason: it must outlast the
    // dialog if that is destroyed first.
    startDetached([](QPointer<CloseRegisterDialog> dialog, Submit run, CloseRegisterInput given) -> QCoro::Task<> {
        std::optional<QString> refusal;
        try {
            // Named before the wait: this compiler destroys an argument of a coroutine called
            // inside a co_await expression twice.
            QCoro::Task<std::optional<QString>> closing = run(std::move(given));
            refusal = co_await std::move(closing);
        } catch (...) {
            // The closing failed without a word from the back-end: the dialog stays, with the
            // count as typed, and says so; closing it as if done would hide the failure.
            warnCurrentError(u"Closing the register failed");
            refusal = translate(QStringLiteral("register_action_failed"));
        }
        // The dialog may have been destroyed during the wait; its members can't be touched then.
        if (!dialog)
            co_return;
        dialog->submitting_ = false;
        dialog->confirm_->setEnabled(true);
        dialog->cancel_->setEnabled(true);
        // Presence decides, not content: an empty refusal text keeps the dialog open as well, only
        // without a visible line.
        if (refusal) {
            // The result was set before the attempt and must not survive a refusal, since the
            // cashier may still cancel.
            dialog->result_.reset();
            dialog->showRefusal(*refusal);
            co_return;
        }
        dialog->accept();
    }(self, submit_, input));
}

// ---- flows

QCoro::Task<> showOpenRegisterDialog(QWidget *context, ShiftDrawerController &controller)
{
    QPointer<ShiftDrawerController> guard(&controller);
    auto *dialog = new OpenRegisterDialog(context);
    std::optional<Money> amount;
    // Copies the amount while the dialog is certain to exist, so nothing reads the dialog after
    // the wait. The reference stays valid because the variable lives in this coroutine's frame.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &amount] { amount = dialog->openingAmount(); });
    co_await execDialog(dialog);
    // A cancelled dialog leaves the amount empty, and nothing is opened.
    if (!amount || !guard)
        co_return;
    co_await guard->openDrawer(*amount);
}

QCoro::Task<> showCloseRegisterDialog(QWidget *context, ShiftDrawerController &controller)
{
    QPointer<ShiftDrawerController> guard(&controller);
    // A sale in progress stops the closing before any dialog appears; the controller's message
    // carries the reason.
    if (controller.hasActiveSale()) {
        controller.message.set(QStringLiteral("active_invoice_blocks_shift_change"));
        co_return;
    }
    const auto &state = controller.state();
    auto *dialog = new CloseRegisterDialog(controller.summary(), state ? state->expectedCash : std::nullopt, context,
                                           keptSalesOf(state));
    // A closing the back-end refused (at a replay after a sign-in, say): the count comes back
    // to be corrected, with the reason.
    if (state && state->drawerStatus == DrawerStatus::open && isRefusedClose(*state) && state->countedCash)
        dialog->startFromRefused(*state->countedCash, registerErrorText(*state).value_or(QString()));
    // Must be set before the dialog runs, because without it submit would accept without closing
    // the register. An empty return lets the dialog end, a text keeps it open.
    dialog->setSubmitHandler([guard](CloseRegisterInput input) -> QCoro::Task<std::optional<QString>> {
        if (!guard)
            co_return std::nullopt;
        QCoro::Task<> closing = guard->closeDrawer(input.countedCash, input.cardSlips, input.cheques, input.note);
        co_await std::move(closing);
        // Checked again, as the controller may have gone during the closing; the dialog then
        // simply ends.
        if (!guard)
            co_return std::nullopt;
        // closeDrawer returns no value, so its outcome is read from the state afterwards. Only an
        // open register with the refusal error counts as refused: a closing left in pendingClose,
        // for example, ends the dialog normally.
        const auto &after = guard->state();
        if (after && after->drawerStatus == DrawerStatus::open && isRefusedClose(*after))
            co_return registerErrorText(*after).value_or(QString());
        co_return std::nullopt;
    });
    co_await execDialog(dialog);
}

} // namespace quillomar
