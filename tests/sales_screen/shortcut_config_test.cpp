/*
 * Checks how shortcut texts become key bindings and how a key press is compared with a
 * combination. The first test feeds a shortcuts text and a settings text through
 * PosShortcutConfig::fromBusiness and compares the flattened result with literal strings. The
 * other tests take the layers beneath it separately: parsing one combination, the label and typing
 * behaviour of a binding, and modifier matching. The tables are independent of one another, and
 * the tests share only the list of default bindings and the flattening helper.
 */
#include "features/home/control_app_bar/pos_shortcut_config.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quillomar {
namespace {

// Flattens bindings to "action=label" strings, so that a row can state its whole result, order
// included, as plain text.
QStringList labelsOf(const std::vector<PosShortcutBinding> &bindings)
{
    QStringList labels;
    // mid(18) cuts the 18 characters of "PosShortcutAction.", so a draft binding on F2 becomes
    // "draft=F2". Renaming the enum prefix shifts this cut and breaks the expectations built on
    // it.
    for (const auto &binding : bindings)
        labels << toString(binding.action).mid(18) + QLatin1Char('=') + binding.label();
    return labels;
}

// Order matters here, because QStringList equality compares position by position.
const QStringList kDefaults{"expressCheckout=Shift + E", "payAndCheckout=Shift + P", "draft=Shift + D",
                            "cancelInvoice=Shift + C",   "editDiscount=Shift + I",   "focusSearch=F4"};

TEST(ShortcutConfig, BindingsFromTheBusinessTexts)
{
    struct Case {
        const char *name;
        // nullopt means that no text was supplied, which is distinct from blank text even though
        // both lead to the defaults.
        std::optional<QString> shortcuts;
        // Holds the disable_* switches, which remove actions from the result rather than rebind
        // them.
        std::optional<QString> settings;
        QStringList expected;
    };
    // Text that is missing, blank or not a JSON object falls back to the defaults, whereas a valid
    // object without a usable "pos" yields no bindings at all. Once "pos" is an object it replaces
    // the defaults entirely: naming only draft leaves only draft.
    const std::vector<Case> cases{
        {"no text", std::nullopt, std::nullopt, kDefaults},
        {"blank text", QStringLiteral("   "), std::nullopt, kDefaults},
        {"not JSON", QStringLiteral("{pos:"), std::nullopt, kDefaults},
        {"not an object", QStringLiteral("[1,2]"), std::nullopt, kDefaults},
        {"object without pos", QStringLiteral(R"({"other":{}})"), std::nullopt, {}},
        {"pos not an object", QStringLiteral(R"({"pos":"shift+e"})"), std::nullopt, {}},
        {"empty pos", QStringLiteral(R"({"pos":{}})"), std::nullopt, {}},
        {"only draft on F2", QStringLiteral(R"({"pos":{"draft":"F2"}})"), std::nullopt, {"draft=F2"}},
        // The back-end's own spelling of the pay-and-checkout key.
        {"misspelt pay key", QStringLiteral(R"({"pos":{"pay_n_ckeckout":"ctrl+p","pay_n_checkout":"ctrl+q"}})"),
         std::nullopt, {"payAndCheckout=Ctrl + P"}},
        {"focus search under add_new_product", QStringLiteral(R"({"pos":{"add_new_product":"F9"}})"), std::nullopt,
         {"focusSearch=F9"}},
        {"first action keeps a repeated combination",
         QStringLiteral(R"({"pos":{"draft":"shift+d","cancel":"SHIFT + D"}})"), std::nullopt, {"draft=Shift + D"}},
        {"F1 is reserved", QStringLiteral(R"({"pos":{"express_checkout":"f1","draft":"shift+f1"}})"), std::nullopt, {}},
        {"null and unusable entries drop only themselves",
         QStringLiteral(R"({"pos":{"express_checkout":null,"draft":"hyper+e","cancel":"ctrl+alt+del","edit_discount":"ctrl+f13"}})"),
         std::nullopt, {"cancelInvoice=Ctrl + Alt + Del"}},
        {"draft switched off by the text 1", std::nullopt, QStringLiteral(R"({"disable_draft":"1"})"),
         {"expressCheckout=Shift + E", "payAndCheckout=Shift + P", "cancelInvoice=Shift + C", "editDiscount=Shift + I",
          "focusSearch=F4"}},
        {"switches true, 1 and true text", std::nullopt,
         QStringLiteral(R"({"disable_express_checkout":true,"disable_pay_checkout":1,"disable_discount":"true"})"),
         {"draft=Shift + D", "cancelInvoice=Shift + C", "focusSearch=F4"}},
        {"0 and yes leave the action", std::nullopt, QStringLiteral(R"({"disable_draft":0,"disable_discount":"yes"})"),
         kDefaults},
        {"cancel and search cannot be switched off", std::nullopt,
         QStringLiteral(R"({"disable_cancel":true,"disable_add_new_product":true})"), kDefaults},
        {"malformed settings count as none", std::nullopt, QStringLiteral("nope"), kDefaults},
    };
    for (const Case &c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labelsOf(PosShortcutConfig::fromBusiness(c.shortcuts, c.settings)), c.expected);
    }
}

TEST(ShortcutConfig, ComboGrammar)
{
    struct Case {
        const char *text;
        std::optional<KeyCombo> expected;
    };
    // The initialisers after the key are ctrl, shift, alt and meta, in that order. Empty parts
    // between plus signs are skipped, so "shift++e" still parses, but the key has to come last:
    // "shift+" and "e+shift" give nullopt.
    const std::vector<Case> cases{
        {"f4", KeyCombo{Qt::Key_F4}},
        {"shift+e", KeyCombo{Qt::Key_E, false, true}},
        {"Ctrl + Shift + S", KeyCombo{Qt::Key_S, true, true}},
        {"shift++e", KeyCombo{Qt::Key_E, false, true}},
        {"shift+shift+e", KeyCombo{Qt::Key_E, false, true}},
        {"mod+option+command+1", KeyCombo{Qt::Key_1, true, false, true, true}},
        {"control+meta+pagedown", KeyCombo{Qt::Key_PageDown, true, false, false, true}},
        {"alt+return", KeyCombo{Qt::Key_Return, false, false, true}},
        {"esc", KeyCombo{Qt::Key_Escape}},
        {"f12", KeyCombo{Qt::Key_F12}},
        {"hyper+e", std::nullopt},
        {"shift+", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"shift+\xc3\xa9", std::nullopt},
        {"shift+\xc3\xa4", std::nullopt},
        {"f13", std::nullopt},
        {"f0", std::nullopt},
        {"f99", std::nullopt},
        {"e+shift", std::nullopt},
        {"$", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // fromUtf8 is needed because two rows hold a two-byte UTF-8 letter, which must reach the
        // parser as one character to test its rejection.
        EXPECT_EQ(PosShortcutConfig::parseCombo(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(ShortcutConfig, BindingLabelsAndKinds)
{
    struct Case {
        const char *combo;
        const char *label;
        bool printable;
        bool whileTyping;
    };
    // Shift alone keeps a letter printable, while ctrl, alt or meta makes it usable during typing.
    // Space and Shift + Up are neither, so the two flags are not opposites.
    for (const Case &c : {Case{"shift+e", "Shift + E", true, false}, Case{"7", "7", true, false},
                          Case{"f4", "F4", false, true}, Case{"ctrl+shift+s", "Ctrl + Shift + S", false, true},
                          Case{"alt+meta+x", "Alt + Cmd + X", false, true}, Case{"space", "Space", false, false},
                          Case{"shift+up", "Shift + Up", false, false}}) {
        SCOPED_TRACE(c.combo);
        // The optional is dereferenced unchecked, so a combo added to this list must be one that
        // parseCombo accepts.
        const PosShortcutBinding binding{PosShortcutAction::draft, *PosShortcutConfig::parseCombo(QLatin1String(c.combo))};
        EXPECT_EQ(binding.label(), QLatin1String(c.label));
        EXPECT_EQ(binding.isPrintable(), c.printable);
        EXPECT_EQ(binding.worksWhileTyping(), c.whileTyping);
    }
    // Pins the prefix whose length labelsOf relies on.
    EXPECT_EQ(toString(PosShortcutAction::payAndCheckout), QStringLiteral("PosShortcutAction.payAndCheckout"));
}

TEST(ShortcutConfig, ACombinationMatchesExactlyItsModifiers)
{
    const KeyCombo shiftE{Qt::Key_E, false, true};
    EXPECT_TRUE(shiftE.matches(Qt::Key_E, Qt::ShiftModifier));
    // The keypad flag says where a key sits, not which modifier is held, so it must not spoil a
    // match.
    EXPECT_TRUE(shiftE.matches(Qt::Key_E, Qt::ShiftModifier | Qt::KeypadModifier));
    EXPECT_FALSE(shiftE.matches(Qt::Key_E, Qt::NoModifier));
    // An extra modifier fails just as a missing one does; otherwise Ctrl + Shift + E would also
    // trigger the Shift + E action.
    EXPECT_FALSE(shiftE.matches(Qt::Key_E, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_FALSE(shiftE.matches(Qt::Key_D, Qt::ShiftModifier));
}

} // namespace
} // namespace quillomar
