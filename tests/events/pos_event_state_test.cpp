#include "packages/event_handler/core/pos_event_state.h"
#include "stand_ins.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quillomar {

void PrintTo(const PosEventState &event, std::ostream *os)
{
    *os << event.toString().toStdString();
}

namespace {

using E = PosEventState;
using test::standIn;

const auto product = standIn<ProductUIModel>();
const auto otherProduct = standIn<ProductUIModel>();
const auto lineA = standIn<PaymentSellLine>();
const auto lineB = standIn<PaymentSellLine>();
const auto card = static_cast<PaymentMethods>(1);
const auto cheque = static_cast<PaymentMethods>(2);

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
    static const std::vector<Case> table = {
        {E::addProductToInvoice(product), "PosEventState.addProductToInvoice(product: ProductUIModel)",
         E::addProductToInvoice(otherProduct)},
        {E::cancelInvoice(), "PosEventState.cancelInvoice()", {}},
        {E::onQuantityChanged(), "PosEventState.onQuantityChanged()", {}},
        {E::onDeleteItem(), "PosEventState.onDeleteItem()", {}},
        {E::onProductModifierChanged(), "PosEventState.onProductModifierChanged()", {}},
        {E::onCreateSell(card), "PosEventState.onCreateSell(method: PaymentMethods.card)", E::onCreateSell(cheque)},
        {E::onDraftSell(), "PosEventState.onDraftSell()", {}},
        {E::onSellCreated("INV-7", false), "PosEventState.onSellCreated(invoiceNo: INV-7, isSynced: false)",
         E::onSellCreated("INV-7", true)},
        {E::onConnectionStatusChanged(true), "PosEventState.onConnectionStatusChanged(isConnected: true)",
         E::onConnectionStatusChanged(false)},
        {E::onError(PosError::message("no_sell_found")),
         "PosEventState.onError(error: PosError.message(message: no_sell_found))",
         E::onError(PosError::message("print_failed"))},
        {E::onWarning(PosWarning::userNotClockedIn()), "PosEventState.onWarning(warning: PosWarning.userNotClockedIn())",
         E::onWarning(PosWarning::noProductSelected())},
        {E::onUserClockStatusChanged(false), "PosEventState.onUserClockStatusChanged(isClockedIn: false)",
         E::onUserClockStatusChanged(true)},
        {E::onLogOut(), "PosEventState.onLogOut()", {}},
        {E::onSyncComplete(), "PosEventState.onSyncComplete()", {}},
        {E::onCustomerCreated(), "PosEventState.onCustomerCreated()", {}},
        {E::onDeleteSell("INV-7"), "PosEventState.onDeleteSell(invoiceNo: INV-7)", E::onDeleteSell("INV-8")},
        {E::onEditSell("INV-7"), "PosEventState.onEditSell(invoiceNo: INV-7)", E::onEditSell("INV-8")},
        {E::onPrintSell("INV-7"), "PosEventState.onPrintSell(invoiceNo: INV-7)", E::onPrintSell("INV-8")},
        {E::onFreeReturnEnabled(true), "PosEventState.onFreeReturnEnabled(enabled: true)",
         E::onFreeReturnEnabled(false)},
        {E::onCreateExpense(), "PosEventState.onCreateExpense()", {}},
        {E::onProductCreated(), "PosEventState.onProductCreated()", {}},
        {E::onSellWithMultiplePayment({lineA, lineB}),
         "PosEventState.onSellWithMultiplePayment(paymentLines: [PaymentSellLine, PaymentSellLine])",
         E::onSellWithMultiplePayment({lineB, lineA})},
    };
    return table;
}

TEST(PosEventStateTest, EveryVariantHasItsTextFormAndValueEquality)
{
    ASSERT_EQ(cases().size(), std::variant_size_v<E::Value>);
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Case &c = cases()[i];
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.event.value().index(), i) << "table follows the declaration order";
        EXPECT_EQ(c.event.toString(), c.text);

        // An independently built copy with the same fields is equal and hashes alike.
        const E copy = cases()[i].event;
        EXPECT_EQ(copy, c.event);
        EXPECT_EQ(std::hash<E>{}(copy), std::hash<E>{}(c.event));
        if (c.differentField) {
            EXPECT_NE(*c.differentField, c.event);
        }

        for (std::size_t j = 0; j < cases().size(); ++j) {
            if (j != i) {
                EXPECT_NE(c.event, cases()[j].event) << cases()[j].text.toStdString();
            }
        }
    }
}

TEST(PosEventStateTest, RebuiltEventsAreEqualAndUsableAsSetKeys)
{
    std::unordered_set<E> set;
    set.insert(E::onEditSell("INV-7"));
    set.insert(E::onEditSell(QStringLiteral("INV-") + QString::number(7)));
    set.insert(E::onSellCreated("INV-7", false));
    set.insert(E::onSellWithMultiplePayment({lineA}));
    set.insert(E::onSellWithMultiplePayment({lineA}));
    set.insert(E::onSellWithMultiplePayment({}));
    set.insert(E::onLogOut());
    set.insert(E::onLogOut());
    EXPECT_EQ(set.size(), 5u);
}

TEST(PosEventStateTest, MultiplePaymentKeepsItsListReadOnlyAndAcceptsAnEmptyOne)
{
    PaymentSellLines lines{lineA, lineB};
    const auto *storage = lines.data();
    const E event = E::onSellWithMultiplePayment(std::move(lines));
    const auto *payment = event.as<E::OnSellWithMultiplePayment>();
    ASSERT_NE(payment, nullptr);
    static_assert(std::is_same_v<decltype(payment->paymentLines()), const PaymentSellLines &>);
    EXPECT_EQ(payment->paymentLines().data(), storage) << "the given list is kept, not copied";

    const E copy = event;
    EXPECT_EQ(&copy.as<E::OnSellWithMultiplePayment>()->paymentLines(), &payment->paymentLines());

    const E empty = E::onSellWithMultiplePayment({});
    EXPECT_TRUE(empty.as<E::OnSellWithMultiplePayment>()->paymentLines().empty());
    EXPECT_EQ(empty.toString(), "PosEventState.onSellWithMultiplePayment(paymentLines: [])");
    EXPECT_NE(empty, E::onSellWithMultiplePayment({lineA}));
}

TEST(PosEventStateTest, MissingRecordsAreRefusedAtThePoster)
{
    EXPECT_THROW(E::addProductToInvoice(nullptr), std::invalid_argument);
    EXPECT_THROW(E::onSellWithMultiplePayment({lineA, nullptr}), std::invalid_argument);
}

TEST(PosEventStateTest, PayloadTextsAndEquality)
{
    EXPECT_EQ(PosError::message("x").toString(), "PosError.message(message: x)");
    EXPECT_EQ(PosWarning::userNotClockedIn().toString(), "PosWarning.userNotClockedIn()");
    EXPECT_EQ(PosWarning::noProductSelected().toString(), "PosWarning.noProductSelected()");
    EXPECT_EQ(PosError::message("x"), PosError::message("x"));
    EXPECT_NE(PosError::message("x"), PosError::message("y"));
    EXPECT_EQ(PosWarning::noProductSelected(), PosWarning::noProductSelected());
    EXPECT_NE(PosWarning::noProductSelected(), PosWarning::userNotClockedIn());
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// A handler set for `when` that names the variant it was called for, with its fields.
E::Handlers<QString> describing()
{
    return {
        .addProductToInvoice = [](const ProductUIModelPtr &p) { return QString(p == product ? "product" : "other"); },
        .cancelInvoice = [] { return QString("cancelInvoice"); },
        .onQuantityChanged = [] { return QString("onQuantityChanged"); },
        .onDeleteItem = [] { return QString("onDeleteItem"); },
        .onProductModifierChanged = [] { return QString("onProductModifierChanged"); },
        .onCreateSell = [](PaymentMethods m) { return QString("onCreateSell %1").arg(static_cast<int>(m)); },
        .onDraftSell = [] { return QString("onDraftSell"); },
        .onSellCreated = [](const QString &no, bool synced) { return QString("onSellCreated %1 %2").arg(no, flag(synced)); },
        .onConnectionStatusChanged = [](bool on) { return "onConnectionStatusChanged " + flag(on); },
        .onError = [](const PosError &e) { return e.when<QString>({.message = [](const QString &m) { return "onError " + m; }}); },
        .onWarning = [](const PosWarning &w) {
            return w.when<QString>({.userNotClockedIn = [] { return QString("onWarning clock"); },
                                    .noProductSelected = [] { return QString("onWarning empty"); }});
        },
        .onUserClockStatusChanged = [](bool in) { return "onUserClockStatusChanged " + flag(in); },
        .onLogOut = [] { return QString("onLogOut"); },
        .onSyncComplete = [] { return QString("onSyncComplete"); },
        .onCustomerCreated = [] { return QString("onCustomerCreated"); },
        .onDeleteSell = [](const QString &no) { return "onDeleteSell " + no; },
        .onEditSell = [](const QString &no) { return "onEditSell " + no; },
        .onPrintSell = [](const QString &no) { return "onPrintSell " + no; },
        .onFreeReturnEnabled = [](bool on) { return "onFreeReturnEnabled " + flag(on); },
        .onCreateExpense = [] { return QString("onCreateExpense"); },
        .onProductCreated = [] { return QString("onProductCreated"); },
        .onSellWithMultiplePayment = [](const PaymentSellLines &l) { return QString("onSellWithMultiplePayment %1").arg(l.size()); },
    };
}

TEST(PosEventStateTest, WhenCallsTheMatchingHandlerWithTheFields)
{
    // A `when` that leaves a variant out does not compile.
    static_assert(!std::is_default_constructible_v<E::Handlers<void>>);
    static_assert(!std::is_default_constructible_v<PosError::Handlers<void>>);

    const auto handlers = describing();
    const std::vector<std::pair<E, QString>> expected = {
        {E::addProductToInvoice(product), "product"},
        {E::onCreateSell(cheque), "onCreateSell 2"},
        {E::onSellCreated("INV-3", true), "onSellCreated INV-3 true"},
        {E::onError(PosError::message("no_sell_found")), "onError no_sell_found"},
        {E::onWarning(PosWarning::noProductSelected()), "onWarning empty"},
        {E::onWarning(PosWarning::userNotClockedIn()), "onWarning clock"},
        {E::onPrintSell("INV-4"), "onPrintSell INV-4"},
        {E::onFreeReturnEnabled(false), "onFreeReturnEnabled false"},
        {E::onSellWithMultiplePayment({lineA, lineB}), "onSellWithMultiplePayment 2"},
        {E::onSyncComplete(), "onSyncComplete"},
    };
    for (const auto &[event, text] : expected)
        EXPECT_EQ(event.when(handlers), text) << event.toString().toStdString();

    int voidCalls = 0;
    E::onLogOut().when<void>({
        .addProductToInvoice = [&](const ProductUIModelPtr &) {},
        .cancelInvoice = [&] {}, .onQuantityChanged = [&] {}, .onDeleteItem = [&] {},
        .onProductModifierChanged = [&] {}, .onCreateSell = [&](PaymentMethods) {}, .onDraftSell = [&] {},
        .onSellCreated = [&](const QString &, bool) {}, .onConnectionStatusChanged = [&](bool) {},
        .onError = [&](const PosError &) {}, .onWarning = [&](const PosWarning &) {},
        .onUserClockStatusChanged = [&](bool) {}, .onLogOut = [&] { ++voidCalls; }, .onSyncComplete = [&] {},
        .onCustomerCreated = [&] {}, .onDeleteSell = [&](const QString &) {}, .onEditSell = [&](const QString &) {},
        .onPrintSell = [&](const QString &) {}, .onFreeReturnEnabled = [&](bool) {}, .onCreateExpense = [&] {},
        .onProductCreated = [&] {}, .onSellWithMultiplePayment = [&](const PaymentSellLines &) {},
    });
    EXPECT_EQ(voidCalls, 1);
}

TEST(PosEventStateTest, MaybeWhenFallsBackForVariantsWithoutHandler)
{
    const E::MaybeHandlers<QString> outcome{
        .onSellCreated = [](const QString &no, bool) { return "sold " + no; },
        .onError = [](const PosError &e) { return e.toString(); },
        .orElse = [] { return QString("ignored"); },
    };
    EXPECT_EQ(E::onSellCreated("INV-9", false).maybeWhen(outcome), "sold INV-9");
    EXPECT_EQ(E::onError(PosError::message("k")).maybeWhen(outcome), "PosError.message(message: k)");
    EXPECT_EQ(E::onPrintSell("INV-9").maybeWhen(outcome), "ignored");
    EXPECT_EQ(E::cancelInvoice().maybeWhen(outcome), "ignored");
}

} // namespace
} // namespace quillomar
