/*
 * Registers the sign-up controller lazily and keeps one that is already registered. The completed
 * operations are captured by value, so the factory can still run after this binding is gone.
 */
#include "binding/app/sign_up_binding.h"

#include "features/sign_up/domain/sign_up_controller.h"
#include "runtime/service_registry.h"

namespace quillomar {

void SignUpBinding::dependencies()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    if (registry.isRegistered<SignUpController>())
        return;
    registry.lazyPut<SignUpController>([services = services_.withStandardOperations()] {
        return std::make_shared<SignUpController>(
            ServiceRegistry::instance().find<BaseAuthRepo>(),
            [services](LoginResponse response) { return completeFirstSignIn(services, std::move(response)); },
            services.hasPendingWork);
    });
}

} // namespace quillomar
