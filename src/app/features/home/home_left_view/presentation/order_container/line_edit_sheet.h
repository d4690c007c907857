#pragma once

#include "features/home/home_left_view/order_container/data/models/cart_line_permissions.h"
#include "features/order/order.h"
#include "features/sell/sell.h"
#include "widgets/alert_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <variant>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quillomar {

class AmountLabel;

class AmountField;
class DiscountTypeSelector;

// What the line edit sheet gives back: the line's new prices, discount and note.
struct CartLineEdit {
    Money unitPrice;                      // without tax
    Money unitPriceIncTax;
    std::optional<QString> discountType;  // "fixed", "percentage", or none for no discount
    Money discountAmount;                 // per unit without tax, or the percent figure
    std::optional<QString> note;          // trimmed; none when blank

    bool operator==(const CartLineEdit &) const = default;
};

// The sheet in which the cashier changes one cart line's unit price (with tax), its discount
// and its note, as far as the user's rights allow. Nothing in the cart changes until it closes
// with a result.
class LineEditSheet : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNoteLength = 200;

    LineEditSheet(OrderModel line, CartLinePermissions permissions, QWidget *context);

    std::optional<CartLineEdit> result() const { return result_; }
    std::optional<QString> error() const { return error_; }

    // The inputs as an edit, or the key of what is wrong with them.
    std::variant<CartLineEdit, QString> _read() const;
    // The line total the inputs give, or an em dash while they are wrong.
    QString _previewTotal() const;
    void _save();

    // Formats a number as the sheet first shows it: whole without decimals, else two.
    static QString _amount(Money value);
    // Whether a typed price with tax can be brought back to one without: the line has a price
    // without tax to scale by, or carries no tax.
    bool _hasTaxRatio() const;
    bool _priceEditable() const;

private:
    void setDiscountType(DiscountType type);
    void clearErrorAndRedraw();
    void redraw();

    OrderModel line_;
    CartLinePermissions permissions_;
    QString initialPriceText_;
    QString initialDiscountText_;
    DiscountType initialDiscountType_ = DiscountType::fixed;
    DiscountType discountType_ = DiscountType::fixed;
    std::optional<QString> error_;
    std::optional<CartLineEdit> result_;

    AmountField *price_ = nullptr;
    AmountField *discount_ = nullptr;
    DiscountTypeSelector *selector_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    QLabel *noteCounter_ = nullptr;
    AmountLabel *total_ = nullptr;
    QLabel *errorLabel_ = nullptr;
};

// Opens the sheet over the window of context and completes with the edit on save, or nothing
// when it is cancelled or dismissed.
QCoro::Task<std::optional<CartLineEdit>> showLineEditSheet(QWidget *context, OrderModel line,
                                                          CartLinePermissions permissions);

} // namespace quillomar
