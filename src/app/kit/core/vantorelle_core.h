#pragma once

#include "kit/core/vantorelle_config.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quillomar {

class VantorelleClient;

// The kit's process-wide core state: the configuration and the client, created together once,
// and whether the box database was made ready for the kit.
struct VantorelleCoreState {
    std::optional<VantorelleConfig> config;
    std::shared_ptr<VantorelleClient> client;
    bool boxReady = false;
};

// The kit's core: configured once per process, never unconfigured.
class VantorelleCore {
public:
    VantorelleCore() = delete;

    // Builds the configuration from the kit settings (VantorelleSettings) and creates the
    // client, unless the core is already configured. The test and the store happen without a
    // wait between them, so overlapping calls configure once.
    static QCoro::Task<> initialize();
    static bool isConfigured();
    // The configuration; a VantorelleStateError when the core is not configured.
    static const VantorelleConfig &config();
    static void requireInitialized();
    // The process-wide client, or null before the core is configured.
    static std::shared_ptr<VantorelleClient> client();

    static VantorelleCoreState &state();

    static inline const QString kNotInitialized =
        QStringLiteral("VantorelleCore is not initialized. Call VantorelleCore.initialize() first.");
};

} // namespace quillomar
