#pragma once

#include "packages/event_handler/core/pos_error.h"
#include "packages/event_handler/core/pos_warning.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace quillomar {

// Records of the sales screen and the sale engine that events carry. The bus only passes them
// along, so it needs no more than their names.
class ProductUIModel;
class PaymentSellLine;
enum class PaymentMethods : int; // cash, card, cheque, bankTransfer, other (in this order)

using ProductUIModelPtr = std::shared_ptr<const ProductUIModel>;
using PaymentSellLinePtr = std::shared_ptr<const PaymentSellLine>;
using PaymentSellLines = std::vector<PaymentSellLinePtr>;

// The application events. Screens and services post these on the event bus instead of calling
// the sale engine; the event-bus manager hands each to whoever deals with it. Every event is an
// immutable value: equal when it is the same kind with equal fields. Records are compared as
// the same record object.
namespace pos_event {

// Put this catalogue row, with its chosen modifiers, into the open invoice.
struct AddProductToInvoice {
    ProductUIModelPtr product;
    bool operator==(const AddProductToInvoice &) const = default;
};
// Clear the open invoice.
struct CancelInvoice {
    bool operator==(const CancelInvoice &) const = default;
};
// A cart line's quantity or line edit changed.
struct OnQuantityChanged {
    bool operator==(const OnQuantityChanged &) const = default;
};
// A cart line was removed.
struct OnDeleteItem {
    bool operator==(const OnDeleteItem &) const = default;
};
// A cart line's modifier was added or removed.
struct OnProductModifierChanged {
    bool operator==(const OnProductModifierChanged &) const = default;
};
// Complete the sale paid in full with one method.
struct OnCreateSell {
    PaymentMethods method;
    bool operator==(const OnCreateSell &) const = default;
};
// Save the open invoice as a draft.
struct OnDraftSell {
    bool operator==(const OnDraftSell &) const = default;
};
// A sale record was stored under this invoice number.
struct OnSellCreated {
    QString invoiceNo;
    bool isSynced = false;
    bool operator==(const OnSellCreated &) const = default;
};
// Network reachability changed.
struct OnConnectionStatusChanged {
    bool isConnected = false;
    bool operator==(const OnConnectionStatusChanged &) const = default;
};
// Show an error to the cashier.
struct OnError {
    PosError error;
    bool operator==(const OnError &) const = default;
};
// A checkout was refused for a reason the cashier can fix.
struct OnWarning {
    PosWarning warning;
    bool operator==(const OnWarning &) const = default;
};
// The cashier's checkout availability (clock-in and register state) changed.
struct OnUserClockStatusChanged {
    bool isClockedIn = false;
    bool operator==(const OnUserClockStatusChanged &) const = default;
};
// The cashier asked to sign out.
struct OnLogOut {
    bool operator==(const OnLogOut &) const = default;
};
// A synchronisation with the back-end finished.
struct OnSyncComplete {
    bool operator==(const OnSyncComplete &) const = default;
};
// A customer was saved.
struct OnCustomerCreated {
    bool operator==(const OnCustomerCreated &) const = default;
};
// Delete this stored draft.
struct OnDeleteSell {
    QString invoiceNo;
    bool operator==(const OnDeleteSell &) const = default;
};
// Open this stored sale for editing.
struct OnEditSell {
    QString invoiceNo;
    bool operator==(const OnEditSell &) const = default;
};
// Print the receipt of this stored sale.
struct OnPrintSell {
    QString invoiceNo;
    bool operator==(const OnPrintSell &) const = default;
};
// The free-return mode of the sales screen changed.
struct OnFreeReturnEnabled {
    bool enabled = false;
    bool operator==(const OnFreeReturnEnabled &) const = default;
};
// An expense was saved.
struct OnCreateExpense {
    bool operator==(const OnCreateExpense &) const = default;
};
// A product was created on this device.
struct OnProductCreated {
    bool operator==(const OnProductCreated &) const = default;
};
// Complete the sale with these payment lines. The list is shared by every copy of the event
// and can only be read; an empty list is a valid event.
struct OnSellWithMultiplePayment {
    // Keeps the given list (moved in, never copied).
    static OnSellWithMultiplePayment of(PaymentSellLines lines)
    {
        return {std::make_shared<const PaymentSellLines>(std::move(lines))};
    }

    std::shared_ptr<const PaymentSellLines> lines;

    const PaymentSellLines &paymentLines() const;
    // Element by element, in order.
    bool operator==(const OnSellWithMultiplePayment &other) const;
};

} // namespace pos_event

// The variants in their declaration order (the index is part of the hash and of the text).
using PosEventState =
    std::variant<pos_event::AddProductToInvoice, pos_event::CancelInvoice, pos_event::OnQuantityChanged,
                 pos_event::OnDeleteItem, pos_event::OnProductModifierChanged, pos_event::OnCreateSell,
                 pos_event::OnDraftSell, pos_event::OnSellCreated, pos_event::OnConnectionStatusChanged,
                 pos_event::OnError, pos_event::OnWarning, pos_event::OnUserClockStatusChanged,
                 pos_event::OnLogOut, pos_event::OnSyncComplete, pos_event::OnCustomerCreated,
                 pos_event::OnDeleteSell, pos_event::OnEditSell, pos_event::OnPrintSell,
                 pos_event::OnFreeReturnEnabled, pos_event::OnCreateExpense, pos_event::OnProductCreated,
                 pos_event::OnSellWithMultiplePayment>;

// Diagnostics: "PosEventState.<variant>(<field>: <value>, ...)", "()" without fields.
QString toString(const PosEventState &event);
std::size_t hashOf(const PosEventState &event);

// Throws std::invalid_argument when a record the event carries is missing, so that the poster
// fails instead of a handler later.
void requireRecords(const PosEventState &event);

} // namespace quillomar

template <>
struct std::hash<quillomar::PosEventState> {
    std::size_t operator()(const quillomar::PosEventState &event) const { return quillomar::hashOf(event); }
};
