#include "backend/current_pages.h"

namespace quillomar::backend {

using Query = BackendStore::Query;

const CurrentPages::Pages &CurrentPages::pages(Kind kind, std::int64_t leftOut) const
{
    const auto known = pages_.find({kind, leftOut});
    if (known != pages_.end())
        return known->second;
    Pages found;
    Query query(records_->file(), "SELECT id, rowid FROM uploads WHERE business = ? AND kind = ? AND is_current = 1 "
                                  "AND NOT (id BETWEEN 1 AND ?) ORDER BY id, rowid");
    query.bind(1, records_->business()).bind(2, std::int64_t(kind)).bind(3, leftOut);
    while (query.step())
        if (found.count++ % kPageStep == 0)
            found.marks.emplace_back(query.integer(0), query.integer(1));
    return pages_[{kind, leftOut}] = std::move(found);
}

void CurrentPages::follow(Kind kind, const Stored &record, bool replaced)
{
    for (auto at = pages_.begin(); at != pages_.end();) {
        auto &[key, found] = *at;
        const bool leftOut = record.id >= 1 && record.id <= key.second;
        if (key.first != kind || leftOut || replaced) {
            // Another kind, or one not listed; or a record in another's place, which stays there.
            ++at;
            continue;
        }
        if (!found.marks.empty() && record.id <= found.marks.back().first) {
            // Among the records before the last mark: the pages are found again when next read.
            at = pages_.erase(at);
            continue;
        }
        if (found.count++ % kPageStep == 0)
            found.marks.emplace_back(record.id, record.seq);
        ++at;
    }
}

std::size_t CurrentPages::count(Kind kind, std::int64_t leftOut) const
{
    return pages(kind, leftOut).count;
}

void CurrentPages::visit(Kind kind, std::size_t from, std::size_t n, std::int64_t leftOut,
                         const std::function<void(std::string_view row)> &each) const
{
    // From the nearest mark at or before the page's first record: the records between are
    // skipped in the index, without reading them.
    const Pages &found = pages(kind, leftOut);
    const std::size_t mark = from / kPageStep;
    if (mark >= found.marks.size())
        return;
    const auto [id, seq] = found.marks[mark];
    Query query(records_->file(), "SELECT json FROM uploads WHERE business = ? AND kind = ? AND is_current = 1 "
                                  "AND NOT (id BETWEEN 1 AND ?) AND (id, rowid) >= (?, ?) ORDER BY id, rowid LIMIT ? OFFSET ?");
    query.bind(1, records_->business())
        .bind(2, std::int64_t(kind))
        .bind(3, leftOut)
        .bind(4, id)
        .bind(5, seq)
        .bind(6, std::int64_t(n))
        .bind(7, std::int64_t(from - mark * kPageStep));
    while (query.step())
        each(query.view(0));
}

} // namespace quillomar::backend
