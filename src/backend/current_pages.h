#pragma once

// The pages of a business's records as they stand now (one per id, see UploadRecords), in
// upload order, as the downloads serve them: how many there are, and the rows of one page,
// found from marks kept every kPageStep records so that a page starts from the nearest mark
// instead of counting every record before it.

#include "backend/upload_records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace quillomar::backend {

class CurrentPages {
public:
    using Kind = UploadRecords::Kind;
    using Stored = UploadRecords::Stored;

    explicit CurrentPages(const UploadRecords &records) : records_(&records) {}

    // The records now of a kind, left out the ids from 1 to `leftOut` (records that changed a
    // row the business holds itself): how many, and the rows' texts of `n` from the `from`-th
    // on.
    std::size_t count(Kind kind, std::int64_t leftOut) const;
    void visit(Kind kind, std::size_t from, std::size_t n, std::int64_t leftOut,
               const std::function<void(std::string_view row)> &each) const;
    // Follows a record stored anew that is its id's record now (`replaced`: it took another
    // one's place), in the storing transaction.
    void follow(Kind kind, const Stored &record, bool replaced);
    // Forgets every page found (the records are read from another file).
    void forget() { pages_.clear(); }

private:
    // What the pages of the records now of a kind (less those of the ids left out) were found
    // to be: how many records, and where every kPageStep-th one stands (its id and place in the
    // file). Kept while records are only added after them.
    struct Pages {
        std::size_t count = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> marks;
    };
    static constexpr std::size_t kPageStep = 1000;
    const Pages &pages(Kind kind, std::int64_t leftOut) const;

    const UploadRecords *records_;
    mutable std::map<std::pair<Kind, std::int64_t>, Pages> pages_;
};

} // namespace quillomar::backend
