#pragma once

// Shared by the read-only repositories over the local boxes: read one open box anew on every
// call and turn any error into a BusinessFailure, so that nothing is raised to the caller.
// Include only from .cpp files.

#include "features/failure/failure.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "utils/error_text.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace quillomar::box_reads {

template <typename T>
using Records = std::vector<std::shared_ptr<const T>>;

// Every record of the box (looked up through getter) that keep accepts, in key order. The box
// is read afresh each time; nothing is cached.
template <typename T, typename Keep>
Outcome<Records<T>> readAll(Box &(*getter)(), Keep &&keep)
{
    try {
        const Box &box = getter();
        Records<T> out;
        for (auto &record : box.template values<T>()) {
            if (keep(*record))
                out.push_back(std::move(record));
        }
        return out;
    } catch (...) {
        return Outcome<Records<T>>::failure(businessFailure(currentErrorText()));
    }
}

template <typename T>
Outcome<Records<T>> readAll(Box &(*getter)())
{
    return readAll<T>(getter, [](const T &) { return true; });
}

// The only record of a box that holds exactly one, when it is a T; nullptr otherwise (an empty
// box, several records, another type, or a record that cannot be read). Raises what the read
// raises.
template <typename T>
std::shared_ptr<const T> soleRecord(const Box &box)
{
    if (box.length() != 1)
        return nullptr;
    return box.template get<T>(box.keys().front());
}

// soleRecord of the box getter names, for readers that may run before the boxes are opened or
// after they are closed: nullptr then, and when the box cannot be read, instead of an error.
template <typename T>
std::shared_ptr<const T> storedSoleRecord(Box &(*getter)()) noexcept
{
    try {
        if (!PosBoxManager::isInitialized())
            return nullptr;
        return soleRecord<T>(getter());
    } catch (...) {
        return nullptr;
    }
}

} // namespace quillomar::box_reads
