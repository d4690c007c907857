#pragma once

// The local back-end as the cashier's-day tests run it in process: its upload stores are
// SyncBackendFakes, so that a test can make the next upload of a business meet a fault.

#include "support/sync_backend_fake.h"

#include "backend/local_backend.h"

#include <cstdint>
#include <memory>

namespace quillomar::test {

class TestLocalBackend : public backend::LocalBackend {
public:
    explicit TestLocalBackend(backend::LocalBackendOptions options)
        : LocalBackend(withFakes(std::move(options)))
    {
    }

    SyncBackendFake &uploads(std::int64_t business = backend::SampleBusiness::businessId)
    {
        return static_cast<SyncBackendFake &>(LocalBackend::uploads(business));
    }
    const SyncBackendFake &uploads(std::int64_t business = backend::SampleBusiness::businessId) const
    {
        return static_cast<const SyncBackendFake &>(LocalBackend::uploads(business));
    }

private:
    static backend::LocalBackendOptions withFakes(backend::LocalBackendOptions options)
    {
        options.uploadStore = [] { return std::make_unique<SyncBackendFake>(); };
        return options;
    }
};

} // namespace quillomar::test
