#include "packages/event_handler/core/pos_event_state.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace quillomar {
namespace {

// How the bus treats the records it carries. The bus never looks inside a record: two
// payloads are the same when they are the same record object. These three functions are the
// only place that decides it, so a record's own equality and text form plug in here.
template <typename T>
bool sameRecord(const std::shared_ptr<const T> &a, const std::shared_ptr<const T> &b)
{
    return a == b;
}

template <typename T>
std::size_t recordHash(const std::shared_ptr<const T> &record)
{
    return std::hash<const T *>{}(record.get());
}

QString recordText(const ProductUIModelPtr &product)
{
    return product ? QStringLiteral("ProductUIModel") : QStringLiteral("null");
}

QString recordText(const PaymentSellLinePtr &line)
{
    return line ? QStringLiteral("PaymentSellLine") : QStringLiteral("null");
}

QString paymentMethodText(PaymentMethods method)
{
    static const std::array<const char *, 5> names = {"cash", "card", "cheque", "bankTransfer", "other"};
    const auto index = static_cast<int>(method);
    if (index >= 0 && index < static_cast<int>(names.size()))
        return QStringLiteral("PaymentMethods.") + QLatin1String(names[static_cast<std::size_t>(index)]);
    return QStringLiteral("PaymentMethods(%1)").arg(index);
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Variant names in declaration order.
constexpr std::array<const char *, std::variant_size_v<PosEventState::Value>> variantNames = {
    "addProductToInvoice", "cancelInvoice", "onQuantityChanged", "onDeleteItem",
    "onProductModifierChanged", "onCreateSell", "onDraftSell", "onSellCreated",
    "onConnectionStatusChanged", "onError", "onWarning", "onUserClockStatusChanged", "onLogOut",
    "onSyncComplete", "onCustomerCreated", "onDeleteSell", "onEditSell", "onPrintSell",
    "onFreeReturnEnabled", "onCreateExpense", "onProductCreated", "onSellWithMultiplePayment"};

using Field = std::pair<const char *, QString>;

// The fields of one variant as (name, text) in declaration order.
std::vector<Field> fieldsOf(const PosEventState::Value &value)
{
    using E = PosEventState;
    return std::visit(
        [](const auto &v) -> std::vector<Field> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, E::AddProductToInvoice>)
                return {{"product", recordText(v.product)}};
            else if constexpr (std::is_same_v<T, E::OnCreateSell>)
                return {{"method", paymentMethodText(v.method)}};
            else if constexpr (std::is_same_v<T, E::OnSellCreated>)
                return {{"invoiceNo", v.invoiceNo}, {"isSynced", flagText(v.isSynced)}};
            else if constexpr (std::is_same_v<T, E::OnConnectionStatusChanged>)
                return {{"isConnected", flagText(v.isConnected)}};
            else if constexpr (std::is_same_v<T, E::OnError>)
                return {{"error", v.error.toString()}};
            else if constexpr (std::is_same_v<T, E::OnWarning>)
                return {{"warning", v.warning.toString()}};
            else if constexpr (std::is_same_v<T, E::OnUserClockStatusChanged>)
                return {{"isClockedIn", flagText(v.isClockedIn)}};
            else if constexpr (std::is_same_v<T, E::OnDeleteSell> || std::is_same_v<T, E::OnEditSell>
                               || std::is_same_v<T, E::OnPrintSell>)
                return {{"invoiceNo", v.invoiceNo}};
            else if constexpr (std::is_same_v<T, E::OnFreeReturnEnabled>)
                return {{"enabled", flagText(v.enabled)}};
            else if constexpr (std::is_same_v<T, E::OnSellWithMultiplePayment>) {
                QStringList lines;
                for (const auto &line : v.paymentLines())
                    lines << recordText(line);
                return {{"paymentLines", QLatin1Char('[') + lines.join(QStringLiteral(", ")) + QLatin1Char(']')}};
            } else
                return {};
        },
        value);
}

} // namespace

bool PosEventState::AddProductToInvoice::operator==(const AddProductToInvoice &other) const
{
    return sameRecord(product, other.product);
}

bool PosEventState::OnSellWithMultiplePayment::operator==(const OnSellWithMultiplePayment &other) const
{
    const PaymentSellLines &a = paymentLines();
    const PaymentSellLines &b = other.paymentLines();
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameRecord(a[i], b[i]))
            return false;
    }
    return true;
}

PosEventState PosEventState::addProductToInvoice(ProductUIModelPtr product)
{
    if (!product)
        throw std::invalid_argument("addProductToInvoice needs a product");
    return PosEventState(AddProductToInvoice{std::move(product)});
}

PosEventState PosEventState::onSellWithMultiplePayment(PaymentSellLines paymentLines)
{
    for (const auto &line : paymentLines) {
        if (!line)
            throw std::invalid_argument("onSellWithMultiplePayment needs every payment line");
    }
    return PosEventState(OnSellWithMultiplePayment(
        std::make_shared<const PaymentSellLines>(std::move(paymentLines))));
}

QString PosEventState::toString() const
{
    QString text = QStringLiteral("PosEventState.") + QLatin1String(variantNames[value_.index()])
                   + QLatin1Char('(');
    bool first = true;
    for (const auto &[name, fieldText] : fieldsOf(value_)) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += QLatin1String(name) + QStringLiteral(": ") + fieldText;
    }
    return text + QLatin1Char(')');
}

std::size_t PosEventState::hash() const
{
    std::size_t seed = std::hash<std::size_t>{}(value_.index());
    const auto add = [&seed](std::size_t h) { detail::hashCombine(seed, h); };
    std::visit(
        [&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, AddProductToInvoice>)
                add(recordHash(v.product));
            else if constexpr (std::is_same_v<T, OnCreateSell>)
                add(std::hash<int>{}(static_cast<int>(v.method)));
            else if constexpr (std::is_same_v<T, OnSellCreated>) {
                add(qHash(v.invoiceNo));
                add(std::hash<bool>{}(v.isSynced));
            } else if constexpr (std::is_same_v<T, OnConnectionStatusChanged>)
                add(std::hash<bool>{}(v.isConnected));
            else if constexpr (std::is_same_v<T, OnError>)
                add(v.error.hash());
            else if constexpr (std::is_same_v<T, OnWarning>)
                add(v.warning.hash());
            else if constexpr (std::is_same_v<T, OnUserClockStatusChanged>)
                add(std::hash<bool>{}(v.isClockedIn));
            else if constexpr (std::is_same_v<T, OnDeleteSell> || std::is_same_v<T, OnEditSell>
                               || std::is_same_v<T, OnPrintSell>)
                add(qHash(v.invoiceNo));
            else if constexpr (std::is_same_v<T, OnFreeReturnEnabled>)
                add(std::hash<bool>{}(v.enabled));
            else if constexpr (std::is_same_v<T, OnSellWithMultiplePayment>) {
                for (const auto &line : v.paymentLines())
                    add(recordHash(line));
            }
        },
        value_);
    return seed;
}

} // namespace quillomar
