#pragma once

#include "features/sell/sell.h"
#include "widgets/alert_dialog.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace quillomar {

class AmountField;
class DiscountTypeSelector;
class InvoiceSummaryController;

// The dialog in which the cashier sets the open invoice's discount (fixed or percentage),
// shipping and redeemed reward points. It previews while the cashier types; the summary
// controller applies its rules on confirm, and a refusal keeps the dialog open with its reason.
// A tap outside does not close it.
class InvoiceAdjustmentsDialog : public OverlayDialog {
    Q_OBJECT
public:
    InvoiceAdjustmentsDialog(std::shared_ptr<InvoiceSummaryController> controller, QWidget *context);

    bool _discountLocked() const;
    bool _showPoints() const;
    bool _pointsAllowed() const;
    std::optional<std::int64_t> _enteredPoints() const;
    // The most points the typed discount leaves room for.
    std::int64_t maximumPoints() const;
    std::optional<QString> refusal() const { return refusal_; }

    void save();

private:
    void _refresh();
    QString _discountHelper() const;
    void setDiscountType(DiscountType type);

    std::shared_ptr<InvoiceSummaryController> controller_;
    DiscountType discountType_;
    std::optional<QString> refusal_;
    AmountField *discount_ = nullptr;
    AmountField *shipping_ = nullptr;
    AmountField *points_ = nullptr;
    DiscountTypeSelector *selector_ = nullptr;
    QPushButton *useMax_ = nullptr;
    QLabel *error_ = nullptr;
    QScrollArea *scroll_ = nullptr;
};

// Opens the adjustments dialog for the controller over the window of context and waits until
// it closes.
QCoro::Task<> openInvoiceAdjustments(std::shared_ptr<InvoiceSummaryController> controller, QWidget *context);

} // namespace quillomar
