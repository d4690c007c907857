#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quillomar {

// The outcome of the last upload of one category (sales, returns, expenses, customers,
// products, stock), kept by the push job for the pending-uploads dialog.
class SyncStatus {
public:
    using Params = std::map<QString, QString>;
    // Records named in a message: how the cashier knows each, and the back-end's reason when it
    // gave one.
    using Named = std::vector<std::pair<QString, std::optional<QString>>>;

    SyncStatus() = default;
    SyncStatus(bool succeeded, QString messageKey, Params params = {})
        : succeeded_(succeeded), messageKey_(std::move(messageKey)), params_(std::move(params))
    {
    }
    // Succeeded, no key, no parameters.
    static SyncStatus success() { return SyncStatus(true, QString()); }
    static SyncStatus failure(QString messageKey, Params params = {})
    {
        return SyncStatus(false, std::move(messageKey), std::move(params));
    }

    // A failure naming records, said in the language of the moment it is shown: the message,
    // then the records one a line (the name, and the back-end's reason as a quotation in its own
    // direction), then the advice.
    static SyncStatus naming(QString messageKey, Named named, QString adviceKey)
    {
        SyncStatus status(false, std::move(messageKey));
        status.named_ = std::move(named);
        status.adviceKey_ = std::move(adviceKey);
        return status;
    }

    bool succeeded() const { return succeeded_; }
    // A translation key, empty on success; after a failed batch request the HTTP client's
    // message itself.
    const QString &messageKey() const { return messageKey_; }
    const Params &params() const { return params_; }
    const Named &named() const { return named_; }
    const QString &adviceKey() const { return adviceKey_; }

    // Empty without a key; otherwise the key translated in the current language with the
    // parameters filled in (a text that is no key shows unchanged).
    QString message() const;

    bool operator==(const SyncStatus &) const = default;

private:
    bool succeeded_ = true;
    QString messageKey_;
    Params params_;
    Named named_;
    QString adviceKey_;
};

// The text between Unicode isolates: it keeps its own direction inside a line of the other.
QString isolated(const QString &text);

} // namespace quillomar
