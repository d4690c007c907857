/*
 * Builds the feedback request's JSON, checks e-mail addresses, and answers a submission locally
 * without sending it. The key decides the path through sendFeedBack(): with an empty key the core
 * is not consulted, otherwise the core must be initialized first.
 */
#include "kit/feedback/api_service.h"

#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_process.h"

#include <QRegularExpression>

namespace quillomar {

namespace {

struct FeedbackModuleState {
    QString apiKey;
};

} // namespace

nlohmann::ordered_json FeedbackRequest::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // fields in the output.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["content"] = content.toStdString();
    json["platform"] = platform.toStdString();
    json["version"] = version.toStdString();
    if (!name.isEmpty())
        json["name"] = name.toStdString();
    if (!email.isEmpty())
        json["email"] = email.toStdString();
    json["is_premium"] = isPremium ? 1 : 0;
    return json;
}

bool isValidFeedbackEmail(const QString &text)
{
    // Anchored at both ends: "$" alone would also accept a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@)"
                       R"(((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,})))")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

namespace vantorelle {

QString Constants::apiKey()
{
    if (VantorelleCore::isConfigured())
        return VantorelleCore::config().apiKey;
    return vantorelleProcessWide<FeedbackModuleState>().apiKey;
}

void Constants::setApiKey(const QString &key)
{
    // The stored key has no effect on apiKey() while the core is configured.
    vantorelleProcessWide<FeedbackModuleState>().apiKey = key;
}

bool Constants::isApiValid()
{
    return !apiKey().isEmpty();
}

QCoro::Task<FeedbackResponse> ApiService::sendFeedBack(FeedbackRequest request)
{
    if (Constants::isApiValid())
        VantorelleCore::requireInitialized();
    // The kit back end's feedback call is not made from this program: the request stays here.
    (void)request;
    // The empty reply has no status, so isError() is true for it.
    co_return FeedbackResponse{};
}

} // namespace vantorelle

} // namespace quillomar
