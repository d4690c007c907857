/*
 * Both rules treat an absent value and an empty one alike, and the message is translated during
 * the call, so a language change leaves a message already returned as it was.
 */
#include "features/auth/domain/sign_in_validators.h"

#include "localization/localization_service.h"

namespace quillomar {

std::optional<QString> SignInValidators::username(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return translate(QStringLiteral("username_empty"));
    return std::nullopt;
}

std::optional<QString> SignInValidators::password(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return translate(QStringLiteral("password_empty"));
    return std::nullopt;
}

} // namespace quillomar
