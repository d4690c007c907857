/*
 * Opens the return journal and, on first use, fills it from the sales box. A marker kept in the
 * journal itself lets later runs stop before scanning the sales.
 */
#include "features/core/data/repository/return_sync_journal.h"

#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/cacheable_model.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace quillomar {

Box &ReturnSyncJournal::open() const
{
    return PosBoxManager::database().openUntypedBox(
        QString::fromLatin1(box_names::returnSyncJournal.name));
}

void ReturnSyncJournal::initialize() const
{
    Box &journal = open();
    const BoxKey marker(QString::fromLatin1(kMarker));
    // Without this check a later run could overwrite an "attempted" entry with "legacy-uncertain".
    if (journal.containsKey(marker))
        return;
    std::vector<std::pair<BoxKey, nlohmann::json>> entries;
    PosBoxManager::sellsBox().forEachOf<SellRequestModel>([&entries](const BoxKey &, const SellRequestModel &sale) {
        if (sale.type() == SellRequestModelType::sellReturn && !sale.isSynced())
            entries.emplace_back(BoxKey(sale.modelId()), kLegacyUncertain);
    });
    // Added even when no return qualifies, so a till without waiting returns also counts as
    // initialised.
    entries.emplace_back(marker, "1");
    // One write: the marker never lands without the entries it vouches for.
    journal.putValues(entries);
    journal.flush();
}

} // namespace quillomar
