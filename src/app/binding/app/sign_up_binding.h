#pragma once

#include "binding/bindings.h"
#include "features/auth/domain/sign_in_session.h"

namespace quillomar {

// The binding of "/sign-up": the sign-up controller, built on first look-up with the registered
// authentication repository, the first sign-in completion and the pending-work test.
class SignUpBinding final : public Bindings {
public:
    explicit SignUpBinding(SignInOperations services) : services_(std::move(services)) {}
    void dependencies() override;

private:
    SignInOperations services_;
};

} // namespace quillomar
