/*
 * Gives events their text form and hash, and checks that the records they need are present. Text
 * and hash both dispatch over the event variant: the text joins the alternative's name with the
 * fields gathered for it, while the hash starts from the alternative's index and folds in the same
 * fields. Records count by identity throughout, so their contents affect neither result. Payment
 * lines are read through one accessor that turns an absent list into an empty one, which keeps
 * equality, hash, text and the record check in agreement.
 */
#include "packages/event_handler/core/pos_event_state.h"

#include "runtime/overloaded.h"
#include "utils/hashing.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <stdexcept>

namespace quillomar {
namespace {

// How events treat the records they carry. An event never looks inside a record: two payloads
// are the same when they are the same record object. These functions are the only place that
// decides it, so a record's own equality and text form plug in here.
template <typename T>
std::size_t recordHash(const std::shared_ptr<const T> &record)
{
    // Hashes the address, so two separate records with the same contents count as different, just
    // as comparing the shared pointers does. A null record is hashed too, without being
    // dereferenced.
    return std::hash<const T *>{}(record.get());
}

QString recordText(const ProductUIModelPtr &product)
{
    // Only presence shows in the text, so two different products read the same.
    return product ? QStringLiteral("ProductUIModel") : QStringLiteral("null");
}

QString recordText(const PaymentSellLinePtr &line)
{
    return line ? QStringLiteral("PaymentSellLine") : QStringLiteral("null");
}

QString paymentMethodText(PaymentMethods method)
{
    // Indexed by the enumerator's numeric value, so the order here must follow the declaration of
    // PaymentMethods.
    static constexpr std::array<const char *, 5> names = {"cash", "card", "cheque", "bankTransfer", "other"};
    const auto index = static_cast<int>(method);
    // The range check must come before the array access. A value of 7, for example, skips the
    // look-up and reads "PaymentMethods(7)".
    if (index >= 0 && index < static_cast<int>(names.size()))
        return QStringLiteral("PaymentMethods.") + QLatin1String(names[static_cast<std::size_t>(index)]);
    return QStringLiteral("PaymentMethods(%1)").arg(index);
}

QString flagText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Variant names in declaration order.
constexpr std::array<const char *, std::variant_size_v<PosEventState>> variantNames = {
    "addProductToInvoice", "cancelInvoice", "onQuantityChanged", "onDeleteItem",
    "onProductModifierChanged", "onCreateSell", "onDraftSell", "onSellCreated",
    "onConnectionStatusChanged", "onError", "onWarning", "onUserClockStatusChanged", "onLogOut",
    "onSyncComplete", "onCustomerCreated", "onDeleteSell", "onEditSell", "onPrintSell",
    "onFreeReturnEnabled", "onCreateExpense", "onProductCreated", "onSellWithMultiplePayment"};

using Field = std::pair<const char *, QString>;
using Fields = std::vector<Field>;

// The fields of one event as (name, text) in declaration order.
Fields fieldsOf(const PosEventState &event)
{
    using namespace pos_event;
    // Takes the event although it ignores it, so that each alternative without fields still has
    // its own branch below.
    const auto none = [](const auto &) { return Fields{}; };
    // Works for any event with an invoiceNo member; the delete, edit and print events share it.
    const auto invoice = [](const auto &v) { return Fields{{"invoiceNo", v.invoiceNo}}; };
    // There is no catch-all branch, so an alternative added to the variant does not compile until
    // its fields are listed here.
    return std::visit(
        Overloaded{
            [](const AddProductToInvoice &v) { return Fields{{"product", recordText(v.product)}}; },
            [&](const CancelInvoice &v) { return none(v); },
            [&](const OnQuantityChanged &v) { return none(v); },
            [&](const OnDeleteItem &v) { return none(v); },
            [&](const OnProductModifierChanged &v) { return none(v); },
            [](const OnCreateSell &v) { return Fields{{"method", paymentMethodText(v.method)}}; },
            [&](const OnDraftSell &v) { return none(v); },
            [](const OnSellCreated &v) {
                return Fields{{"invoiceNo", v.invoiceNo}, {"isSynced", flagText(v.isSynced)}};
            },
            [](const OnConnectionStatusChanged &v) { return Fields{{"isConnected", flagText(v.isConnected)}}; },
            [](const OnError &v) { return Fields{{"error", toString(v.error)}}; },
            [](const OnWarning &v) { return Fields{{"warning", toString(v.warning)}}; },
            [](const OnUserClockStatusChanged &v) { return Fields{{"isClockedIn", flagText(v.isClockedIn)}}; },
            [&](const OnLogOut &v) { return none(v); },
            [&](const OnSyncComplete &v) { return none(v); },
            [&](const OnCustomerCreated &v) { return none(v); },
            [&](const OnDeleteSell &v) { return invoice(v); },
            [&](const OnEditSell &v) { return invoice(v); },
            [&](const OnPrintSell &v) { return invoice(v); },
            [](const OnFreeReturnEnabled &v) { return Fields{{"enabled", flagText(v.enabled)}}; },
            [&](const OnCreateExpense &v) { return none(v); },
            [&](const OnProductCreated &v) { return none(v); },
            [](const OnSellWithMultiplePayment &v) {
                // Lines keep their order and a null one stays visible: a present line followed by
                // a null one gives "[PaymentSellLine, null]", and no lines give "[]".
                QStringList lines;
                for (const auto &line : v.paymentLines())
                    lines << recordText(line);
                return Fields{{"paymentLines", QLatin1Char('[') + lines.join(QStringLiteral(", ")) + QLatin1Char(']')}};
            },
        },
        event);
}

const PaymentSellLines &noLines()
{
    // Static because callers receive a reference, which must stay valid after this function
    // returns.
    static const PaymentSellLines empty;
    return empty;
}

} // namespace

namespace pos_event {

const PaymentSellLines &OnSellWithMultiplePayment::paymentLines() const
{
    // A null list reads as an empty one, so callers can loop without checking. The reference must
    // not be used after the list it refers to is gone.
    return lines ? *lines : noLines();
}

bool OnSellWithMultiplePayment::operator==(const OnSellWithMultiplePayment &other) const
{
    // Compares the lists rather than the pointers to them: two events with separate lists are
    // equal when these hold the same line records in the same order, and a null list equals an
    // empty one.
    return paymentLines() == other.paymentLines();
}

} // namespace pos_event

QString toString(const PosEventState &event)
{
    // The index picks the name, so variantNames must change together with the order of the
    // variant's alternatives. Index 12, for example, gives "PosEventState.onLogOut(".
    QString text = QStringLiteral("PosEventState.") + QLatin1String(variantNames[event.index()]) + QLatin1Char('(');
    bool first = true;
    for (const auto &[name, fieldText] : fieldsOf(event)) {
        // The separator goes before every field but the first, giving "invoiceNo: A1, isSynced:
        // true"; an event without fields ends up with empty parentheses.
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += QLatin1String(name) + QStringLiteral(": ") + fieldText;
    }
    return text + QLatin1Char(')');
}

std::size_t hashOf(const PosEventState &event)
{
    using namespace pos_event;
    // Starting from the index separates events whose fields match, such as deleting and editing
    // the same invoice, and is all that tells events without fields apart.
    std::size_t seed = std::hash<std::size_t>{}(event.index());
    const auto add = [&seed](std::size_t h) { hashCombine(seed, h); };
    const auto nothing = [](const auto &) {};
    const auto invoice = [&](const auto &v) { add(qHash(v.invoiceNo)); };
    // Equal events must get equal hashes, so add only values that equality also compares.
    std::visit(Overloaded{
                   [&](const AddProductToInvoice &v) { add(recordHash(v.product)); },
                   [&](const CancelInvoice &v) { nothing(v); },
                   [&](const OnQuantityChanged &v) { nothing(v); },
                   [&](const OnDeleteItem &v) { nothing(v); },
                   [&](const OnProductModifierChanged &v) { nothing(v); },
                   [&](const OnCreateSell &v) { add(std::hash<int>{}(static_cast<int>(v.method))); },
                   [&](const OnDraftSell &v) { nothing(v); },
                   [&](const OnSellCreated &v) {
                       add(qHash(v.invoiceNo));
                       add(std::hash<bool>{}(v.isSynced));
                   },
                   [&](const OnConnectionStatusChanged &v) { add(std::hash<bool>{}(v.isConnected)); },
                   [&](const OnError &v) { add(hashOf(v.error)); },
                   [&](const OnWarning &v) { add(hashOf(v.warning)); },
                   [&](const OnUserClockStatusChanged &v) { add(std::hash<bool>{}(v.isClockedIn)); },
                   [&](const OnLogOut &v) { nothing(v); },
                   [&](const OnSyncComplete &v) { nothing(v); },
                   [&](const OnCustomerCreated &v) { nothing(v); },
                   [&](const OnDeleteSell &v) { invoice(v); },
                   [&](const OnEditSell &v) { invoice(v); },
                   [&](const OnPrintSell &v) { invoice(v); },
                   [&](const OnFreeReturnEnabled &v) { add(std::hash<bool>{}(v.enabled)); },
                   [&](const OnCreateExpense &v) { nothing(v); },
                   [&](const OnProductCreated &v) { nothing(v); },
                   [&](const OnSellWithMultiplePayment &v) {
                       // Reads the lines through the accessor, as operator== does: a null list and
                       // an empty one are equal and both add nothing here.
                       for (const auto &line : v.paymentLines())
                           add(recordHash(line));
                   },
               },
               event);
    return seed;
}

void requireRecords(const PosEventState &event)
{
    // The pointer is null for any other event, so the product is tested only when the event
    // carries one.
    if (const auto *add = std::get_if<pos_event::AddProductToInvoice>(&event); add && !add->product)
        throw std::invalid_argument("addProductToInvoice needs a product");
    if (const auto *payment = std::get_if<pos_event::OnSellWithMultiplePayment>(&event)) {
        // An absent or empty list passes, since the loop does not run; a single null among several
        // lines is enough to throw.
        for (const auto &line : payment->paymentLines()) {
            if (!line)
                throw std::invalid_argument("onSellWithMultiplePayment needs every payment line");
        }
    }
}

} // namespace quillomar
