#pragma once

#include "features/auth/data/login_request.h"
#include "features/auth/data/register_request.h"
#include "features/failure/failure.h"
#include "runtime/lifecycle_controller.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillomar {

class BaseHttpService;

// Who a session token belongs to, as the back-end says.
struct AuthenticatedIdentity {
    std::int64_t userId = 0;
    std::int64_t businessId = 0;
    bool operator==(const AuthenticatedIdentity &) const = default;
};

// The authentication calls of the sign-in screens. Nothing here raises to its caller.
class BaseAuthRepo : public LifecycleController {
    Q_OBJECT
public:
    using LifecycleController::LifecycleController;

    // POST "connector/api/pos/login". The failure's message is a translation key.
    virtual QCoro::Task<Outcome<LoginResponse>> login(LoginRequest request) = 0;
    // The user and business of the new session, or nothing when it cannot be told.
    virtual QCoro::Task<std::optional<AuthenticatedIdentity>> authenticatedIdentity(LoginResponse response) = 0;
    // POST "connector/api/pos/register": the new owner's session, or a SignUpValidationFailure
    // (refused field values) or an ApiFailure whose message is a translation key. A repository
    // that cannot register answers "signup_failed".
    virtual QCoro::Task<Outcome<LoginResponse>> registerAccount(RegisterRequest request);
};

class AuthRepoImpl final : public BaseAuthRepo {
    Q_OBJECT
public:
    explicit AuthRepoImpl(std::shared_ptr<BaseHttpService> http, QObject *parent = nullptr);

    QCoro::Task<Outcome<LoginResponse>> login(LoginRequest request) override;
    QCoro::Task<std::optional<AuthenticatedIdentity>> authenticatedIdentity(LoginResponse response) override;
    QCoro::Task<Outcome<LoginResponse>> registerAccount(RegisterRequest request) override;

    // The failure of a refused registration: by the reply's status and its "error".
    static FailurePtr registrationFailureFor(int status, const nlohmann::json &body);

    // The failure key of a refused or failed log-in: by the reply's status and, for 403, its
    // "error" (0 when no reply arrived).
    static QString failureKeyFor(int status, const nlohmann::json &body);
    // The failure of a refused or failed log-in: its key as above, except that a business
    // deleted and not yet erased (403 "business_inactive" with "erase_at") answers
    // "auth_business_deleted" with the erasure's date.
    static FailurePtr failureFor(int status, const nlohmann::json &body);

private:
    std::shared_ptr<BaseHttpService> http_;
};

} // namespace quillomar
