/*
 * Edits one cart line in a dialog and hands back the outcome as a value, leaving the cart alone.
 * The constructor builds the price and discount inputs the permissions allow and remembers the
 * text each starts with. _read() turns the inputs into an edit or an error key, and serves both
 * the previewed total and _save(), which closes the sheet only when the reading succeeds.
 * showLineEditSheet() runs the dialog in a coroutine and copies the result out while the sheet
 * still exists.
 */
#include "features/home/home_left_view/presentation/order_container/line_edit_sheet.h"

#include "features/core/core.h"
#include "features/home/home_left_view/presentation/amount_field.h"
#include "features/home/home_left_view/presentation/discount_type_selector.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "features/order/order.h"
#include "styles/theme_controller.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "widgets/fitting_scroll_area.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

QString LineEditSheet::_amount(Money value)
{
    // The text can hold fewer decimals than the stored value, which is why _read() first compares
    // a field with its starting text before parsing it.
    return invoice_view::wholeOrTwoDecimals(value);
}

LineEditSheet::LineEditSheet(OrderModel line, CartLinePermissions permissions, QWidget *context)
    : OverlayDialog(context)
    , line_(std::move(line))
    , permissions_(permissions)
{
    using invoice_view::tr;
    setObjectName(QStringLiteral("line_edit_sheet"));
    // From here on the line is read through line_, because the parameter has been moved from.
    initialDiscountType_ = parseDiscountType(line_.discountType);
    discountType_ = initialDiscountType_;

    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    // As tall as its content where the window has room, scrolling only beyond that; never
    // narrower than the column.
    auto *scroll = new FittingScrollArea(panel());
    outer->addWidget(scroll);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("cart_line_edit_sheet"));
    column->setMinimumWidth(420);
    scroll->setWidget(column);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(space::sides(space::kXxl, space::kXl));
    layout->setSpacing(space::kMd);

    auto *title = new QLabel(tr("cart_line_edit_title"), column);
    WidgetStyle::setFont(title, widget_metrics::kHeadline, 600);
    layout->addWidget(title);
    // The name is filled in last. Put in before the quantity, a name containing "%1" would have
    // that part replaced by the next arg().
    auto *subtitle = new QLabel(QStringLiteral("x%1  %2").arg(line_.quantity).arg(line_.productName), column);
    subtitle->setWordWrap(true);
    // Room for two lines of text and 4 pixels to spare, so a long product name cannot push the
    // inputs down.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 4);
    layout->addWidget(subtitle);

    QWidget *focus = nullptr;
    if (permissions_.canEditPrice) {
        price_ = new AmountField(QStringLiteral("cart_line_price_input"), QStringLiteral("unit_price"),
                                 AmountField::Kind::amount, column);
        price_->setText(_amount(line_.unitPriceIncTax));
        // Read back from the field rather than from _amount(), so that anything the field does to
        // the text is part of the later comparison.
        initialPriceText_ = price_->text().trimmed();
        // A user may have the right to edit the price of a line that gives no way to work out the
        // price without tax. The field is then shown disabled, with the reason as its helper text.
        const bool editable = _priceEditable();
        price_->edit()->setEnabled(editable);
        if (editable && line_.taxRateId)
            price_->setHelper(tr("cart_line_price_inc_tax_hint"));
        else if (!editable)
            price_->setHelper(tr("cart_line_price_unavailable"));
        if (editable)
            focus = price_->edit();
        // Connected after the first setText(): redraw() uses total_ and errorLabel_, which are
        // still null at this point. The same order holds for the discount field below.
        connect(price_->edit(), &QLineEdit::textChanged, this, [this] { clearErrorAndRedraw(); });
        layout->addWidget(price_);
    }
    if (permissions_.canEditDiscount) {
        selector_ = new DiscountTypeSelector(QStringLiteral("cart_line_discount_type"), tr("fixed"), tr("percentage"),
                                             discountType_, column);
        connect(selector_, &DiscountTypeSelector::chosen, this, &LineEditSheet::setDiscountType);
        layout->addWidget(selector_);

        discount_ = new AmountField(QStringLiteral("cart_line_discount_input"), QStringLiteral("cart_line_discount"),
                                    AmountField::Kind::amount, column);
        discount_->setText(_amount(line_.discountAmount));
        initialDiscountText_ = discount_->text().trimmed();
        connect(discount_->edit(), &QLineEdit::textChanged, this, [this] { clearErrorAndRedraw(); });
        layout->addWidget(discount_);
        // The price takes the focus if it can be edited; the discount gets it otherwise.
        if (!focus)
            focus = discount_->edit();
    }

    auto *noteLabel = new QLabel(tr("cart_line_note"), column);
    WidgetStyle::setFont(noteLabel, widget_metrics::kLabel, 500);
    layout->addWidget(noteLabel);
    note_ = new QPlainTextEdit(column);
    note_->setObjectName(QStringLiteral("cart_line_note_input"));
    note_->setAccessibleName(noteLabel->text());
    note_->setTabChangesFocus(true);
    note_->setPlainText(line_.note.value_or(QString()));
    // The note grows from one to three lines of text. With a line spacing of 20 that is 36 to 76
    // pixels.
    const int lineHeight = note_->fontMetrics().lineSpacing();
    note_->setMinimumHeight(lineHeight + 16);
    note_->setMaximumHeight(lineHeight * 3 + 16);
    layout->addWidget(note_);
    noteCounter_ = new QLabel(column);
    noteCounter_->setObjectName(QStringLiteral("cart_line_note_counter"));
    noteCounter_->setAlignment(Qt::AlignTrailing);
    WidgetStyle::setFont(noteCounter_, widget_metrics::kBodySmall);
    layout->addWidget(noteCounter_);
    // The note stops at its limit: what goes past it is cut off as it is typed.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = note_->toPlainText();
        if (text.size() > kMaxNoteLength) {
            // setPlainText() would emit textChanged again, and the blocker keeps this handler from
            // re-entering itself. Setting the text also sends the cursor to the start, so it is
            // moved to the end afterwards.
            QSignalBlocker block(note_);
            note_->setPlainText(text.left(kMaxNoteLength));
            note_->moveCursor(QTextCursor::End);
        }
        // Counted after the cut, in UTF-16 units as QString does, so most emoji count as two.
        noteCounter_->setText(QStringLiteral("%1/%2").arg(note_->toPlainText().size()).arg(kMaxNoteLength));
    });
    // The stored note was set before the handler was connected, so the counter needs this first
    // text.
    noteCounter_->setText(QStringLiteral("%1/%2").arg(note_->toPlainText().size()).arg(kMaxNoteLength));

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(tr("cart_line_total"), column));
    totalRow->addStretch(1);
    total_ = new AmountLabel(column);
    total_->setObjectName(QStringLiteral("cart_line_edit_total"));
    QFont totalFont = WidgetStyle::font(widget_metrics::kBodyLarge, widget_metrics::kBoldWeight);
    totalFont.setStyleHint(QFont::Monospace);
    total_->setFont(totalFont);
    totalRow->addWidget(total_);
    layout->addLayout(totalRow);

    errorLabel_ = new QLabel(column);
    errorLabel_->setObjectName(QStringLiteral("cart_line_edit_error"));
    errorLabel_->setWordWrap(true);
    followTheme(errorLabel_, [label = errorLabel_] { label->setStyleSheet(invoice_view::errorTextStyle()); });
    errorLabel_->hide();
    layout->addWidget(errorLabel_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("cancel"), column);
    cancel->setObjectName(QStringLiteral("cart_line_edit_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *save = new QPushButton(tr("save"), column);
    save->setObjectName(QStringLiteral("cart_line_edit_save"));
    for (QPushButton *button : {cancel, save}) {
        button->setMinimumSize(88, 48);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    setDefaultButton(save);
    if (focus)
        setInitialFocus(focus);
    // Comes after all the widgets exist, since it writes to the total and the error label without
    // checking them.
    redraw();
    // With the old figure selected, the first digit typed replaces it. Either field is null when
    // the permissions leave it out.
    for (AmountField *field : {price_, discount_}) {
        if (field)
            field->edit()->selectAll();
    }
}

bool LineEditSheet::_hasTaxRatio() const
{
    // Fails for a line that has a tax rate but a price without tax of zero or less: there is
    // nothing to scale a typed price by.
    return line_.unitPrice > Money() || !line_.taxRateId;
}

bool LineEditSheet::_priceEditable() const
{
    return permissions_.canEditPrice && _hasTaxRatio();
}

void LineEditSheet::setDiscountType(DiscountType type)
{
    // The typed figure stays and only its meaning changes: a fixed 10 becomes 10 percent, and the
    // total follows.
    discountType_ = type;
    clearErrorAndRedraw();
}

void LineEditSheet::clearErrorAndRedraw()
{
    // A message from a failed save goes away at the next change of price or discount. Edits of the
    // note do not come here, as _read() has no error for a note.
    error_.reset();
    redraw();
}

void LineEditSheet::redraw()
{
    // The selector and the discount field are created together, so this one check covers both.
    if (selector_) {
        selector_->setType(discountType_);
        const bool percent = discountType_ == DiscountType::percentage;
        discount_->setSuffix(percent ? QStringLiteral("%") : QString());
        discount_->setHelper(percent ? QString() : invoice_view::tr("cart_line_discount_fixed_hint"));
    }
    total_->setText(_previewTotal());
    errorLabel_->setText(error_ ? translate(*error_) : QString());
    errorLabel_->setVisible(error_.has_value());
}

std::variant<CartLineEdit, QString> LineEditSheet::_read() const
{
    CartLineEdit edit;
    // Starts from the stored prices, so a field that is absent, disabled or untouched keeps them
    // exactly. Saving a new note does not shorten a price that has more decimals than the field
    // shows.
    edit.unitPriceIncTax = line_.unitPriceIncTax;
    edit.unitPrice = line_.unitPrice;
    // Prices and discounts are amounts (a percent an exact decimal too), read through the
    // till's one parser of typed amounts.
    if (price_ && _priceEditable() && price_->text().trimmed() != initialPriceText_) {
        const auto typed = typedMoney(price_->text().trimmed());
        if (!typed || *typed < Money())
            return QStringLiteral("cart_line_price_invalid");
        // Typing the same price in another form, such as 12.00 for 12, leaves the price without
        // tax alone instead of calculating it again.
        if (*typed != line_.unitPriceIncTax) {
            // For example, with 10.00 without tax and 12.00 with it, a typed 18.00 gives 10 x 18 /
            // 12 = 15.00 without tax.
            edit.unitPriceIncTax = *typed;
            // The price without tax keeps the line's own ratio of the two (none without tax).
            edit.unitPrice = line_.unitPrice > Money()
                                 ? line_.unitPrice.share(*typed, line_.unitPriceIncTax, Money::kPlaces)
                                 : *typed;
        }
    }
    edit.discountType = line_.discountType;
    edit.discountAmount = line_.discountAmount;
    if (discount_) {
        const QString text = discount_->text().trimmed();
        // The type is compared too: switching from fixed to percentage with the same figure is an
        // edit.
        const bool untouched = text == initialDiscountText_ && discountType_ == initialDiscountType_;
        if (!untouched) {
            // Stays zero when the field is empty, which means no discount. Text that cannot be
            // parsed is an error instead.
            Money amount;
            if (!text.isEmpty()) {
                const auto typed = typedMoney(text);
                if (!typed)
                    return QStringLiteral("cart_line_discount_invalid");
                amount = *typed;
            }
            // A zero amount is stored without a type, so 0 percent and a fixed 0 both come out as
            // no discount.
            edit.discountAmount = amount;
            edit.discountType =
                amount != Money() ? std::optional<QString>(DiscountX::discountTypeString(discountType_)) : std::nullopt;
        }
    }
    // Checked even when the discount is untouched or the user may not edit it, because the price
    // it is checked against may just have changed.
    if (const auto problem = LinePricing::validateDiscount(edit.discountType, edit.discountAmount, edit.unitPrice))
        return *problem;
    const QString note = note_->toPlainText().trimmed();
    if (!note.isEmpty())
        edit.note = note;
    return edit;
}

QString LineEditSheet::_previewTotal() const
{
    // An error found here only turns the total into a dash. It is not stored in error_, so no
    // message appears until the user tries to save.
    const auto read = _read();
    if (std::holds_alternative<QString>(read))
        return QStringLiteral("\u2014");
    const auto &edit = std::get<CartLineEdit>(read);
    // The discount goes into the unit price first, and the quantity is then applied to that
    // result.
    const Money unit =
        LinePricing::netUnitPriceIncTax(edit.discountType, edit.discountAmount, edit.unitPrice, edit.unitPriceIncTax);
    // Written as the cart row writes the line's value, so the sheet and the row agree.
    return invoice_view::money(LinePricing::lineTotal(static_cast<double>(line_.quantity), unit, currencyPlaces()));
}

void LineEditSheet::_save()
{
    auto read = _read();
    if (std::holds_alternative<QString>(read)) {
        // The sheet stays open with the inputs as typed, and the message shows what to correct.
        error_ = std::get<QString>(read);
        redraw();
        return;
    }
    // Has to be set before accept(), whose accepted signal makes showLineEditSheet() read
    // result().
    result_ = std::get<CartLineEdit>(read);
    accept();
}

QCoro::Task<std::optional<CartLineEdit>> showLineEditSheet(QWidget *context, OrderModel line,
                                                          CartLinePermissions permissions)
{
    QPointer<LineEditSheet> sheet = new LineEditSheet(std::move(line), permissions, context);
    // Lives in the coroutine's frame, which outlasts the suspension below, so the handler can
    // write to it by reference.
    std::optional<CartLineEdit> result;
    // The result is read as the sheet closes, before execDialog deletes it.
    QObject::connect(sheet.data(), &QDialog::accepted, sheet.data(), [&result, sheet] {
        if (sheet)
            result = sheet->result();
    });
    const int code = co_await execDialog(sheet.data());
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return result;
}

} // namespace quillomar
