/*
 * Walks one stored row, its listed child arrays and their nested "variations", keeping the largest
 * usable "id" found.
 */
#include "backend/server_ids.h"

#include "upload_rows.h"

namespace quillomar::backend {

using namespace upload_rows;

std::int64_t ServerIds::highestIn(const Json &row)
{
    // Stays 0 when no id counts; raise(0) leaves the count unchanged.
    std::int64_t highest = 0;
    const auto take = [&highest](const Json &object) {
        if (!object.is_object())
            return;
        const auto id = object.find("id");
        if (id == object.end())
            return;
        const auto value = wholeOf(*id);
        // 2^53 - 1 still counts, 2^53 is passed over: given to raise(), it would leave take() only
        // throwing.
        if (value && *value <= kLargest)
            highest = std::max(highest, *value);
    };
    take(row);
    if (!row.is_object())
        return highest;
    for (const char *key : {"sell_lines", "payment_lines", "product_variations"}) {
        const auto list = row.find(key);
        if (list == row.end() || !list->is_array())
            continue;
        for (const auto &element : *list) {
            take(element);
            const auto rows = element.is_object() ? element.find("variations") : element.end();
            // is_object() comes first, so the placeholder end() of a non-object is never compared.
            if (element.is_object() && rows != element.end() && rows->is_array())
                for (const auto &nested : *rows)
                    take(nested);
        }
    }
    return highest;
}

} // namespace quillomar::backend
