#pragma once

#include <QString>

#include <optional>

namespace quillomar {

// The sign-in form's field rules: the translated message, or nothing when the text passes.
struct SignInValidators {
    // "username_empty" when absent or blank after trimming.
    static std::optional<QString> username(const std::optional<QString> &text);
    // "password_empty" when absent or empty; blanks are a password like any other.
    static std::optional<QString> password(const std::optional<QString> &text);
};

} // namespace quillomar
