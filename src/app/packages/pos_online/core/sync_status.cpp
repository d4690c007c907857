#include "packages/pos_online/core/sync_status.h"

#include "localization/localization_service.h"

namespace quillomar {

QString SyncStatus::message() const
{
    if (messageKey_.isEmpty())
        return {};
    TranslationParams params;
    for (const auto &[name, value] : params_)
        params.emplace_back(name, value);
    return translateParams(messageKey_, params);
}

} // namespace quillomar
