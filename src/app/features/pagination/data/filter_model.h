#pragma once

namespace quillomar {

// Base of the filters of paged lists; each list derives its own filter from it.
template <typename T>
class FilterModel {
public:
    virtual ~FilterModel() = default;

protected:
    FilterModel() = default;
    FilterModel(const FilterModel &) = default;
    FilterModel &operator=(const FilterModel &) = default;
};

} // namespace quillomar
