/*
 * Resolves a business's shortcut settings into key combinations the sales screen can match against
 * key presses. A fixed table holds each action's configuration key, default and off switch;
 * fromBusiness walks it in order, picks the text for each action, parses it and keeps the result
 * unless an earlier binding already has that combination. Parsing and labelling are inverse steps
 * over the same Qt key ranges, and the label doubles as the identity used to detect duplicates.
 * Apart from constant tables built on first use there is no shared state, so the functions can be
 * called in any order.
 */
#include "features/home/control_app_bar/pos_shortcut_config.h"

#include "utils/json_fields.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace quillomar {

namespace {

using Json = nlohmann::json;

// The JSON object held in a settings text; none for an absent, blank or malformed text and for
// anything that is not an object.
std::optional<Json> decodeObject(const std::optional<QString> &text)
{
    // Blank text is handled like absent text, so the caller falls back in the same way for both.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing, which is what the next check looks for.
    Json value = Json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// A switch value that turns an action off: true, 1, "1" or "true".
bool switchedOff(const Json &value)
{
    return fields::flagOf(value, fields::FlagRule::OneOrTrue);
}

// Relies on Qt numbering A to Z and 0 to 9 contiguously; key() and keyLabel() do arithmetic on the
// same ranges.
bool isLetterOrDigitKey(int key)
{
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

// Covers F1 to F12, the same range that key() accepts.
bool isFunctionKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F12;
}

} // namespace

// The entries must stay in enumerator order, because of() uses the enum value as an index. The
// order also sets priority in fromBusiness: of two actions with the same combination, the earlier
// entry keeps it. A new action needs an enumerator, an entry here with the array size raised, and
// a name in toString.
const std::array<PosShortcutActionCopy, 6> &PosShortcutActionCopy::all()
{
    // The pay-and-checkout key is spelt as the back-end spells it.
    static const std::array<PosShortcutActionCopy, 6> copies{{
        {PosShortcutAction::expressCheckout, "express_checkout", "shift+e", "disable_express_checkout",
         "shortcut_express_checkout"},
        {PosShortcutAction::payAndCheckout, "pay_n_ckeckout", "shift+p", "disable_pay_checkout", "shortcut_pay_checkout"},
        {PosShortcutAction::draft, "draft", "shift+d", "disable_draft", "shortcut_draft"},
        {PosShortcutAction::cancelInvoice, "cancel", "shift+c", "", "shortcut_cancel"},
        {PosShortcutAction::editDiscount, "edit_discount", "shift+i", "disable_discount", "shortcut_edit_discount"},
        {PosShortcutAction::focusSearch, "add_new_product", "f4", "", "shortcut_focus_search"},
    }};
    return copies;
}

const PosShortcutActionCopy &PosShortcutActionCopy::of(PosShortcutAction action)
{
    return all()[static_cast<std::size_t>(action)];
}

// The names are indexed by enum value, so they have to follow the enumerator order too.
QString toString(PosShortcutAction action)
{
    static const char *const names[] = {"expressCheckout", "payAndCheckout", "draft",
                                        "cancelInvoice",   "editDiscount",   "focusSearch"};
    return QStringLiteral("PosShortcutAction.") + QLatin1String(names[static_cast<int>(action)]);
}

// Shift+E matches only while shift is held without control, alt or meta: a further modifier makes
// the two masks differ. Modifier bits outside these four are dropped from the comparison, so a 5
// typed on the keypad still matches a binding for 5.
bool KeyCombo::matches(int key, int modifiers) const
{
    if (key != trigger)
        return false;
    const int held = modifiers & ~Qt::KeypadModifier;
    int wanted = 0;
    if (control)
        wanted |= Qt::ControlModifier;
    if (shift)
        wanted |= Qt::ShiftModifier;
    if (alt)
        wanted |= Qt::AltModifier;
    if (meta)
        wanted |= Qt::MetaModifier;
    return (held & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)) == wanted;
}

// The modifier order is fixed here rather than taken from the configuration, so "shift+ctrl+e" and
// "ctrl+shift+e" both give "Ctrl + Shift + E". fromBusiness depends on this when it compares
// labels.
QString PosShortcutBinding::label() const
{
    QStringList parts;
    if (activator.control)
        parts << QStringLiteral("Ctrl");
    if (activator.alt)
        parts << QStringLiteral("Alt");
    if (activator.meta)
        parts << QStringLiteral("Cmd");
    if (activator.shift)
        parts << QStringLiteral("Shift");
    parts << PosShortcutConfig::keyLabel(activator.trigger);
    return parts.join(QStringLiteral(" + "));
}

// Shift+E counts as printable, while Ctrl+E and F4 do not.
bool PosShortcutBinding::isPrintable() const
{
    return !activator.control && !activator.alt && !activator.meta && isLetterOrDigitKey(activator.trigger);
}

// Shift alone is not enough: Shift+E gives false, whereas F4 gives true without a modifier. A
// plain Enter binding is neither printable nor usable while typing.
bool PosShortcutBinding::worksWhileTyping() const
{
    return activator.control || activator.alt || activator.meta || isFunctionKey(activator.trigger);
}

// fromBusiness passes only the trigger, so F1 is refused with modifiers as well, for example
// "shift+f1".
bool PosShortcutConfig::isReserved(int key)
{
    return key == Qt::Key_F1;
}

// Expects lower case, which parseCombo provides; "E" would give none. An unknown token also gives
// none, and parseCombo then rejects the whole combination.
std::optional<int> PosShortcutConfig::key(const QString &token)
{
    // Single characters are settled first, so "f" is the letter key and never reaches the function
    // key branch.
    if (token.size() == 1) {
        const QChar c = token.at(0);
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            return Qt::Key_A + (c.unicode() - 'a');
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return Qt::Key_0 + (c.unicode() - '0');
        return std::nullopt;
    }
    if (token.size() <= 3 && token.startsWith(QLatin1Char('f'))) {
        bool digits = true;
        for (int i = 1; i < token.size(); ++i)
            digits = digits && token.at(i) >= QLatin1Char('0') && token.at(i) <= QLatin1Char('9');
        if (digits) {
            // For "f4" the number is 4 and the result is Key_F1 + 3, which is Key_F4. "f0" and
            // "f13" are out of range and give none.
            const int number = token.mid(1).toInt();
            if (number >= 1 && number <= 12)
                return Qt::Key_F1 + (number - 1);
            return std::nullopt;
        }
    }
    // Synonyms share one key value, so "enter" and "return" produce equal combinations and are
    // caught as duplicates.
    static const std::map<QString, int> named{
        {QStringLiteral("enter"), Qt::Key_Return},   {QStringLiteral("return"), Qt::Key_Return},
        {QStringLiteral("esc"), Qt::Key_Escape},     {QStringLiteral("escape"), Qt::Key_Escape},
        {QStringLiteral("space"), Qt::Key_Space},    {QStringLiteral("tab"), Qt::Key_Tab},
        {QStringLiteral("backspace"), Qt::Key_Backspace}, {QStringLiteral("del"), Qt::Key_Delete},
        {QStringLiteral("delete"), Qt::Key_Delete},  {QStringLiteral("ins"), Qt::Key_Insert},
        {QStringLiteral("insert"), Qt::Key_Insert},  {QStringLiteral("home"), Qt::Key_Home},
        {QStringLiteral("end"), Qt::Key_End},        {QStringLiteral("pageup"), Qt::Key_PageUp},
        {QStringLiteral("pagedown"), Qt::Key_PageDown}, {QStringLiteral("up"), Qt::Key_Up},
        {QStringLiteral("down"), Qt::Key_Down},      {QStringLiteral("left"), Qt::Key_Left},
        {QStringLiteral("right"), Qt::Key_Right},
    };
    const auto it = named.find(token);
    if (it == named.end())
        return std::nullopt;
    return it->second;
}

// Reverses key(): Key_A + 4 becomes "E" and Key_F1 + 3 becomes "F4". Keys that key() cannot
// produce fall through to their decimal number, so the label is never empty.
QString PosShortcutConfig::keyLabel(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar('0' + (key - Qt::Key_0)));
    if (isFunctionKey(key))
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Return: return QStringLiteral("Enter");
    case Qt::Key_Escape: return QStringLiteral("Esc");
    case Qt::Key_Space: return QStringLiteral("Space");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    case Qt::Key_Backspace: return QStringLiteral("Backspace");
    case Qt::Key_Delete: return QStringLiteral("Del");
    case Qt::Key_Insert: return QStringLiteral("Ins");
    case Qt::Key_Home: return QStringLiteral("Home");
    case Qt::Key_End: return QStringLiteral("End");
    case Qt::Key_PageUp: return QStringLiteral("PgUp");
    case Qt::Key_PageDown: return QStringLiteral("PgDown");
    case Qt::Key_Up: return QStringLiteral("Up");
    case Qt::Key_Down: return QStringLiteral("Down");
    case Qt::Key_Left: return QStringLiteral("Left");
    case Qt::Key_Right: return QStringLiteral("Right");
    default: return QStringLiteral("Key %1").arg(key);
    }
}

// " Shift + E " becomes the parts "shift" and "e", giving the shift flag and the trigger Key_E.
// Empty parts are dropped, so "ctrl++e" reads as Ctrl+E; this also means the plus sign cannot
// itself be a trigger.
std::optional<KeyCombo> PosShortcutConfig::parseCombo(const QString &text)
{
    QStringList parts;
    for (const QString &part : text.toLower().split(QLatin1Char('+'))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    if (parts.isEmpty())
        return std::nullopt;
    KeyCombo combo;
    // Everything before the last part must be a modifier, in any order; repeating one changes
    // nothing. An unknown word rejects the combination instead of being skipped, since skipping it
    // would bind a different key press.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString &word = parts.at(i);
        if (word == QLatin1String("shift"))
            combo.shift = true;
        else if (word == QLatin1String("ctrl") || word == QLatin1String("control") || word == QLatin1String("mod"))
            combo.control = true;
        else if (word == QLatin1String("alt") || word == QLatin1String("option"))
            combo.alt = true;
        else if (word == QLatin1String("meta") || word == QLatin1String("command") || word == QLatin1String("cmd"))
            combo.meta = true;
        else
            return std::nullopt;
    }
    // The last part has to be a key, so "ctrl+shift" yields none.
    const auto trigger = key(parts.last());
    if (!trigger)
        return std::nullopt;
    combo.trigger = *trigger;
    return combo;
}

std::vector<PosShortcutBinding> PosShortcutConfig::fromBusiness(const std::optional<QString> &keyboardShortcuts,
                                                                const std::optional<QString> &posSettings)
{
    // The combination of each configured key; a null value stays none.
    std::map<QString, std::optional<QString>> combos;
    if (const auto shortcuts = decodeObject(keyboardShortcuts)) {
        const auto pos = shortcuts->find("pos");
        if (pos != shortcuts->end() && pos->is_object()) {
            for (auto it = pos->begin(); it != pos->end(); ++it)
                combos[QString::fromStdString(it.key())] =
                    fields::textOf(it.value(), fields::Policy::Lenient);
        }
        // An object without a usable "pos" configures no shortcut at all.
    } else {
        // Defaults apply only when the text as a whole is not a JSON object; they do not fill in
        // single actions missing from a usable one.
        for (const auto &copy : PosShortcutActionCopy::all())
            combos[QLatin1String(copy.configKey)] = QString::fromLatin1(copy.defaultCombo);
    }
    // Unusable settings become an empty object, so no switch is found and no action is turned off.
    const Json settings = decodeObject(posSettings).value_or(Json::object());

    std::vector<PosShortcutBinding> bindings;
    for (const auto &copy : PosShortcutActionCopy::all()) {
        // Tests the first character of the name: an empty one means the action has no switch to
        // look up.
        if (*copy.disabledBy) {
            const auto it = settings.find(copy.disabledBy);
            // An action turned off here never enters the list, which leaves its combination free
            // for a later action.
            if (it != settings.end() && switchedOff(*it))
                continue;
        }
        // A missing key, a null value and a blank text all end as empty text, leaving the action
        // without a shortcut.
        const auto found = combos.find(QLatin1String(copy.configKey));
        const QString text =
            found == combos.end() || !found->second ? QString() : found->second->trimmed().toLower();
        if (text.isEmpty())
            continue;
        const auto combo = parseCombo(text);
        // A combination that cannot be parsed costs only its own action; the remaining ones are
        // still processed.
        if (!combo || isReserved(combo->trigger))
            continue;
        const PosShortcutBinding binding{copy.action, *combo};
        const QString label = binding.label();
        bool taken = false;
        for (const auto &earlier : bindings)
            taken = taken || earlier.label() == label;
        // If draft and cancelInvoice are both set to "shift+d", draft comes first in the table and
        // keeps it, and cancelInvoice gets no binding.
        if (!taken)
            bindings.push_back(binding);
    }
    return bindings;
}

} // namespace quillomar
