#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillomar {

// The sign-up form's local field rules: each gives a translation key, or nothing when the text
// passes. An absent text counts as empty. Lengths count UTF-16 code units after trimming,
// except for the password and its confirmation, which are judged as typed.
struct SignUpValidators {
    static std::optional<QString> businessName(const std::optional<QString> &text);
    static std::optional<QString> ownerName(const std::optional<QString> &text);
    static std::optional<QString> email(const std::optional<QString> &text);
    // Optional: empty passes.
    static std::optional<QString> username(const std::optional<QString> &text);
    // Optional; judged after normalizeMobile.
    static std::optional<QString> mobile(const std::optional<QString> &text);
    static std::optional<QString> password(const std::optional<QString> &text);
    static std::optional<QString> confirmation(const std::optional<QString> &text, const QString &password);

    // Arabic-Indic digits become ASCII; blanks, "-", "(", ")" and the direction marks U+200E,
    // U+200F and U+061C are dropped. What the mobile rule judges and what is sent.
    static QString normalizeMobile(const std::optional<QString> &text);
};

// One currency of the sign-up picker; country and time zone are absent for USD and EUR.
struct SignUpCurrency {
    QString code;
    QString labelKey;
    std::optional<QString> country;
    std::optional<QString> timeZone;

    // The ten currencies, in the picker's order (EGP first).
    static const std::vector<SignUpCurrency> &all();
    // The first entry with exactly that code; EGP when none has it.
    static const SignUpCurrency &byCode(const QString &code);
};

} // namespace quillomar
