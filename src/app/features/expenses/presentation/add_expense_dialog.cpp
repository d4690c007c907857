/*
 * Builds the dialog in which an expense is entered and binds it to a controller that holds the
 * entered values. The fields take their starting values from the controller when they are built
 * and write edits back through their change handlers; of the fields, the two dates also follow the
 * controller later, through datesChanged. Saving is the controller's createExpense, started by the
 * save button or by Enter in the paid-now field, and its progress and errors return through the
 * changed signal, which redraws the footer. Closing goes through reject and requestClose, which
 * hold it back during a save and ask before input is discarded. openOver runs one such round and
 * then drops the controller from the registry.
 */
#include "features/expenses/presentation/add_expense_dialog.h"

#include "features/core/core.h"
#include "features/expenses/data/model/expense_request.h"
#include "features/expenses/presentation/expense_dialog_controller.h"
#include "features/form_fields/form_fields.h"
#include "features/payment_account/payment_account.h"
#include "features/tax/tax.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/decimal_input_filter.h"
#include "utils/money.h"
#include "utils/normalized_decimal_formatter.h"
#include "widgets/dialog_header.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>


namespace quillomar {

namespace {

// The order here is the order in the drop-down. The items are the enum's own values and not
// positions in this array, so reordering it does not change what a pick means.
constexpr PaymentMethods kMethods[] = {PaymentMethods::cash, PaymentMethods::card, PaymentMethods::cheque,
                                       PaymentMethods::bankTransfer, PaymentMethods::other};

QString userName(const UserModel &user)
{
    // Missing parts join as empty strings, and trimming removes the blanks they leave at either
    // end. A user with no names at all gives an empty string.
    return QStringList{user.surname.value_or(QString()), user.firstName.value_or(QString()),
                       user.lastName.value_or(QString())}
        .join(QLatin1Char(' '))
        .trimmed();
}

// Items of a drop-down over a list: their positions.
template <typename List>
QVariantList positions(const List &list)
{
    // A list of three gives 0, 1, 2; an empty list gives a drop-down without items.
    QVariantList items;
    for (int i = 0; i < int(list.size()); ++i)
        items << i;
    return items;
}

// The position of the chosen element in the list, or an invalid value for none.
template <typename List, typename Ptr>
QVariant positionOf(const List &list, const Ptr &chosen)
{
    // An invalid QVariant stands for no choice; position 0 is a valid one. The validators rely on
    // that difference, so none must not be answered as 0 or -1.
    if (!chosen)
        return {};
    // The pointers are compared, not the records behind them, so an equal record loaded as another
    // object is not found and the field starts without a choice.
    for (int i = 0; i < int(list.size()); ++i)
        if (list[i] == chosen)
            return i;
    return {};
}

QString positionText(const QVariant &item)
{
    // The text form of an item, which the change handlers turn back with toInt. It serves the
    // payment methods as well, whose items are enum values.
    return QString::number(item.toInt());
}

// A read-only field showing a date; a tap asks for another.
class ExpenseDateField : public BaseForm {
public:
    ExpenseDateField(BaseFormDescription description, std::function<void()> pick, QWidget *parent = nullptr)
        : BaseForm(std::move(description), parent), pick_(std::move(pick))
    {
        line_ = new QLineEdit;
        // Typing is blocked, so the text changes only through setText, which keeps the field in
        // step with the controller's date.
        line_->setReadOnly(true);
        line_->setText(initialText());
        styleFieldLineEdit(line_);
        auto *icon = new GlyphView(Glyph::calendar, &ColorScheme::onSurfaceVariant, widget_metrics::kIconSize);
        icon->setObjectName(QStringLiteral("date-icon"));
        setInput(line_, icon);
    }
    QString text() const override { return line_->text(); }
    void setText(const QString &text) override { line_->setText(text); }

protected:
    void onTap() override
    {
        // Calling an empty std::function would throw std::bad_function_call.
        if (pick_)
            pick_();
    }

private:
    QLineEdit *line_ = nullptr;
    std::function<void()> pick_;
};

BaseFormDescription field(const QString &key, const QString &label, bool required)
{
    BaseFormDescription d;
    d.key = key;
    d.label = label;
    d.isRequired = required;
    return d;
}

} // namespace

// ---- ExpenseFieldsLayout

ExpenseFieldsLayout::~ExpenseFieldsLayout()
{
    // A QLayout subclass has to delete its own items. takeAt answers null once the list is empty,
    // which ends the loop. This frees the layout items; the widgets they wrap belong to their
    // parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// One routine both measures and places: with apply false it moves nothing and just returns the
// height needed at this width, so the two answers cannot drift apart.
int ExpenseFieldsLayout::arrange(const QRect &rect, bool apply) const
{
    QList<QLayoutItem *> shown;
    // A hidden widget's item counts as empty, so the fields after it move up and leave no hole in
    // the grid.
    for (QLayoutItem *item : items_)
        if (!item->isEmpty())
            shown << item;
    const int columns = columnsFor(rect.width());
    // Half the gap comes off each column. With a width of 600 and a gap of 16, each is 300 - 8 =
    // 292, and 292 + 16 + 292 fills the 600 again.
    const int width = columns == 2 ? rect.width() / 2 - kColumnGap / 2 : rect.width();
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = rect.y();
    for (int i = 0; i < shown.size(); i += columns) {
        int rowHeight = 0;
        // Room for two columns; a larger answer from columnsFor would write past the end of this
        // array.
        int heights[2] = {0, 0};
        for (int c = 0; c < columns && i + c < shown.size(); ++c) {
            QLayoutItem *item = shown[i + c];
            // Fields that wrap text need the column width to know their height, so the width has
            // to be settled before this point.
            heights[c] = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, heights[c]);
        }
        // Each field at the top of its row at its own height, so that an error line under one
        // does not move its neighbour.
        for (int c = 0; c < columns && i + c < shown.size() && apply; ++c) {
            // QRect::right() is one less than the true edge, hence the + 1. In the 600 wide
            // example, right to left puts column 0 at x + 308 and column 1 at x + 0, the mirror of
            // the left to right order.
            const int x = rtl ? rect.right() + 1 - (c + 1) * width - c * kColumnGap : rect.x() + c * (width + kColumnGap);
            shown[i + c]->setGeometry(QRect(x, y, width, heights[c]));
        }
        y += rowHeight + kRowGap;
    }
    // Takes back the gap added after the last row. Rows of 60 and 80 with a gap of 12 advance y by
    // 164, and the result is 152. Without fields there is no such gap, so 0 is returned directly.
    return shown.isEmpty() ? 0 : y - kRowGap - rect.y();
}

// ---- AddExpenseDialog

AddExpenseDialog::AddExpenseDialog(QWidget *context, std::shared_ptr<ExpenseDialogController> controller)
    : OverlayDialog(context),
      controller_(controller ? std::move(controller) : ServiceRegistry::instance().find<ExpenseDialogController>())
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("add_expense_dialog"));
    setDismissible(false);

    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(space::sides(kDialogPadding, space::kXl));
    column->setSpacing(space::kLg);

    // Header.
    DialogHeaderContent header;
    header.icon = Glyph::receipt;
    header.title = translate(QStringLiteral("add_expense"));
    header.titleName = QStringLiteral("expense_title");
    header.closeName = QStringLiteral("expense_close");
    header.closeTipKey = QStringLiteral("cancel");
    header.spacing = space::kMd;
    const DialogHeader built = buildDialogHeader(header, panel());
    close_ = built.close;
    column->addLayout(built.row);

    // The form.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("expense_form"));
    // Reads the starting values from the controller, so the controller must exist and hold its
    // state before this call.
    buildFields(form);
    auto *scroll = new FittingScrollArea(panel());
    scroll->setObjectName(QStringLiteral("expense_scroll"));
    scroll->setWidget(form);
    form->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Done after buildFields, so the controller receives a form that already contains its fields.
    // The destructor undoes it.
    controller_->attachDialog(this, form);

    // Footer.
    auto *due = new QHBoxLayout;
    due->setSpacing(space::kSm);
    due->addWidget(new GlyphView(Glyph::wallet, &ColorScheme::primary, kIconSize, panel()));
    paymentDue_ = new QLabel(panel());
    paymentDue_->setObjectName(QStringLiteral("expense_payment_due"));
    WidgetStyle::setFont(paymentDue_, kBodyLarge, kBoldWeight);
    due->addWidget(paymentDue_, 1);
    column->addLayout(due);
    message_ = new QLabel(panel());
    message_->setObjectName(QStringLiteral("expense_validation_message"));
    message_->setWordWrap(true);
    WidgetStyle::setFont(message_, kBody);
    followTheme(message_, [this] {
        WidgetStyle::setTextColour(message_, WidgetStyle::colors().error);
    });
    column->addWidget(message_);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(space::kMd);
    actions->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("cancel")), panel());
    cancel_->setObjectName(QStringLiteral("expense_cancel"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    cancel_->setMinimumSize(140, 52);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then click one of them. Here Enter is meant to save from the paid-now field alone.
    cancel_->setAutoDefault(false);
    save_ = new CentredIconButton(glyphIcon(Glyph::check, &ColorScheme::onPrimary), translate(QStringLiteral("add_expense")),
                            panel());
    save_->setObjectName(QStringLiteral("expense_save"));
    save_->setMinimumSize(160, 52);
    save_->setAutoDefault(false);
    // A child of the save button outside any layout, so redrawFooter has to position it by hand.
    spinner_ = new ProgressSpinner(18, &ColorScheme::onPrimary, save_);
    spinner_->setObjectName(QStringLiteral("expense_spinner"));
    spinner_->hide();
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);

    // The close and cancel buttons and QDialog's Escape handling all end in the same override of
    // reject, so the question about unsaved input is asked whichever is used.
    connect(close_, &QAbstractButton::clicked, this, &AddExpenseDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &AddExpenseDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { startDetached(controller_->createExpense()); });
    connect(controller_.get(), &ExpenseDialogController::changed, this, &AddExpenseDialog::redrawFooter);
    // Nothing has been signalled yet, so the first state of the footer is drawn by hand.
    redrawFooter();
}

AddExpenseDialog::~AddExpenseDialog()
{
    // The controller is shared and can outlive the dialog, for instance while the registry or a
    // suspended coroutine still holds it. Clearing the pointers keeps it from reaching destroyed
    // widgets.
    controller_->attachDialog(nullptr, nullptr);
}

QCoro::Task<> AddExpenseDialog::openOver(QWidget *context)
{
    // Without a controller argument the constructor takes the one in the registry, the same one
    // that is removed after the dialog has finished.
    auto *dialog = new AddExpenseDialog(context);
    co_await execDialog(dialog);
    // The controller belongs to this opening: the next one starts afresh.
    ServiceRegistry::instance().remove<ExpenseDialogController>();
}

void AddExpenseDialog::buildFields(QWidget *form)
{
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(space::sides(0, space::kSm));
    formColumn->setSpacing(space::kLg);
    fields_ = new QWidget(form);
    fields_->setObjectName(QStringLiteral("expense_fields"));
    auto *grid = new ExpenseFieldsLayout(fields_);
    addExpenseFields(grid);
    addPaymentFields(grid);
    formColumn->addWidget(fields_);
    addNotes(formColumn);
    formColumn->addStretch(1);
}

// What the expense is: branch, category, reference, date, the person it is for and its tax.
void AddExpenseDialog::addExpenseFields(ExpenseFieldsLayout *grid)
{
    // The handlers below keep this reference and not a shared pointer. They depend on controller_
    // owning the same controller for as long as the fields are in use, so it must not be replaced
    // once they are built.
    ExpenseDialogController &c = *controller_;
    // 1. Branch.
    {
        auto d = field(QStringLiteral("expense_location"), QStringLiteral("business-location"), true);
        QVariantList ids;
        for (const QString &id : c.businessLocations())
            ids << id;
        // With no branch chosen the initial value stays unset, and the validator then reports the
        // branch as missing.
        if (!c.businessLocation().isEmpty())
            d.initialValue = c.businessLocation();
        // An empty text is ignored and does not clear the branch held by the controller.
        d.onChanged = [&c](const QString &text) {
            if (!text.isEmpty())
                c.businessLocation.set(text);
        };
        d.validator = [](const QVariant &item) -> std::optional<QString> {
            if (!item.isValid() || item.toString().isEmpty())
                return translate(QStringLiteral("expense_location_required"));
            return std::nullopt;
        };
        auto *location = new DropdownForm(d, ids, {}, [&c](const QVariant &id) { return c.businessLocationName(id.toString()); });
        grid->addWidget(location);
        setInitialFocus(location->input());
    }
    // 2. Category.
    {
        auto d = field(QStringLiteral("expense_category"), QStringLiteral("expense_category"), true);
        // A copy, captured by the handlers below: the positions in the drop-down refer to this
        // snapshot, and a later change to the controller's list cannot shift them to other
        // records.
        const auto list = c.categories();
        d.initialValue = positionOf(list, c.expenseCategory());
        d.onChanged = [&c, list](const QString &text) {
            const int i = text.toInt();
            // The empty text must be ruled out first, because toInt gives 0 for it and that would
            // pick the first category. "2" picks list[2]; a position outside the list is ignored.
            if (!text.isEmpty() && i >= 0 && i < int(list.size()))
                c.expenseCategory.set(list[i]);
        };
        d.validator = [](const QVariant &item) -> std::optional<QString> {
            // Position 0 is a valid QVariant, so the first category passes; only the absence of a
            // choice fails.
            if (!item.isValid())
                return translate(QStringLiteral("expense_category_required"));
            return std::nullopt;
        };
        grid->addWidget(new DropdownForm(d, positions(list), positionText,
                                         [list](const QVariant &i) { return list[i.toInt()]->name; }));
    }
    // 3. Reference.
    {
        auto d = field(QStringLiteral("expense_reference"), QStringLiteral("reference-no"), false);
        d.initialValue = c.referenceNo;
        d.textInputAction = TextInputAction::next;
        d.onChanged = [&c](const QString &text) { c.setReferenceNo(text); };
        grid->addWidget(new TextForm(d));
    }
    // 4. Expense date.
    addDateField(grid, QStringLiteral("expense_transaction_date"), QStringLiteral("date"), false);
    // 5. The person the expense is for.
    {
        auto d = field(QStringLiteral("expense_for"), QStringLiteral("expense_for"), true);
        const auto list = c.businessUsers();
        // Users are handled like the categories: positions in a captured copy, with an invalid
        // value for no choice.
        d.initialValue = positionOf(list, c.expenseFor());
        d.onChanged = [&c, list](const QString &text) {
            const int i = text.toInt();
            if (!text.isEmpty() && i >= 0 && i < int(list.size()))
                c.expenseFor.set(list[i]);
        };
        d.validator = [](const QVariant &item) -> std::optional<QString> {
            if (!item.isValid())
                return translate(QStringLiteral("expense_person_required"));
            return std::nullopt;
        };
        grid->addWidget(new DropdownForm(d, positions(list), positionText,
                                         [list](const QVariant &i) { return userName(*list[i.toInt()]); }));
    }
    // 6. Tax: a pick replaces the choice; there is no way back to none.
    {
        auto d = field(QStringLiteral("expense_tax"), QStringLiteral("applicable-tax"), false);
        const auto list = c.taxes();
        d.initialValue = positionOf(list, c.selectedTax());
        d.onChanged = [&c, list](const QString &text) {
            const int i = text.toInt();
            if (!text.isEmpty() && i >= 0 && i < int(list.size()))
                c.selectedTax.set(list[i]);
        };
        grid->addWidget(new DropdownForm(d, positions(list), positionText, [list](const QVariant &i) {
            const TaxModel &tax = *list[i.toInt()];
            // A tax named VAT with the amount 15 is shown as "VAT (15%)".
            return tax.name + QStringLiteral(" (") + tax.amount + QStringLiteral("%)");
        }));
    }
}

// How it is paid: total, paid now (Enter saves), method, date and account.
void AddExpenseDialog::addPaymentFields(ExpenseFieldsLayout *grid)
{
    ExpenseDialogController &c = *controller_;
    // 7. Total.
    {
        auto d = field(QStringLiteral("expense_total_amount"), QStringLiteral("total_amount"), true);
        d.isNumeric = true;
        d.initialValue = c.amount();
        d.textInputAction = TextInputAction::next;
        // Stored as typed, even while incomplete. Whether it is a usable total is decided by the
        // validator, and the paid-now check reads this same stored value.
        d.onChanged = [&c](const QString &text) { c.amount.set(text); };
        d.validator = [](const QVariant &value) -> std::optional<QString> {
            if (!ExpenseDialogController::isValidTotal(value.toString()))
                return translate(QStringLiteral("expense_total_invalid"));
            return std::nullopt;
        };
        auto *total = new NumericForm(d);
        installDecimalInputFilter(total->lineEdit(), amountInputFormatter());
        grid->addWidget(total);
    }
    // 8. Paid now.
    {
        auto d = field(QStringLiteral("expense_payment_amount"), QStringLiteral("payment-amount"), true);
        d.isNumeric = true;
        d.initialValue = c.expenseAmount();
        d.textInputAction = TextInputAction::done;
        d.onChanged = [&c](const QString &text) { c.expenseAmount.set(text); };
        // Enter takes the same path as the save button, so both start the same controller task.
        d.onFieldSubmitted = [this](const QString &) { startDetached(controller_->createExpense()); };
        d.validator = [&c](const QVariant &value) -> std::optional<QString> {
            // The total is read when the check runs and not when the field is built, so changing
            // the total afterwards can change the verdict on an unchanged payment.
            if (!ExpenseDialogController::isValidPayment(value.toString(), c.amount()))
                return translate(QStringLiteral("expense_payment_invalid"));
            return std::nullopt;
        };
        auto *paid = new NumericForm(d);
        installDecimalInputFilter(paid->lineEdit(), amountInputFormatter());
        grid->addWidget(paid);
    }
    // 9. Payment method.
    {
        auto d = field(QStringLiteral("expense_payment_method"), QStringLiteral("payment_method"), false);
        QVariantList methods;
        // Enum values serve as items here, so the handler casts the number straight back without a
        // list lookup. The empty text is skipped because it would otherwise be cast from 0.
        for (const PaymentMethods method : kMethods)
            methods << int(method);
        d.initialValue = int(c.expensePaymentMethod());
        d.onChanged = [&c](const QString &text) {
            if (!text.isEmpty())
                c.expensePaymentMethod.set(PaymentMethods(text.toInt()));
        };
        grid->addWidget(new DropdownForm(d, methods, positionText, [](const QVariant &m) {
            return paymentMethodName(PaymentMethods(m.toInt()), true);
        }));
    }
    // 10. Paid on.
    addDateField(grid, QStringLiteral("expense_payment_date"), QStringLiteral("payed_on"), true);
    // 11. Payment account.
    {
        // The account is optional: there is no validator, and without a pick the controller's
        // value is left as it was. An account without a name is listed with an empty text.
        auto d = field(QStringLiteral("expense_payment_account"), QStringLiteral("payment_account"), false);
        const auto list = c.paymentAccounts();
        d.initialValue = positionOf(list, c.expensePaymentAccount());
        d.onChanged = [&c, list](const QString &text) {
            const int i = text.toInt();
            if (!text.isEmpty() && i >= 0 && i < int(list.size()))
                c.expensePaymentAccount.set(list[i]);
        };
        grid->addWidget(new DropdownForm(d, positions(list), positionText,
                                         [list](const QVariant &i) { return list[i.toInt()]->name.value_or(QString()); }));
    }
}

// A date of the expense (payment: the payment's date): a tap asks the controller for another,
// and the field follows the controller's dates.
void AddExpenseDialog::addDateField(ExpenseFieldsLayout *grid, const QString &key, const QString &label, bool payment)
{
    ExpenseDialogController &c = *controller_;
    auto d = field(key, label, false);
    d.initialValue = payment ? c.paymentDateText() : c.transactionDateText();
    // The tap only starts the controller's date selection. The text is not set here; it arrives
    // through datesChanged.
    auto *date = new ExpenseDateField(d, [this, payment] { startDetached(controller_->selectDate(this, payment)); });
    grid->addWidget(date);
    // One signal serves both date fields, and each rereads its own date. Passing the field as the
    // context object ends the connection when the field is destroyed, so the lambda never uses a
    // dangling pointer.
    connect(&c, &ExpenseDialogController::datesChanged, date,
            [date, &c, payment] { date->setText(payment ? c.paymentDateText() : c.transactionDateText()); });
}

// The notes under the grid, each across the whole width.
void AddExpenseDialog::addNotes(QVBoxLayout *formColumn)
{
    ExpenseDialogController &c = *controller_;
    auto d = field(QStringLiteral("expense_note"), QStringLiteral("expense_note"), false);
    d.initialValue = c.expenseAddNote();
    // Neither note has a validator, so both may stay empty.
    d.onChanged = [&c](const QString &text) { c.expenseAddNote.set(text); };
    formColumn->addWidget(new TextForm(d, true));
    auto p = field(QStringLiteral("expense_payment_note"), QStringLiteral("payment_note"), false);
    p.initialValue = c.paymentNote();
    p.onChanged = [&c](const QString &text) { c.paymentNote.set(text); };
    formColumn->addWidget(new TextForm(p, true));
}

void AddExpenseDialog::redrawFooter()
{
    const ExpenseDialogController &c = *controller_;
    paymentDue_->setText(translate(QStringLiteral("payment-due")) + QStringLiteral(": ")
                         + c.paymentDue().text(currencyPlaces()));
    // errorText holds a translation key and not a finished sentence; the empty key is kept away
    // from translate.
    const QString error = c.errorText().isEmpty() ? QString() : translate(c.errorText());
    // The controller's changed signal can arrive with the same error still showing. Comparing
    // first keeps a screen reader from announcing it again.
    if (message_->text() != error) {
        message_->setText(error);
        // The name has to be in place before the event is sent, since assistive tools read it in
        // response.
        message_->setAccessibleName(error);
        QAccessibleEvent announce(message_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
    // A hidden label takes no room in the column, so the footer has no empty line when there is no
    // error.
    message_->setVisible(!error.isEmpty());
    const bool saving = c.isSaving();
    holdBusyLook(saving);
    // Disabling the buttons does not stop Escape, which is why requestClose checks for a running
    // save itself.
    close_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setIcon(saving ? QIcon() : glyphIcon(Glyph::check, &ColorScheme::onPrimary));
    spinner_->setVisible(saving);
    if (saving)
        spinner_->move(16, (save_->height() - spinner_->height()) / 2);
}

void AddExpenseDialog::reject()
{
    // Replaces QDialog's immediate close. The dialog may still be open when this returns, because
    // the answer to the question comes later.
    startDetached(requestClose());
}

QCoro::Task<> AddExpenseDialog::requestClose()
{
    // During a save the request is dropped. asking_ does the same for a second Escape or click
    // while the question is already open, which would otherwise put up another one.
    if (controller_->isSaving() || asking_)
        co_return;
    // The dialog can be destroyed while the coroutine waits for the answer. The QPointer then
    // turns null, and the local shared pointer keeps the controller alive across the wait.
    QPointer<AddExpenseDialog> self(this);
    const auto controller = controller_;
    if (controller->hasUnsavedInput()) {
        asking_ = true;
        const bool discard = co_await confirmDiscardChanges(this);
        // Must come before any member is touched, including asking_.
        if (!self)
            co_return;
        asking_ = false;
        // A save may have begun while the question was open; the close is then given up even if
        // the answer was to discard.
        if (!discard || controller->isSaving())
            co_return;
        controller->resetExpense();
    }
    // The dialog may have been closed by other means during the wait, and finishing it twice is
    // avoided. done is called directly because going through reject would start this request
    // again.
    if (isVisible())
        done(QDialog::Rejected);
}

void AddExpenseDialog::resizeEvent(QResizeEvent *event)
{
    if (isEmbedded()) {
        // The lower limit is applied last and so wins over the margins: with a margin of 16, a
        // width of 300 leaves 268, and the panel still gets 280. The height limit works the same
        // way with 200.
        panel()->setFixedWidth(std::max(280, std::min(kMaxWidth, width() - 2 * kMargin)));
        panel()->setMaximumHeight(std::max(200, height() - 2 * kMargin));
    }
    // The base class runs after the panel's limits are set, so its own handling already sees the
    // new ones.
    OverlayDialog::resizeEvent(event);
}

} // namespace quillomar
