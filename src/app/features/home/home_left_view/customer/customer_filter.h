#pragma once

#include <QString>

#include <optional>

namespace quillomar {

class CustomerModel;

// The customer picker's search. Immutable: every search makes a new filter, so watchers hear
// of every search, even one for the same text.
class CustomerFilter {
public:
    CustomerFilter() = default;
    explicit CustomerFilter(std::optional<QString> searchText) : searchText_(std::move(searchText)) {}

    const std::optional<QString> &searchText() const { return searchText_; }

    // A name that starts with the text, ignoring case, or a mobile that starts with the text
    // as typed. Nothing is trimmed; a contact with neither name nor mobile never passes.
    bool apply(const CustomerModel &customer) const;

private:
    std::optional<QString> searchText_;
};

} // namespace quillomar
