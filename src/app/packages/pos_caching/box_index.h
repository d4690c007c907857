#pragma once

#include "packages/pos_caching/box_key.h"
#include "packages/pos_caching/stored_object.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillomar {

// A question that a typed box answers about all its records without decoding them: a function
// from a record (and the key it is stored under) to a few texts, the record's values in the
// index. The box keeps, for every value, the keys of the records that gave it, so "does any
// record give this value", "how many" and "which" are answered from memory ("is any product
// waiting for the back-end", "is there a product of this name").
//
// The box computes a record's values when the record is put and, for every record, when the
// box is opened and decoded (on the thread pool), and keeps them beside the record's key; a large
// box keeps them in the database's index cache too, and takes them from there at its next opening
// (see BoxIndexCache). The index itself is assembled from them when it is first asked. A read
// never calls the function. So the function must give the same values for the same record every
// time and in every run of the same program, read nothing but its arguments, be safe to run on
// several threads at once, and not raise: one that raises makes the put (or the opening) fail
// with a BoxError. It gives no values for a record the index is not about.
struct BoxIndex {
    using Values = std::vector<QString>;
    using Function = std::function<Values(const BoxKey &key, const StoredObject &record)>;

    QString name;
    Function values;
};

// Where a reader of a box's index values stands in the box's log of their changes (see
// Box::indexMark): what it read is the box's as of that mark.
struct IndexMark {
    // The log the mark is in: a box opened again, cleared or rolled back starts a new one.
    std::weak_ptr<const void> log;
    std::uint64_t revision = 0;
};

} // namespace quillomar
