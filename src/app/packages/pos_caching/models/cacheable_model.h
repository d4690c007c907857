#pragma once

#include "packages/pos_caching/stored_object.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace quillomar {

// A record kept in a box and filled by the start-up download, or created on this device.
// Its model id is its key in the box and its identity for the download's pruning, the push
// and the return journal.
class CacheableModel : public StoredObject {
public:
    virtual QString modelId() const = 0;
};

// A record created on this device and pushed to the back-end later. Until the back-end has
// acknowledged it (isSynced) it counts as pending work, and downloaded data never overwrites
// or prunes it.
class OnlineSyncableModel : public CacheableModel {
public:
    virtual bool isSynced() const = 0;
    // The record's JSON form, keys in the record's own order.
    virtual nlohmann::ordered_json toJson() const = 0;
    // The JSON object the push sends; by default the record's JSON form.
    virtual nlohmann::ordered_json toRequestJson() const;
};

enum class SellRequestModelType { sell, sellReturn };

// The one record type of the sales box (type 39): a sale or a return, told apart by type().
class SellRequestModel : public OnlineSyncableModel {
public:
    static constexpr int kTypeId = 39;
    int recordTypeId() const final { return kTypeId; }
    virtual SellRequestModelType type() const = 0;
    // A sale kept on this device as a draft (status "draft"); a return never is.
    virtual bool isDraft() const { return false; }
};

} // namespace quillomar
