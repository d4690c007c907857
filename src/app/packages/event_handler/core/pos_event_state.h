#pragma once

#include "packages/event_handler/core/pos_error.h"
#include "packages/event_handler/core/pos_warning.h"
#include "packages/event_handler/core/required_handler.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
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

// An application event. Screens and services post these on the event bus instead of calling
// the sale engine; the event-bus manager hands each to whoever deals with it. Every event is an
// immutable value: equal when it is the same variant with equal fields.
class PosEventState {
public:
    // Put this catalogue row, with its chosen modifiers, into the open invoice.
    struct AddProductToInvoice {
        ProductUIModelPtr product;
        bool operator==(const AddProductToInvoice &other) const;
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
    // Complete the sale with these payment lines. The list is shared by every copy of the
    // event and can only be read.
    class OnSellWithMultiplePayment {
    public:
        explicit OnSellWithMultiplePayment(std::shared_ptr<const PaymentSellLines> lines)
            : lines_(std::move(lines))
        {
        }
        const PaymentSellLines &paymentLines() const { return *lines_; }
        bool operator==(const OnSellWithMultiplePayment &other) const;

    private:
        std::shared_ptr<const PaymentSellLines> lines_;
    };

    // The variants in their declaration order (the index is part of the hash).
    using Value = std::variant<AddProductToInvoice, CancelInvoice, OnQuantityChanged, OnDeleteItem,
                               OnProductModifierChanged, OnCreateSell, OnDraftSell, OnSellCreated,
                               OnConnectionStatusChanged, OnError, OnWarning,
                               OnUserClockStatusChanged, OnLogOut, OnSyncComplete,
                               OnCustomerCreated, OnDeleteSell, OnEditSell, OnPrintSell,
                               OnFreeReturnEnabled, OnCreateExpense, OnProductCreated,
                               OnSellWithMultiplePayment>;

    // One constructor per variant. Record payloads must be present: a missing one throws
    // std::invalid_argument at the poster instead of failing later inside a handler.
    static PosEventState addProductToInvoice(ProductUIModelPtr product);
    static PosEventState cancelInvoice() { return PosEventState(CancelInvoice{}); }
    static PosEventState onQuantityChanged() { return PosEventState(OnQuantityChanged{}); }
    static PosEventState onDeleteItem() { return PosEventState(OnDeleteItem{}); }
    static PosEventState onProductModifierChanged() { return PosEventState(OnProductModifierChanged{}); }
    static PosEventState onCreateSell(PaymentMethods method) { return PosEventState(OnCreateSell{method}); }
    static PosEventState onDraftSell() { return PosEventState(OnDraftSell{}); }
    static PosEventState onSellCreated(QString invoiceNo, bool isSynced)
    {
        return PosEventState(OnSellCreated{std::move(invoiceNo), isSynced});
    }
    static PosEventState onConnectionStatusChanged(bool isConnected)
    {
        return PosEventState(OnConnectionStatusChanged{isConnected});
    }
    static PosEventState onError(PosError error) { return PosEventState(OnError{std::move(error)}); }
    static PosEventState onWarning(PosWarning warning) { return PosEventState(OnWarning{warning}); }
    static PosEventState onUserClockStatusChanged(bool isClockedIn)
    {
        return PosEventState(OnUserClockStatusChanged{isClockedIn});
    }
    static PosEventState onLogOut() { return PosEventState(OnLogOut{}); }
    static PosEventState onSyncComplete() { return PosEventState(OnSyncComplete{}); }
    static PosEventState onCustomerCreated() { return PosEventState(OnCustomerCreated{}); }
    static PosEventState onDeleteSell(QString invoiceNo) { return PosEventState(OnDeleteSell{std::move(invoiceNo)}); }
    static PosEventState onEditSell(QString invoiceNo) { return PosEventState(OnEditSell{std::move(invoiceNo)}); }
    static PosEventState onPrintSell(QString invoiceNo) { return PosEventState(OnPrintSell{std::move(invoiceNo)}); }
    static PosEventState onFreeReturnEnabled(bool enabled) { return PosEventState(OnFreeReturnEnabled{enabled}); }
    static PosEventState onCreateExpense() { return PosEventState(OnCreateExpense{}); }
    static PosEventState onProductCreated() { return PosEventState(OnProductCreated{}); }
    // Keeps the given list (moved in, never copied); an empty list is a valid event.
    static PosEventState onSellWithMultiplePayment(PaymentSellLines paymentLines);

    // One handler per variant, named as the variants; each receives the variant's fields.
    // Leaving one out is a compile error.
    template <typename R = void>
    struct Handlers {
        RequiredHandler<R(const ProductUIModelPtr &product)> addProductToInvoice;
        RequiredHandler<R()> cancelInvoice;
        RequiredHandler<R()> onQuantityChanged;
        RequiredHandler<R()> onDeleteItem;
        RequiredHandler<R()> onProductModifierChanged;
        RequiredHandler<R(PaymentMethods method)> onCreateSell;
        RequiredHandler<R()> onDraftSell;
        RequiredHandler<R(const QString &invoiceNo, bool isSynced)> onSellCreated;
        RequiredHandler<R(bool isConnected)> onConnectionStatusChanged;
        RequiredHandler<R(const PosError &error)> onError;
        RequiredHandler<R(const PosWarning &warning)> onWarning;
        RequiredHandler<R(bool isClockedIn)> onUserClockStatusChanged;
        RequiredHandler<R()> onLogOut;
        RequiredHandler<R()> onSyncComplete;
        RequiredHandler<R()> onCustomerCreated;
        RequiredHandler<R(const QString &invoiceNo)> onDeleteSell;
        RequiredHandler<R(const QString &invoiceNo)> onEditSell;
        RequiredHandler<R(const QString &invoiceNo)> onPrintSell;
        RequiredHandler<R(bool enabled)> onFreeReturnEnabled;
        RequiredHandler<R()> onCreateExpense;
        RequiredHandler<R()> onProductCreated;
        RequiredHandler<R(const PaymentSellLines &paymentLines)> onSellWithMultiplePayment;
    };

    // Any subset of the handlers, plus the fallback for the variants left out.
    template <typename R = void>
    struct MaybeHandlers {
        OptionalHandler<R(const ProductUIModelPtr &product)> addProductToInvoice = {};
        OptionalHandler<R()> cancelInvoice = {};
        OptionalHandler<R()> onQuantityChanged = {};
        OptionalHandler<R()> onDeleteItem = {};
        OptionalHandler<R()> onProductModifierChanged = {};
        OptionalHandler<R(PaymentMethods method)> onCreateSell = {};
        OptionalHandler<R()> onDraftSell = {};
        OptionalHandler<R(const QString &invoiceNo, bool isSynced)> onSellCreated = {};
        OptionalHandler<R(bool isConnected)> onConnectionStatusChanged = {};
        OptionalHandler<R(const PosError &error)> onError = {};
        OptionalHandler<R(const PosWarning &warning)> onWarning = {};
        OptionalHandler<R(bool isClockedIn)> onUserClockStatusChanged = {};
        OptionalHandler<R()> onLogOut = {};
        OptionalHandler<R()> onSyncComplete = {};
        OptionalHandler<R()> onCustomerCreated = {};
        OptionalHandler<R(const QString &invoiceNo)> onDeleteSell = {};
        OptionalHandler<R(const QString &invoiceNo)> onEditSell = {};
        OptionalHandler<R(const QString &invoiceNo)> onPrintSell = {};
        OptionalHandler<R(bool enabled)> onFreeReturnEnabled = {};
        OptionalHandler<R()> onCreateExpense = {};
        OptionalHandler<R()> onProductCreated = {};
        OptionalHandler<R(const PaymentSellLines &paymentLines)> onSellWithMultiplePayment = {};
        RequiredHandler<R()> orElse;
    };

    // Calls the handler of this event's variant with its fields and returns its result.
    template <typename R = void>
    R when(const Handlers<R> &handlers) const
    {
        return dispatch<R>(handlers, []() -> R { throw std::logic_error("unreachable"); });
    }

    // Calls the matching handler when one is given, otherwise orElse without arguments.
    template <typename R = void>
    R maybeWhen(const MaybeHandlers<R> &handlers) const
    {
        return dispatch<R>(handlers, handlers.orElse);
    }

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value_);
    }
    template <typename T>
    const T *as() const
    {
        return std::get_if<T>(&value_);
    }
    const Value &value() const { return value_; }

    // Diagnostics: "PosEventState.<variant>(<field>: <value>, ...)", "()" without fields.
    QString toString() const;
    std::size_t hash() const;

    bool operator==(const PosEventState &) const = default;

private:
    template <typename T>
    explicit PosEventState(T variant) : value_(std::move(variant))
    {
    }

    template <typename R, typename H, typename Else>
    R dispatch(const H &h, const Else &orElse) const
    {
        return std::visit(
            [&](const auto &v) -> R {
                using T = std::decay_t<decltype(v)>;
                using detail::callHandler;
                if constexpr (std::is_same_v<T, AddProductToInvoice>)
                    return callHandler<R>(h.addProductToInvoice, orElse, v.product);
                else if constexpr (std::is_same_v<T, CancelInvoice>)
                    return callHandler<R>(h.cancelInvoice, orElse);
                else if constexpr (std::is_same_v<T, OnQuantityChanged>)
                    return callHandler<R>(h.onQuantityChanged, orElse);
                else if constexpr (std::is_same_v<T, OnDeleteItem>)
                    return callHandler<R>(h.onDeleteItem, orElse);
                else if constexpr (std::is_same_v<T, OnProductModifierChanged>)
                    return callHandler<R>(h.onProductModifierChanged, orElse);
                else if constexpr (std::is_same_v<T, OnCreateSell>)
                    return callHandler<R>(h.onCreateSell, orElse, v.method);
                else if constexpr (std::is_same_v<T, OnDraftSell>)
                    return callHandler<R>(h.onDraftSell, orElse);
                else if constexpr (std::is_same_v<T, OnSellCreated>)
                    return callHandler<R>(h.onSellCreated, orElse, v.invoiceNo, v.isSynced);
                else if constexpr (std::is_same_v<T, OnConnectionStatusChanged>)
                    return callHandler<R>(h.onConnectionStatusChanged, orElse, v.isConnected);
                else if constexpr (std::is_same_v<T, OnError>)
                    return callHandler<R>(h.onError, orElse, v.error);
                else if constexpr (std::is_same_v<T, OnWarning>)
                    return callHandler<R>(h.onWarning, orElse, v.warning);
                else if constexpr (std::is_same_v<T, OnUserClockStatusChanged>)
                    return callHandler<R>(h.onUserClockStatusChanged, orElse, v.isClockedIn);
                else if constexpr (std::is_same_v<T, OnLogOut>)
                    return callHandler<R>(h.onLogOut, orElse);
                else if constexpr (std::is_same_v<T, OnSyncComplete>)
                    return callHandler<R>(h.onSyncComplete, orElse);
                else if constexpr (std::is_same_v<T, OnCustomerCreated>)
                    return callHandler<R>(h.onCustomerCreated, orElse);
                else if constexpr (std::is_same_v<T, OnDeleteSell>)
                    return callHandler<R>(h.onDeleteSell, orElse, v.invoiceNo);
                else if constexpr (std::is_same_v<T, OnEditSell>)
                    return callHandler<R>(h.onEditSell, orElse, v.invoiceNo);
                else if constexpr (std::is_same_v<T, OnPrintSell>)
                    return callHandler<R>(h.onPrintSell, orElse, v.invoiceNo);
                else if constexpr (std::is_same_v<T, OnFreeReturnEnabled>)
                    return callHandler<R>(h.onFreeReturnEnabled, orElse, v.enabled);
                else if constexpr (std::is_same_v<T, OnCreateExpense>)
                    return callHandler<R>(h.onCreateExpense, orElse);
                else if constexpr (std::is_same_v<T, OnProductCreated>)
                    return callHandler<R>(h.onProductCreated, orElse);
                else {
                    static_assert(std::is_same_v<T, OnSellWithMultiplePayment>);
                    return callHandler<R>(h.onSellWithMultiplePayment, orElse, v.paymentLines());
                }
            },
            value_);
    }

    Value value_;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::PosEventState> {
    std::size_t operator()(const quillomar::PosEventState &event) const { return event.hash(); }
};
