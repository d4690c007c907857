#pragma once

#include <QList>

#include <utility>

namespace quillomar {

// One page of a long local list (recent sales and returns are shown ten rows at a time).
// Immutable: a page change is a new record. Records compare by identity, so there is no
// operator== and every replacement of an observable page record redraws its views.
template <typename T>
class PaginationDataModel {
public:
    static constexpr int kPerPage = 10;

    // Page 1 of 1, no rows (the same as initial()).
    PaginationDataModel() = default;
    PaginationDataModel(int currentPage, int totalPages, QList<T> items)
        : currentPage_(currentPage), totalPages_(totalPages), items_(std::move(items)) {}

    // The shared initial value: page 1 of 1, 10 per page, no rows.
    static const PaginationDataModel &initial()
    {
        static const PaginationDataModel value;
        return value;
    }

    // The page shown, counted from 1 (not clamped here; the bar clamps it for display).
    int currentPage() const { return currentPage_; }
    // Pages in all: the row count divided by 10, rounded up, as the repository computes it.
    int totalPages() const { return totalPages_; }
    int perPage() const { return perPage_; }
    // The rows of the current page in display order.
    const QList<T> &items() const { return items_; }

    // The same pages and rows with another current page.
    PaginationDataModel copyWith(int currentPage) const
    {
        return PaginationDataModel(currentPage, totalPages_, items_);
    }

private:
    int currentPage_ = 1;
    int totalPages_ = 1;
    int perPage_ = kPerPage;
    QList<T> items_;
};

} // namespace quillomar
