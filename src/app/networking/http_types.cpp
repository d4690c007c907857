/*
 * Implements the cancel token, the header lookup and the error text of the back-end client. Copies
 * of a token point to one shared state, so cancelling through one copy runs the listeners
 * registered through another. The client error builds its description once, at construction, from
 * its kind, status and message.
 */
#include "networking/http_types.h"

#include <map>

namespace quillomar {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // A linear scan in received order, so the first of several equal names wins; an absent header
    // and one with an empty value look the same to the caller.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

struct CancelToken::State {
    bool cancelled = false;
    QString reason;
    int nextId = 1;
    std::map<int, std::function<void()>> listeners;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel(const QString &reason)
{
    if (state_->cancelled)
        return;
    // Set before the listeners run, so they already see the token as cancelled, and a nested
    // cancel() returns at once and keeps the first reason.
    state_->cancelled = true;
    state_->reason = reason;
    // A listener may remove itself (or others) while running; work on a copy.
    const auto listeners = state_->listeners;
    // Ids only grow, so the map runs listeners in registration order. The lookup skips one that an
    // earlier listener removed; one added meanwhile is not run.
    for (const auto &[id, fn] : listeners) {
        if (state_->listeners.count(id))
            fn();
    }
}

bool CancelToken::isCancelled() const
{
    return state_->cancelled;
}

QString CancelToken::reason() const
{
    return state_->reason;
}

int CancelToken::onCancel(std::function<void()> fn) const
{
    const int id = state_->nextId++;
    // Only stores fn: on a token already cancelled it is not run, so check isCancelled() first.
    state_->listeners.emplace(id, std::move(fn));
    return id;
}

void CancelToken::removeListener(int id) const
{
    state_->listeners.erase(id);
}

QString HttpClientError::kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorKind::BadCertificate:
        return QStringLiteral("badCertificate");
    case HttpErrorKind::BadResponse:
        return QStringLiteral("badResponse");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("cancel");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("connectionError");
    case HttpErrorKind::Unknown:
        break;
    }
    // Reached by Unknown and by any value outside the enumeration.
    return QStringLiteral("unknown");
}

std::optional<int> HttpClientError::responseStatus() const
{
    if (!response_ || response_->statusCode <= 0)
        return std::nullopt;
    return response_->statusCode;
}

HttpClientError::HttpClientError(HttpErrorKind kind, std::optional<QString> message,
                                 std::optional<HttpResponse> response, QByteArray method,
                                 QString path)
    : kind_(kind),
      message_(std::move(message)),
      response_(std::move(response)),
      method_(std::move(method)),
      path_(std::move(path))
{
    // Reads the members because the parameters have been moved from. BadResponse with status 404
    // and message "Gone" gives "badResponse HTTP 404: Gone".
    QString text = kindName(kind_);
    if (response_)
        text += QStringLiteral(" HTTP %1").arg(response_->statusCode);
    if (message_ && !message_->isEmpty())
        text += QStringLiteral(": ") + *message_;
    what_ = text.toStdString();
}

} // namespace quillomar
