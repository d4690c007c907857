#pragma once

#include "packages/pos_caching/box_key.h"

#include <QString>

#include <memory>
#include <optional>

namespace quillomar {

// Base of every record the box database can store, at the top of a box or nested inside
// another record. A record tells its type id; the adapter registered under that id writes and
// reads it. Records in a box are shared and never changed in place: a change is a new record
// put under the key.
//
// A stored record remembers the box and key it was last put under (or loaded from); the
// application never saves or deletes through it. A copy of a record is not stored anywhere.
class StoredObject {
public:
    virtual ~StoredObject() = default;

    virtual int recordTypeId() const = 0;

    // The box this instance is stored in, or empty text when it is not in a box.
    const QString &storedBoxName() const { return storedBoxName_; }
    const std::optional<BoxKey> &storedKey() const { return storedKey_; }
    bool isInBox() const { return storedKey_.has_value(); }

protected:
    StoredObject() = default;
    StoredObject(const StoredObject &) {}
    StoredObject &operator=(const StoredObject &) { return *this; }

private:
    friend class Box;
    mutable QString storedBoxName_;
    mutable std::optional<BoxKey> storedKey_;
};

using RecordPtr = std::shared_ptr<const StoredObject>;

} // namespace quillomar
