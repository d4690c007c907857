#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

// What the kit's feedback page sends.
struct FeedbackRequest {
    QString content;
    QString platform = QStringLiteral("ios");
    // The application's version and build number joined by "_".
    QString version;
    QString name;
    QString email;
    bool isPremium = false;

    // "content", "platform", "version", then "name" and "email" only when not empty, then
    // "is_premium" as 0 or 1.
    nlohmann::ordered_json toJson() const;
};

// The e-mail check of the feedback page: a local part (dot-separated runs without blanks, "@",
// '"' and < > ( ) [ ] \ . , ; : or a quoted text), "@", and a domain (four numeric groups in
// square brackets, or dotted labels of ASCII letters, digits and hyphens ending in a label of
// two or more letters). The whole text must match.
bool isValidFeedbackEmail(const QString &text);

} // namespace quillomar
