#pragma once

#include "features/auth/auth.h"
#include "features/demo/data/demo_session.h"
#include "features/failure/failure.h"

#include <QCoroTask>

#include <memory>

namespace quillomar {

class BaseHttpService;

// A demonstration the back-end started: the session to sign in with and the demo's record.
struct DemoStartResult {
    LoginResponse loginResponse;
    DemoSession session;
};

// The two demonstration calls of the back-end. Nothing here raises to its caller.
class BaseDemoRepo {
public:
    virtual ~BaseDemoRepo() = default;

    // POST "connector/api/pos/demo"; the failure's message is a translation key.
    virtual QCoro::Task<Outcome<DemoStartResult>> startDemo(QString deviceId, QString language) = 0;
    // DELETE "connector/api/pos/account" for the stored session; true only when the back-end
    // says the account was deleted.
    virtual QCoro::Task<bool> deleteDemoAccount() = 0;
};

class DemoRepoImpl final : public BaseDemoRepo {
public:
    explicit DemoRepoImpl(std::shared_ptr<BaseHttpService> http);

    QCoro::Task<Outcome<DemoStartResult>> startDemo(QString deviceId, QString language) override;
    QCoro::Task<bool> deleteDemoAccount() override;

    // The failure key of a refused or failed start: by the reply's status (0 when no reply
    // arrived) and its body.
    static QString failureKeyFor(int status, const nlohmann::json &body);

private:
    std::shared_ptr<BaseHttpService> http_;
};

} // namespace quillomar
