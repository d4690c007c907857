#pragma once

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace quillomar {

// The sales screen's keyboard shortcuts, in configuration and help-dialog order.
enum class PosShortcutAction {
    expressCheckout,
    payAndCheckout,
    draft,
    cancelInvoice,
    editDiscount,
    focusSearch,
};

// What belongs to an action: its key in the business's "pos" object, its default combination,
// the "pos_settings" switch that turns it off (empty: none) and the help dialog's label key.
struct PosShortcutActionCopy {
    PosShortcutAction action;
    const char *configKey;
    const char *defaultCombo;
    const char *disabledBy;
    const char *labelKey;

    static const std::array<PosShortcutActionCopy, 6> &all();
    static const PosShortcutActionCopy &of(PosShortcutAction action);
};

// "PosShortcutAction." followed by the action's name.
QString toString(PosShortcutAction action);

// One key combination: a trigger key (a Qt::Key value) and the modifiers that must be held,
// exactly these and no others.
struct KeyCombo {
    int trigger = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    // Whether a key-down of key with these modifiers (Qt::KeyboardModifiers bits; the keypad
    // flag is ignored) is this combination.
    bool matches(int key, int modifiers) const;
    bool operator==(const KeyCombo &) const = default;
};

struct PosShortcutBinding {
    PosShortcutAction action;
    KeyCombo activator;

    // "Ctrl", "Alt", "Cmd", "Shift" for the set flags, then the key, joined by " + ".
    QString label() const;
    // No control, alt or meta, and the trigger is a letter or a digit (shift does not count).
    bool isPrintable() const;
    // Control, alt or meta held, or a function key.
    bool worksWhileTyping() const;
    bool operator==(const PosShortcutBinding &) const = default;
};

// Turns the business's "keyboard_shortcuts" and "pos_settings" texts into the ordered list of
// bindings: defaults when the shortcut text is unusable, actions switched off by the settings
// dropped, F1 reserved for the branch picker, a repeated combination kept by the first action.
class PosShortcutConfig {
public:
    // F1 belongs to the header's branch picker.
    static bool isReserved(int key);

    static std::vector<PosShortcutBinding> fromBusiness(const std::optional<QString> &keyboardShortcuts,
                                                        const std::optional<QString> &posSettings);
    static std::optional<KeyCombo> parseCombo(const QString &text);
    // The trigger key of one lower-cased token.
    static std::optional<int> key(const QString &token);
    // The display label of a trigger key.
    static QString keyLabel(int key);
};

} // namespace quillomar
