#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

// The body of a log-in: the user name (the caller trims it) and the password exactly as typed.
struct LoginRequest {
    QString username;
    QString password;

    // {"username": ..., "password": ...}
    nlohmann::ordered_json toMap() const;
};

// What log-in, registration and demo start answer: the two parts of the session token. Every
// other key of the reply is dropped.
struct LoginResponse {
    QString tokenType;
    QString accessToken;

    // Reads "token_type" and "access_token" as the text form of whatever they hold (the empty
    // text when absent or null). Raises std::invalid_argument for a reply that is no object.
    static LoginResponse fromMap(const nlohmann::json &reply);

    // Both parts are present once blanks are ignored.
    bool isComplete() const;
    // Both parts are a single word of printable ASCII without white space, so the token can
    // travel as a header value and never splits or smuggles a header line.
    bool hasValidToken() const;
    // The whole "Authorization" value: token type, one blank, access token.
    QString sessionToken() const;

    // A single word of printable ASCII (0x21 to 0x7E), not empty.
    static bool isTokenWord(const QString &text);
};

} // namespace quillomar
