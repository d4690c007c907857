#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace quillomar {

class BaseHttpService;

enum class DeleteAccountOutcome { deleted, wrongPassword, signedOut, tooManyAttempts, notAllowed, failed };

// The back-end's account deletion.
class AccountApi {
public:
    virtual ~AccountApi() = default;
    // Never throws.
    virtual QCoro::Task<DeleteAccountOutcome> deleteAccount(std::optional<QString> password) = 0;
};

// DELETE "connector/api/pos/account" with {"confirm": true} and the password when given.
class NetworkAccountApi final : public AccountApi {
public:
    explicit NetworkAccountApi(std::shared_ptr<BaseHttpService> http);

    QCoro::Task<DeleteAccountOutcome> deleteAccount(std::optional<QString> password) override;
    // The body sent for a password (none: the demo's).
    static nlohmann::ordered_json requestBody(const std::optional<QString> &password);
    // The outcome of a refused deletion, by the reply's status and "error".
    static DeleteAccountOutcome outcomeFor(int status, const nlohmann::json &body);

private:
    std::shared_ptr<BaseHttpService> http_;
};

} // namespace quillomar
