/*
 * Checks a std::variant of event structs in four respects: its text form, value equality, hashing
 * and dispatch through std::visit. One table holds an event per alternative in index order with
 * the expected text and, where the event has fields, a version with one field changed; the first
 * test walks it and compares the rows pairwise. The other tests build their events by hand, for
 * set keys, for the shared payment list, for the nested error and warning variants and for the
 * visitor. The product and payment line pointers lead to no real record, so the tests may compare
 * and count them but must not read through them.
 */
#include "packages/event_handler/core/pos_event_state.h"
#include "features/sell/data/model/sell_lines.h"
#include "runtime/overloaded.h"
#include "support/qt_printers.h"
#include "support/stand_ins.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillomar {

// Writes an event through the same toString that the tests check, so a wrong toString also shows
// up wrongly in a message printed this way.
void PrintTo(const PosEventState &event, std::ostream *os)
{
    *os << toString(event).toStdString();
}

namespace {

using E = PosEventState;
using namespace pos_event;
using test::standIn;

// Separate calls give separate objects, so product and otherProduct compare unequal as pointers
// while copies of one compare equal. The payment lines below rely on the same: swapping lineA and
// lineB makes a different list.
const auto product = standIn<ProductUIModel>();
const auto otherProduct = standIn<ProductUIModel>();
const auto lineA = standIn<PaymentSellLine>();
const auto lineB = standIn<PaymentSellLine>();
// Made from raw numbers. The table ties 1 to the text PaymentMethods.card, and the visitor test
// expects cheque to come out as 2, so changing either number breaks an expected text.
const auto card = static_cast<PaymentMethods>(1);
const auto cheque = static_cast<PaymentMethods>(2);

// One table row. The row's position matters too: it must equal the index of the event's
// alternative in the variant.
struct Case {
    E event;
    QString text;
    // The same variant with one field changed; absent for variants without fields.
    std::optional<E> differentField;
};

// Every variant once, in declaration order, with its text form. The invoice numbers are the
// same on purpose: variants with equal fields must still differ.
const std::vector<Case> &cases()
{
    // Built on the first call, from inside a running test, so the constants above already exist
    // when the rows copy them. Later calls return the same table, which lets a test keep
    // references into it.
    static const std::vector<Case> table = {
        {AddProductToInvoice{product}, "PosEventState.addProductToInvoice(product: ProductUIModel)",
         AddProductToInvoice{otherProduct}},
        {CancelInvoice{}, "PosEventState.cancelInvoice()", {}},
        {OnQuantityChanged{}, "PosEventState.onQuantityChanged()", {}},
        {OnDeleteItem{}, "PosEventState.onDeleteItem()", {}},
        {OnProductModifierChanged{}, "PosEventState.onProductModifierChanged()", {}},
        {OnCreateSell{card}, "PosEventState.onCreateSell(method: PaymentMethods.card)", OnCreateSell{cheque}},
        {OnDraftSell{}, "PosEventState.onDraftSell()", {}},
        {OnSellCreated{"INV-7", false}, "PosEventState.onSellCreated(invoiceNo: INV-7, isSynced: false)",
         OnSellCreated{"INV-7", true}},
        {OnConnectionStatusChanged{true}, "PosEventState.onConnectionStatusChanged(isConnected: true)",
         OnConnectionStatusChanged{false}},
        {OnError{pos_error::Message{"no_sell_found"}},
         "PosEventState.onError(error: PosError.message(message: no_sell_found))",
         OnError{pos_error::Message{"print_failed"}}},
        {OnWarning{pos_warning::UserNotClockedIn{}}, "PosEventState.onWarning(warning: PosWarning.userNotClockedIn())",
         OnWarning{pos_warning::NoProductSelected{}}},
        {OnUserClockStatusChanged{false}, "PosEventState.onUserClockStatusChanged(isClockedIn: false)",
         OnUserClockStatusChanged{true}},
        {OnLogOut{}, "PosEventState.onLogOut()", {}},
        {OnSyncComplete{}, "PosEventState.onSyncComplete()", {}},
        {OnCustomerCreated{}, "PosEventState.onCustomerCreated()", {}},
        {OnDeleteSell{"INV-7"}, "PosEventState.onDeleteSell(invoiceNo: INV-7)", OnDeleteSell{"INV-8"}},
        {OnEditSell{"INV-7"}, "PosEventState.onEditSell(invoiceNo: INV-7)", OnEditSell{"INV-8"}},
        {OnPrintSell{"INV-7"}, "PosEventState.onPrintSell(invoiceNo: INV-7)", OnPrintSell{"INV-8"}},
        {OnFreeReturnEnabled{true}, "PosEventState.onFreeReturnEnabled(enabled: true)",
         OnFreeReturnEnabled{false}},
        {OnCreateExpense{}, "PosEventState.onCreateExpense()", {}},
        {OnProductCreated{}, "PosEventState.onProductCreated()", {}},
        {OnSellWithMultiplePayment::of({lineA, lineB}),
         "PosEventState.onSellWithMultiplePayment(paymentLines: [PaymentSellLine, PaymentSellLine])",
         OnSellWithMultiplePayment::of({lineB, lineA})},
    };
    return table;
}

// Walks the table once for text, index, equality and hash, and compares each row with the others
// inside the same loop.
TEST(PosEventStateTest, EveryVariantHasItsTextFormAndValueEquality)
{
    // An alternative added to the variant without a row stops the test here. Together with the
    // index check below, it proves that no alternative is missing or listed twice.
    ASSERT_EQ(cases().size(), std::variant_size_v<E>);
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Case &c = cases()[i];
        SCOPED_TRACE(c.text.toStdString());
        // Two swapped rows would keep the size right but fail here, since index() gives the
        // position of the held alternative in the variant's declaration.
        EXPECT_EQ(c.event.index(), i) << "table follows the declaration order";
        EXPECT_EQ(toString(c.event), c.text);

        // An independently built copy with the same fields is equal and hashes alike.
        const E copy = cases()[i].event;
        EXPECT_EQ(copy, c.event);
        // Unordered containers need this: if equal events hashed differently, a lookup could miss
        // a key that is present. The reverse is not checked, because different events may share a
        // hash.
        EXPECT_EQ(std::hash<E>{}(copy), std::hash<E>{}(c.event));
        // Rows without fields have nothing to change, so the optional is empty and must not be
        // dereferenced.
        if (c.differentField) {
            EXPECT_NE(*c.differentField, c.event);
        }

        // With 22 rows this makes 22 * 21 = 462 comparisons, each pair in both directions.
        // OnDeleteSell, OnEditSell and OnPrintSell all hold INV-7, so the held alternative alone
        // must tell them apart.
        for (std::size_t j = 0; j < cases().size(); ++j) {
            if (j != i) {
                EXPECT_NE(c.event, cases()[j].event) << cases()[j].text.toStdString();
            }
        }
    }
}

// Makes eight inserts of which three repeat an earlier value: the edit of INV-7, the list with
// lineA and the log-out. That leaves five keys.
TEST(PosEventStateTest, RebuiltEventsAreEqualAndUsableAsSetKeys)
{
    std::unordered_set<E> set;
    set.insert(OnEditSell{"INV-7"});
    // Put together at run time, so this text does not share storage with the literal above. It
    // counts as a duplicate only if equality and hash go by the characters.
    set.insert(OnEditSell{QStringLiteral("INV-") + QString::number(7)});
    set.insert(OnSellCreated{"INV-7", false});
    set.insert(OnSellWithMultiplePayment::of({lineA}));
    // Each call to of() receives its own list, so this is a duplicate only when lists are compared
    // by content and not by address.
    set.insert(OnSellWithMultiplePayment::of({lineA}));
    // An empty list is a value of its own, distinct from the list with lineA, and adds a key.
    set.insert(OnSellWithMultiplePayment::of({}));
    set.insert(OnLogOut{});
    set.insert(OnLogOut{});
    EXPECT_EQ(set.size(), 5u);
}

// Follows one list from the caller into the event and on into a copy of the event by comparing
// addresses, then looks at the two ways to have no lines.
TEST(PosEventStateTest, MultiplePaymentKeepsItsListReadOnlyAndAcceptsAnEmptyOne)
{
    PaymentSellLines lines{lineA, lineB};
    // The buffer address has to be noted before the move, because lines gives up its contents two
    // lines below.
    const auto *storage = lines.data();
    const E event = OnSellWithMultiplePayment::of(std::move(lines));
    // Points into event and not to a copy, so it is valid as long as event lives. get_if gives
    // null for another alternative, hence the assertion before the first use.
    const auto *payment = std::get_if<OnSellWithMultiplePayment>(&event);
    ASSERT_NE(payment, nullptr);
    // Checked when compiling: an accessor that returned a copy or a list open to change would stop
    // the build.
    static_assert(std::is_same_v<decltype(payment->paymentLines()), const PaymentSellLines &>);
    EXPECT_EQ(payment->paymentLines().data(), storage) << "the given list is kept, not copied";

    const E copy = event;
    // Compares the addresses of the lists themselves: copying an event shares its list, so a copy
    // costs the same for two lines as for two hundred.
    EXPECT_EQ(&std::get<OnSellWithMultiplePayment>(copy).paymentLines(), &payment->paymentLines());

    const E empty = OnSellWithMultiplePayment::of({});
    EXPECT_TRUE(std::get<OnSellWithMultiplePayment>(empty).paymentLines().empty());
    EXPECT_EQ(toString(empty), "PosEventState.onSellWithMultiplePayment(paymentLines: [])");
    EXPECT_NE(empty, E(OnSellWithMultiplePayment::of({lineA})));
    // A default-made event has no list yet and reads as the empty one.
    EXPECT_EQ(E(OnSellWithMultiplePayment{}), empty);
    EXPECT_EQ(toString(E(OnSellWithMultiplePayment{})), toString(empty));
}

// The error and warning payloads are variants of their own. Their text stands here without the
// event around it; the table expects the same text nested inside onError and onWarning.
TEST(PosEventStateTest, PayloadTextsAndEquality)
{
    EXPECT_EQ(toString(PosError(pos_error::Message{"x"})), "PosError.message(message: x)");
    EXPECT_EQ(toString(PosWarning(pos_warning::UserNotClockedIn{})), "PosWarning.userNotClockedIn()");
    EXPECT_EQ(toString(PosWarning(pos_warning::NoProductSelected{})), "PosWarning.noProductSelected()");
    EXPECT_EQ(PosError(pos_error::Message{"x"}), PosError(pos_error::Message{"x"}));
    EXPECT_NE(PosError(pos_error::Message{"x"}), PosError(pos_error::Message{"y"}));
    EXPECT_EQ(PosWarning(pos_warning::NoProductSelected{}), PosWarning(pos_warning::NoProductSelected{}));
    EXPECT_NE(PosWarning(pos_warning::NoProductSelected{}), PosWarning(pos_warning::UserNotClockedIn{}));
}

// Spells a bool as the event texts do, in lower case.
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// One handler per variant naming the variant it was called for, with its fields. Leaving one
// out does not compile.
QString describe(const E &event)
{
    // std::visit needs one return type from all handlers, which is why the plain texts are wrapped
    // in QString while the joined ones become a QString through the operand on the right.
    return std::visit(
        Overloaded{
            [](const AddProductToInvoice &e) { return QString(e.product == product ? "product" : "other"); },
            [](const CancelInvoice &) { return QString("cancelInvoice"); },
            [](const OnQuantityChanged &) { return QString("onQuantityChanged"); },
            [](const OnDeleteItem &) { return QString("onDeleteItem"); },
            [](const OnProductModifierChanged &) { return QString("onProductModifierChanged"); },
            [](const OnCreateSell &e) { return QString("onCreateSell %1").arg(static_cast<int>(e.method)); },
            [](const OnDraftSell &) { return QString("onDraftSell"); },
            [](const OnSellCreated &e) { return QString("onSellCreated %1 %2").arg(e.invoiceNo, flag(e.isSynced)); },
            [](const OnConnectionStatusChanged &e) { return "onConnectionStatusChanged " + flag(e.isConnected); },
            [](const OnError &e) {
                // Visits the inner variant too, although it has a single handler: a further kind
                // of error would then stop the build instead of passing unnoticed.
                return std::visit(Overloaded{[](const pos_error::Message &m) { return "onError " + m.message; }},
                                  e.error);
            },
            [](const OnWarning &e) {
                // The two warnings carry no fields, so the handler chosen is the whole result.
                return std::visit(Overloaded{
                                      [](const pos_warning::UserNotClockedIn &) { return QString("onWarning clock"); },
                                      [](const pos_warning::NoProductSelected &) { return QString("onWarning empty"); },
                                  },
                                  e.warning);
            },
            [](const OnUserClockStatusChanged &e) { return "onUserClockStatusChanged " + flag(e.isClockedIn); },
            [](const OnLogOut &) { return QString("onLogOut"); },
            [](const OnSyncComplete &) { return QString("onSyncComplete"); },
            [](const OnCustomerCreated &) { return QString("onCustomerCreated"); },
            [](const OnDeleteSell &e) { return "onDeleteSell " + e.invoiceNo; },
            [](const OnEditSell &e) { return "onEditSell " + e.invoiceNo; },
            [](const OnPrintSell &e) { return "onPrintSell " + e.invoiceNo; },
            [](const OnFreeReturnEnabled &e) { return "onFreeReturnEnabled " + flag(e.enabled); },
            [](const OnCreateExpense &) { return QString("onCreateExpense"); },
            [](const OnProductCreated &) { return QString("onProductCreated"); },
            [](const OnSellWithMultiplePayment &e) {
                // Gives the number of lines and not the lines themselves, so two lists of equal
                // length read the same here.
                return QString("onSellWithMultiplePayment %1").arg(e.paymentLines().size());
            },
        },
        event);
}

// Picks events whose handlers read a field, both warnings and one event without fields. A handler
// placed under the wrong type would return another name or another field.
TEST(PosEventStateTest, VisitCallsTheMatchingHandlerWithTheFields)
{
    // Expected texts come from describe() and not from toString(): cheque, made from 2, gives
    // "onCreateSell 2".
    const std::vector<std::pair<E, QString>> expected = {
        {AddProductToInvoice{product}, "product"},
        {OnCreateSell{cheque}, "onCreateSell 2"},
        {OnSellCreated{"INV-3", true}, "onSellCreated INV-3 true"},
        {OnError{pos_error::Message{"no_sell_found"}}, "onError no_sell_found"},
        {OnWarning{pos_warning::NoProductSelected{}}, "onWarning empty"},
        {OnWarning{pos_warning::UserNotClockedIn{}}, "onWarning clock"},
        {OnPrintSell{"INV-4"}, "onPrintSell INV-4"},
        {OnFreeReturnEnabled{false}, "onFreeReturnEnabled false"},
        {OnSellWithMultiplePayment::of({lineA, lineB}), "onSellWithMultiplePayment 2"},
        {OnSyncComplete{}, "onSyncComplete"},
    };
    for (const auto &[event, text] : expected)
        EXPECT_EQ(describe(event), text) << toString(event).toStdString();
}

} // namespace
} // namespace quillomar
