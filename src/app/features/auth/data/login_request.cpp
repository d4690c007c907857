/*
 * Builds the log-in body and reads the two token parts from the reply; fromMap stores them
 * unjudged and sessionToken joins them unchecked, so a caller has to ask hasValidToken, or the
 * looser isComplete, in between.
 */
#include "features/auth/data/login_request.h"

#include "utils/backend_value.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quillomar {

nlohmann::ordered_json LoginRequest::toMap() const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    return body;
}

LoginResponse LoginResponse::fromMap(const nlohmann::json &reply)
{
    if (!reply.is_object())
        throw std::invalid_argument("The log-in reply is not a JSON object.");
    LoginResponse response;
    response.tokenType = backendTextOrEmpty(reply, "token_type");
    response.accessToken = backendTextOrEmpty(reply, "access_token");
    return response;
}

bool LoginResponse::isComplete() const
{
    return !tokenType.trimmed().isEmpty() && !accessToken.trimmed().isEmpty();
}

bool LoginResponse::isTokenWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // The lower bound shuts out the blank (0x20) and control characters such as line breaks,
        // the upper one everything beyond ASCII: "Bearer" passes, "Bearer x" fails at its blank.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool LoginResponse::hasValidToken() const
{
    return isTokenWord(tokenType) && isTokenWord(accessToken);
}

QString LoginResponse::sessionToken() const
{
    return tokenType + QLatin1Char(' ') + accessToken;
}

} // namespace quillomar
