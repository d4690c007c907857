#pragma once

#include <QString>

#include <map>

namespace quillomar {

// The outcome of the last upload of one category (sales, returns, expenses, customers,
// products, stock), kept by the push job for the pending-uploads dialog.
class SyncStatus {
public:
    using Params = std::map<QString, QString>;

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

    bool succeeded() const { return succeeded_; }
    // A translation key, empty on success; after a failed batch request the HTTP client's
    // message itself.
    const QString &messageKey() const { return messageKey_; }
    const Params &params() const { return params_; }

    // Empty without a key; otherwise the key translated in the current language with the
    // parameters filled in (a text that is no key shows unchanged).
    QString message() const;

    bool operator==(const SyncStatus &) const = default;

private:
    bool succeeded_ = true;
    QString messageKey_;
    Params params_;
};

} // namespace quillomar
