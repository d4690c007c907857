/*
 * Lets the cashier split one sale over several payment lines and finalise it. The
 * MultiplePayController holds the state: each PaymentLineEditor writes edits into it by line id,
 * and its observables call back rebuildLines() and refreshFigures(), which redraw from it. Leaving
 * by the close button or reject() goes through guardPop(), which asks before discarding changes,
 * while finalize() closes the dialog only once the payment is stored. open() ties it together: it
 * needs a registered controller, waits for the dialog to end and then removes that controller.
 */
#include "features/home/invoice_side_view/presentation/multiple_pay_dialog.h"

#include "features/core/core.h"
#include "features/home/invoice_side_view/multiple_pay/multiple_pay_controller.h"
#include "features/payment_account/payment_account.h"
#include "features/sell/sell.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/decimal_input_filter.h"
#include "utils/money.h"
#include "widgets/dialog_header.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/progress_spinner.h"
#include "widgets/reserved_message.h"
#include "widgets/widget_style.h"
#include "widgets/centred_icon_button.h"
#include "widgets/amount_label.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyle>
#include <QStyleOptionFrame>

namespace quillomar {

namespace {

constexpr int kPayMaxWidth = 1000;
// Compared with the width available to the panel, not with the window's; below it the details go
// under the lines.
constexpr int kPaySideBySideWidth = 760;

// The list of a narrow box opens under it as a plain list as wide as its longest item, every
// item on its own row: the closed box may cut a long name, its list never does. (A menu-like
// list placed over the box, as some platforms' style makes it, came out shorter than its rows
// and scrolled them behind arrows.)
void fitListToItems(QComboBox *combo)
{
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    QAbstractItemView *list = combo->view();
    // Applies the list's style and font first; measured earlier, the items could come out in the
    // wrong size.
    list->ensurePolished();
    // Room for a scroll bar is added only when there are more items than the list shows at once.
    // Twelve items with ten visible need it, five do not.
    const int bar = combo->count() > combo->maxVisibleItems()
                        ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
                        : 0;
    // Measures the items present now, so this must be called after the box has been filled.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + bar);
}


// Wide enough for the largest amount a sale carries at the currency's places (eight whole
// digits: 9,999,999.999 shows as 10000000.00 at two places), so that the
// whole figure shows while it is typed or read.
int amountFieldWidth(const QLineEdit *field)
{
    const int places = currencyPlaces();
    // Two places give 99999999.99, none gives 99999999 without a point.
    const QString widest = QStringLiteral("99999999") + (places > 0 ? QStringLiteral(".") + QString(places, QLatin1Char('9')) : QString());
    QStyleOptionFrame option;
    option.initFrom(field);
    // The size is arbitrary: only the difference between this rectangle and the contents the style
    // leaves in it is used. If 100 wide leaves 92 for the text, the frame and padding take 8.
    option.rect = QRect(0, 0, 100, 44);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins text = field->textMargins();
    // The frame and padding the style takes, the text margins and the caret's room.
    return field->fontMetrics().horizontalAdvance(widest) + (option.rect.width() - contents.width()) + text.left() + text.right() + 8;
}

// One payment line: amount, method, account, reference for cheques and transfers, note.
class PaymentLineEditor : public QFrame {
public:
    // Fills the fields from the line once and keeps only its id. Later changes of the line are not
    // written back into the fields, since rebuildLines() leaves an editor alone while the set of
    // lines is the same.
    PaymentLineEditor(MultiplePayController &controller, const MultiplePayModel &line, QWidget *parent)
        : QFrame(parent), controller_(controller), id_(line.id)
    {
        using namespace widget_metrics;
        // rebuildLines() recognises the editors by this exact name, and the style sheet below
        // selects by it, so the prefix must stay the same in both places.
        setObjectName(QStringLiteral("payment-line-") + line.id);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
                          .arg(objectName(), WidgetStyle::css(WidgetStyle::colors().outlineVariant)));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(space::all(space::kMd));
        column->setSpacing(space::kSm);
        // The default line gets no remove button, so it cannot be taken away from here.
        if (!line.isDefault) {
            auto *remove = new QPushButton(this);
            remove->setObjectName(QStringLiteral("payment-line-remove-") + line.id);
            remove->setIcon(glyphIcon(Glyph::deleteBin, &ColorScheme::error));
            remove->setToolTip(translate(QStringLiteral("delete")));
            remove->setAccessibleName(translate(QStringLiteral("delete")));
            remove->setProperty("variant", QStringLiteral("text"));
            remove->setFixedSize(40, 40);
            remove->setAutoDefault(false);
            const QString id = line.id;
            // The id is copied because line is only a reference. Removing a line makes
            // rebuildLines() discard this very button while its click is still being handled,
            // which is why that method uses deleteLater().
            QObject::connect(remove, &QPushButton::clicked, this, [&controller, id] { controller.removePaymentLine(id); });
            column->addWidget(remove, 0, Qt::AlignRight);
        }
        auto *fields = new QGridLayout;
        fields->setHorizontalSpacing(space::kSm);
        fields->setVerticalSpacing(space::kTight);
        fields->addWidget(WidgetStyle::label(translate(QStringLiteral("amount")), kBodySmall, 500, this), 0, 0);
        fields->addWidget(WidgetStyle::label(translate(QStringLiteral("payment_method")), kBodySmall, 500, this), 0, 1);
        fields->addWidget(WidgetStyle::label(translate(QStringLiteral("payment_account")), kBodySmall, 500, this), 0, 2);
        amount_ = new QLineEdit(line.amount.text(currencyPlaces()), this);
        amount_->setObjectName(QStringLiteral("payment-amount-") + line.id);
        amount_->setMinimumHeight(44);
        amount_->setMinimumWidth(amountFieldWidth(amount_));
        installDecimalInputFilter(amount_, amountInputFormatter());
        // textEdited reports the user's typing only, so text set by code does not come back as a
        // change.
        QObject::connect(amount_, &QLineEdit::textEdited, this, [this](const QString &text) {
            // A payment is an amount in the currency's places, whatever was typed.
            const std::optional<Money> amount = typedMoney(text, currencyPlaces());
            // Text that is no amount, an empty field included, sets a default Money instead of
            // leaving the previous amount in the line.
            update([&](MultiplePayModel::Changes &c) { c.amount = amount.value_or(Money()); });
        });
        method_ = new QComboBox(this);
        method_->setObjectName(QStringLiteral("payment-method-") + line.id);
        method_->setMinimumHeight(44);
        // The choices share what the amount leaves them; a long name is cut in the closed box
        // and shows whole in its list.
        method_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        method_->setMinimumContentsLength(6);
        std::vector<PaymentMethods> offered = controller.paymentMethods();
        // The line's own method is added when the controller does not offer it. Otherwise
        // findData() below would return -1 and the box would show nothing for a line that has a
        // method.
        if (std::find(offered.begin(), offered.end(), line.method) == offered.end())
            offered.push_back(line.method);
        for (const PaymentMethods method : offered)
            method_->addItem(PaymentMethodX::payment(method, true), int(method));
        method_->setCurrentIndex(method_->findData(int(line.method)));
        fitListToItems(method_);
        // activated comes only from a choice by the user, so the setCurrentIndex() above does not
        // count as an edit.
        QObject::connect(method_, &QComboBox::activated, this, [this](int index) {
            const auto method = PaymentMethods(method_->itemData(index).toInt());
            update([&](MultiplePayModel::Changes &c) { c.method = method; });
            showReference(method);
        });
        account_ = new QComboBox(this);
        account_->setObjectName(QStringLiteral("payment-account-") + line.id);
        account_->setMinimumHeight(44);
        account_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        account_->setMinimumContentsLength(6);
        // A first row without an id, which is what shows while the line has no account.
        account_->addItem(QString(), QVariant());
        // Accounts without an id are left out, as the choice is matched by id; one without a name
        // shows as its number, such as #12. The id is stored as qlonglong here and searched for as
        // the same type below.
        for (const auto &account : line.accounts)
            if (account && account->id)
                account_->addItem(account->name.value_or(QStringLiteral("#") + QString::number(*account->id)),
                                  QVariant::fromValue(qlonglong(*account->id)));
        if (line.account && line.account->id)
            account_->setCurrentIndex(account_->findData(QVariant::fromValue(qlonglong(*line.account->id))));
        fitListToItems(account_);
        // Captures a copy of the accounts, because line need not outlive the constructor.
        QObject::connect(account_, &QComboBox::activated, this, [this, accounts = line.accounts](int index) {
            const QVariant id = account_->itemData(index);
            for (const auto &account : accounts)
                if (account && account->id && id.isValid() && *account->id == id.toLongLong())
                    update([&](MultiplePayModel::Changes &c) { c.account = account; });
        });
        fields->addWidget(amount_, 1, 0);
        fields->addWidget(method_, 1, 1);
        fields->addWidget(account_, 1, 2);
        column->addLayout(fields);

        referenceLabel_ = WidgetStyle::label(QString(), kBodySmall, 500, this);
        reference_ = new QLineEdit(line.reference.value_or(QString()), this);
        reference_->setMinimumHeight(44);
        QObject::connect(reference_, &QLineEdit::textEdited, this, [this](const QString &text) {
            update([&](MultiplePayModel::Changes &c) { c.reference = text; });
        });
        column->addWidget(referenceLabel_);
        column->addWidget(reference_);
        // Called once the label and the field exist: it gives them their text, name and visibility
        // for the method the line starts with.
        showReference(line.method);

        column->addWidget(WidgetStyle::label(translate(QStringLiteral("payment_note")), kBodySmall, 500, this));
        note_ = new QPlainTextEdit(line.paymentNote.value_or(QString()), this);
        note_->setObjectName(QStringLiteral("payment-note-") + line.id);
        // Tab moves on to the next field instead of being typed into the note.
        note_->setTabChangesFocus(true);
        // Two lines of text plus 20 pixels for frame and margins: a line spacing of 18 gives a
        // height of 56.
        note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 2 + 20);
        // Unlike textEdited, textChanged also fires for text set by code, so it is connected after
        // the constructor has given the note its text.
        QObject::connect(note_, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = note_->toPlainText();
            update([&](MultiplePayModel::Changes &c) { c.paymentNote = text; });
        });
        column->addWidget(note_);
    }

    QLineEdit *amount_ = nullptr;

private:
    // Applies one change to the line as the controller has it now, found by id, so that edits of
    // other fields made since are kept; fill sets just the field that changed. If the line is
    // gone, nothing happens.
    void update(const std::function<void(MultiplePayModel::Changes &)> &fill)
    {
        for (const auto &line : controller_.lines()) {
            if (line.id != id_)
                continue;
            MultiplePayModel::Changes changes;
            fill(changes);
            controller_.onPaymentModelChanged(line.copyWith(changes));
            // Leaves the loop at once, because the call above may replace the list being walked.
            return;
        }
    }
    // Only cheques and bank transfers have a reference, so both widgets are hidden for other
    // methods. Hiding does not clear the text. The key also ends the field's object name, as in
    // payment-reference-7-cheque_number, so the name changes with the method.
    void showReference(PaymentMethods method)
    {
        const bool cheque = method == PaymentMethods::cheque;
        const bool transfer = method == PaymentMethods::bankTransfer;
        const QString key = cheque ? QStringLiteral("cheque_number") : QStringLiteral("bank_account_number");
        referenceLabel_->setText(translate(key));
        reference_->setObjectName(QStringLiteral("payment-reference-") + id_ + QLatin1Char('-') + key);
        referenceLabel_->setVisible(cheque || transfer);
        reference_->setVisible(cheque || transfer);
    }

    // Borrowed: the dialog's shared pointer keeps the controller, and the editors live inside that
    // dialog.
    MultiplePayController &controller_;
    QString id_;
    QComboBox *method_ = nullptr;
    QComboBox *account_ = nullptr;
    QLabel *referenceLabel_ = nullptr;
    QLineEdit *reference_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
};

} // namespace

// Builds the fixed parts once, then subscribes and fills lines and figures. The subscriptions come
// last because their handlers use the widgets made above them.
MultiplePayDialog::MultiplePayDialog(std::shared_ptr<MultiplePayController> controller, QWidget *context)
    : OverlayDialog(context), controller_(std::move(controller))
{
    using namespace widget_metrics;
    setObjectName(QStringLiteral("multiple-pay-dialog"));
    setDismissible(false);
    panel()->setMaximumWidth(kPayMaxWidth);
    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(0, space::kMd, 0, space::kLg);
    column->setSpacing(space::kSm);

    DialogHeaderContent header;
    header.title = translate(QStringLiteral("multiple_pay"));
    header.titleSize = kBodyLarge;
    header.closeName = QStringLiteral("multiple-pay-close");
    header.margins = QMargins(space::kLg, 0, space::kSm, 0);
    const DialogHeader built = buildDialogHeader(header, panel());
    close_ = built.close;
    // Goes the same way as reject(), so the button cannot skip the question about unsaved changes.
    connect(close_, &QAbstractButton::clicked, this, [this] { startDetached(guardPop()); });
    column->addLayout(built.row);
    column->addWidget(WidgetStyle::divider(panel()));

    // Lines.
    linesColumn_ = new QWidget;
    linesLayout_ = new QVBoxLayout(linesColumn_);
    linesLayout_->setContentsMargins(space::sides(space::kLg, space::kSm));
    linesLayout_->setSpacing(space::kMd);
    auto *linesScroll = new QScrollArea;
    linesScroll->setWidget(linesColumn_);
    linesScroll->viewport()->setAutoFillBackground(false);
    linesScroll->setWidgetResizable(true);
    linesScroll->setFrameShape(QFrame::NoFrame);
    linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Details.
    details_ = new QWidget;
    auto *detailsColumn = new QVBoxLayout(details_);
    detailsColumn->setContentsMargins(space::sides(space::kLg, space::kSm));
    detailsColumn->setSpacing(space::kMd);
    auto *card = new QFrame(details_);
    card->setObjectName(QStringLiteral("split-payment-details"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QFrame#split-payment-details { background-color: %1; border-radius: 16px; }")
                            .arg(WidgetStyle::css(WidgetStyle::colors().primaryContainer)));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(space::sides(space::kLg, space::kSm));
    // The two arrays run in step, and refreshFigures() writes to figures_ by the same positions, 0
    // for the items up to 4 for the balance. A row added or moved here has to be changed there as
    // well.
    const char *labels[] = {"total_items", "total_payable", "total_paying", "change_return", "balance"};
    const char *keys[] = {"split-payment-items", "split-payment-payable", "split-payment-paying", "split-payment-change",
                          "split-payment-balance"};
    for (int i = 0; i < 5; ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(space::sides(0, space::kSm));
        auto *label = WidgetStyle::label(translate(QString::fromLatin1(labels[i])), kBody, 400, card);
        WidgetStyle::setTextColour(label, WidgetStyle::colors().onSurfaceVariant);
        // A figure shows whole, however long: the font steps down before anything is cut.
        auto *value = new AmountLabel(card);
        WidgetStyle::setFont(value, kBodyLarge, 800);
        value->setObjectName(QString::fromLatin1(keys[i]));
        row->addWidget(label, 1);
        row->addWidget(value);
        rows->addLayout(row);
        figures_.push_back(value);
    }
    detailsColumn->addWidget(card);
    finalize_ = new CentredIconButton(translate(QStringLiteral("finalize_payment")), details_);
    finalize_->setObjectName(QStringLiteral("split-payment-finalize"));
    finalize_->setIcon(glyphIcon(Glyph::check, &ColorScheme::onTertiary));
    finalize_->setFixedHeight(56);
    finalize_->setAutoDefault(false);
    finalize_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border-radius: 12px; }"
                                            "QPushButton:disabled { background-color: %3; color: %4; }")
                                 .arg(WidgetStyle::css(WidgetStyle::colors().tertiary),
                                      WidgetStyle::css(WidgetStyle::colors().onTertiary),
                                      WidgetStyle::css(WidgetStyle::withOpacity(WidgetStyle::colors().onSurface, 0.12)),
                                      WidgetStyle::css(WidgetStyle::withOpacity(WidgetStyle::colors().onSurface, 0.6))));
    // The button carries its own layout so that the spinner can sit at its left edge while the
    // label stays centred; the fixed height keeps the button's size the same with or without it.
    auto *finalizeLayout = new QHBoxLayout(finalize_);
    finalizeLayout->setContentsMargins(space::kLg, 0, 0, 0);
    finalizeSpinner_ = new ProgressSpinner(20, &ColorScheme::onTertiary, finalize_);
    finalizeSpinner_->setAccessibleName(translate(QStringLiteral("saving")));
    finalizeSpinner_->hide();
    finalizeLayout->addWidget(finalizeSpinner_, 0, Qt::AlignVCenter);
    finalizeLayout->addStretch(1);
    connect(finalize_, &QPushButton::clicked, this, [this] { startDetached(finalize()); });
    detailsColumn->addWidget(finalize_);
    // The message stands under the button and keeps the room of the longest one it may show,
    // so that it moves neither the button nor anything else when it comes or goes.
    error_ = new ReservedMessage(details_);
    WidgetStyle::setFont(error_, kBody, kBoldWeight);
    error_->setObjectName(QStringLiteral("split-payment-submit-error"));
    QStringList possible;
    // An error key the controller can set belongs in this list too, or no room is kept for its
    // text.
    for (const char *key : {"payment_invoice_total_invalid", "payment_line_required", "payment_line_amount_invalid",
                            "payment_total_invalid", "payment_non_cash_exceeds_total", "payment_invalid",
                            "payment_account_closed", "payment_amount_too_large", "payment_confirm_large",
                            "payment_not_saved", "payment_outcome_unknown"})
        possible << translate(QString::fromLatin1(key));
    error_->setPossibleTexts(possible);
    WidgetStyle::setTextColour(error_, WidgetStyle::colors().error);
    detailsColumn->addWidget(error_);
    detailsColumn->addStretch(1);

    auto *bodyWidget = new QWidget(panel());
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, bodyWidget);
    body_->setContentsMargins(0, 0, 0, 0);
    // Side by side, the lines get three fifths of the stretch and the details two.
    body_->addWidget(linesScroll, 3);
    body_->addWidget(details_, 2);
    column->addWidget(bodyWidget, 1);

    QPointer<MultiplePayDialog> self(this);
    // The prompt is stored in the controller, which can outlive the dialog, so it holds a
    // QPointer. With the dialog gone the context is null and askDueBalance() answers no. The
    // lambda only returns the task of a static function that has the strings by value, so its own
    // captures are not needed during the wait.
    controller_->dueBalancePrompt = [self](QString due, QString paid, QString total) -> QCoro::Task<bool> {
        return askDueBalance(self ? self->window() : nullptr, std::move(due), std::move(paid), std::move(total));
    };
    watching_.push_back(controller_->lines.subscribe([this](const auto &) {
        rebuildLines();
        refreshFigures();
    }));
    watching_.push_back(controller_->isSaving.subscribe([this](const bool &saving) {
        holdBusyLook(saving);
        refreshFigures();
    }));
    watching_.push_back(controller_->errorKey.subscribe([this](const auto &) { refreshFigures(); }));
    watching_.push_back(controller_->outcomeUnknown.subscribe([this](const bool &) { refreshFigures(); }));
    rebuildLines();
    refreshFigures();
}

MultiplePayDialog::~MultiplePayDialog() = default;

// Compares the ids of the controller's lines with the editors on show and builds everything anew
// only if they differ in number or order. A change within a line, such as each typed digit,
// therefore ends at the early return.
void MultiplePayDialog::rebuildLines()
{
    // Editors stay while their lines stay, so typing never loses the focus.
    std::vector<QString> ids;
    for (const auto &line : controller_->lines())
        ids.push_back(line.id);
    QList<QWidget *> existing;
    for (int i = 0; i < linesLayout_->count(); ++i)
        if (QWidget *w = linesLayout_->itemAt(i)->widget())
            existing << w;
    // The extra one is the add button, the only other widget in the layout; the stretch at the end
    // is not a widget and is not counted. Two lines match three widgets. On the first call there
    // are none, so the lines are built.
    bool same = int(ids.size()) + 1 == existing.size();
    for (std::size_t i = 0; same && i < ids.size(); ++i)
        same = existing[int(i)]->objectName() == QStringLiteral("payment-line-") + ids[i];
    if (same)
        return;
    while (QLayoutItem *item = linesLayout_->takeAt(0)) {
        // Deleted later, not now: the call may come from a click on a button inside this widget.
        // The layout item is a separate object that takeAt() hands over, so it is deleted by
        // itself.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const auto &line : controller_->lines())
        linesLayout_->addWidget(new PaymentLineEditor(*controller_, line, linesColumn_));
    // The add button went with the old widgets and is made again, always after the last line.
    auto *add = new CentredIconButton(translate(QStringLiteral("add_payment_line")), linesColumn_);
    add->setObjectName(QStringLiteral("add-payment-line"));
    add->setIcon(glyphIcon(Glyph::add, &ColorScheme::primary));
    add->setProperty("variant", QStringLiteral("outlined"));
    add->setMinimumSize(180, 52);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { controller_->addPaymentLine(); });
    linesLayout_->addWidget(add, 0, Qt::AlignLeft);
    linesLayout_->addStretch(1);
}

// Redraws figures, message and buttons from the controller's present state. It keeps nothing
// between calls, so any observable can trigger it in any order.
void MultiplePayDialog::refreshFigures()
{
    MultiplePayController &c = *controller_;
    figures_[0]->setText(c.totalItems());
    figures_[1]->setText(c.totalPayable().text(currencyPlaces()));
    figures_[2]->setText(c.totalPaying().text(currencyPlaces()));
    figures_[3]->setText(c.changeReturn());
    figures_[4]->setText(c.balance());
    figures_[4]->setStyleSheet(c.hasDueBalance() ? QStringLiteral("color: %1;").arg(WidgetStyle::css(WidgetStyle::colors().error))
                                                 : QString());
    const auto key = c.errorKey();
    // Worked out before showMessage(), which changes what hasMessage() answers. The alert is
    // raised only when a message appears where there was none, not at every refresh while it
    // stands.
    const bool announce = key && !error_->hasMessage();
    error_->showMessage(key ? translate(*key) : QString());
    if (announce && isVisible()) {
        QAccessibleEvent shown(error_, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
    const bool saving = c.isSaving();
    // Finalising stays off while a save runs and also as long as the outcome of one is unknown, so
    // the same payment cannot be sent again by another press.
    finalize_->setEnabled(!saving && !c.outcomeUnknown());
    finalizeSpinner_->setVisible(saving);
    finalize_->setIcon(saving ? QIcon() : glyphIcon(Glyph::check, &ColorScheme::onTertiary));
    // The close button and Escape are both shut off during a save, in line with guardPop(), which
    // ignores requests to leave at that time.
    close_->setEnabled(!saving);
    setClosesOnEscape(!saving);
}

QCoro::Task<> MultiplePayDialog::finalize()
{
    QPointer<MultiplePayDialog> self(this);
    // A copy of the shared pointer, so that the controller survives the wait even if the dialog
    // does not.
    const auto controller = controller_;
    const bool stored = co_await controller->finalizePayment();
    // After the wait the dialog may be deleted or already closed, hence both tests. When the
    // payment was not stored the dialog stays open and the message arrives through the errorKey
    // subscription.
    if (stored && self && self->isVisible())
        self->done(QDialog::Accepted);
}

// Replaces the plain closing of a dialog by the guarded one. guardPop() ends with done(), not with
// reject(), which would lead back here.
void MultiplePayDialog::reject()
{
    startDetached(guardPop());
}

QCoro::Task<> MultiplePayDialog::guardPop()
{
    // guarding_ is set while the question is open, so a second press on close does not open
    // another one.
    if (controller_->isSaving() || guarding_)
        co_return;
    if (!controller_->hasChanges()) {
        done(QDialog::Rejected);
        co_return;
    }
    guarding_ = true;
    QPointer<MultiplePayDialog> self(this);
    AlertDialogContent content;
    content.objectName = QStringLiteral("multiple-pay-discard-prompt");
    content.title = translate(QStringLiteral("discard_changes_title"));
    content.message = translate(QStringLiteral("discard_changes_message"));
    content.actions = {DialogAction{translate(QStringLiteral("keep_editing")), QStringLiteral("multiple-pay-keep-editing")},
                       DialogAction{translate(QStringLiteral("discard")), QStringLiteral("multiple-pay-discard"),
                                    DialogAction::Kind::filled, true, QDialog::Accepted}};
    const int answer = co_await showAlert(content, window());
    // Comes before any member is touched, since the dialog may have been deleted while the
    // question was open.
    if (!self)
        co_return;
    guarding_ = false;
    // The state is read again because it may have changed during the wait: a save may have begun,
    // or the dialog may already be closed.
    if (answer == QDialog::Accepted && !controller_->isSaving() && isVisible())
        done(QDialog::Rejected);
}

void MultiplePayDialog::resizeEvent(QResizeEvent *event)
{
    // Leaves 24 pixels of the window free up to the cap: a width of 900 gives 876, and 1200 gives
    // 1000. The minimum set below never goes under 280.
    const int available = std::min(kPayMaxWidth, width() - 24);
    panel()->setMinimumWidth(std::max(280, available));
    // A tall window gives the panel a minimum height of nine tenths, up to 720: a height of 600
    // gives 540 and 1000 gives 720. In a low one, such as 440, where 396 less 24 is not above 400,
    // there is no minimum and the panel may shrink to its contents.
    panel()->setMinimumHeight(int(height() * 0.9) - 24 > 400 ? std::min(int(height() * 0.9), 720) : 0);
    OverlayDialog::resizeEvent(event);
    // The switch falls at a window width of 784, which leaves exactly 760; at 783 the details
    // stand under the lines.
    body_->setDirection(available >= kPaySideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    panel()->setMaximumHeight(int(height() * 0.9));
}

// Asks whether the unpaid rest may be recorded as due. Without a window to ask in, the answer is
// no, so nothing is recorded unasked. The strings are taken by value because the coroutine uses
// them from its own frame.
QCoro::Task<bool> MultiplePayDialog::askDueBalance(QWidget *context, QString due, QString paid, QString total)
{
    if (!context)
        co_return false;
    AlertDialogContent content;
    content.objectName = QStringLiteral("due-balance-prompt");
    content.icon = Glyph::warning;
    content.iconColour = GlyphColour(&ColorScheme::error);
    content.title = translate(QStringLiteral("due_balance_title"));
    content.message = translateParams(QStringLiteral("due_balance_message"),
                                      {{QStringLiteral("paid"), paid}, {QStringLiteral("total"), total}, {QStringLiteral("due"), due}});
    content.actions = {DialogAction{translate(QStringLiteral("cancel")), QStringLiteral("due-balance-cancel")},
                       DialogAction{translate(QStringLiteral("record_due")), QStringLiteral("due-balance-confirm"),
                                    DialogAction::Kind::filled, false, QDialog::Accepted}};
    const int answer = co_await showAlert(content, context);
    co_return answer == QDialog::Accepted;
}

// Does nothing when no controller is registered. The dialog gets a shared pointer, and finalize()
// takes another, so removing the registration after the dialog has ended does not pull the
// controller away from a wait still under way.
QCoro::Task<> MultiplePayDialog::open(QWidget *context)
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<MultiplePayController>())
        co_return;
    auto *dialog = new MultiplePayDialog(registry.find<MultiplePayController>(), context);
    co_await execDialog(dialog);
    // Every opening starts with a new controller.
    ServiceRegistry::instance().remove<MultiplePayController>();
}

} // namespace quillomar
