/*
 * Checks the page record as a value, and the controller that publishes it to its views. A record
 * is not edited in place: copyWith yields a new one, which is then set on the controller's
 * observable and reaches the subscribers.
 */
#include "features/pagination/data/filter_model.h"
#include "features/pagination/presentation/pagination_controller.h"
#include "runtime/lifecycle_controller.h"

#include <gtest/gtest.h>

#include <QString>

namespace quillomar {
namespace {

TEST(PaginationDataModel, InitialValueIsOneSharedEmptyPage)
{
    const auto &initial = PaginationDataModel<QString>::initial();
    // Comparing addresses shows that both calls return the same object, not equal copies.
    EXPECT_EQ(&initial, &PaginationDataModel<QString>::initial());
    EXPECT_EQ(initial.currentPage(), 1);
    EXPECT_EQ(initial.totalPages(), 1);
    EXPECT_EQ(initial.perPage(), 10);
    EXPECT_TRUE(initial.items().isEmpty());
}

TEST(PaginationDataModel, CopyWithChangesOnlyThePage)
{
    // Page 2 of 12. No page size is given, so perPage falls back to the 10 checked below.
    const PaginationDataModel<QString> page(2, 12, {QStringLiteral("INV-11"), QStringLiteral("INV-12")});
    const auto moved = page.copyWith(5);
    EXPECT_EQ(moved.currentPage(), 5);
    EXPECT_EQ(moved.totalPages(), 12);
    EXPECT_EQ(moved.perPage(), 10);
    EXPECT_EQ(moved.items(), page.items());
    EXPECT_EQ(page.currentPage(), 2) << "the original record is unchanged";
}

struct RecentRowsFilter : FilterModel<QString> {
    QString invoiceNo;
};

class RecentRowsController : public LifecycleController, public PaginationControllerMixin<QString> {
};

// Every replacement of the page record redraws its views, even one with the same page number:
// a reload of the current page must show its new rows.
TEST(PaginationControllerMixin, ReplacingThePageRecordNotifiesViews)
{
    RecentRowsController controller;
    EXPECT_EQ(controller.pagination().currentPage(), 1);
    EXPECT_EQ(controller.pagination().totalPages(), 1);

    QList<int> shownPages;
    // Subscribing reports nothing by itself: the three set calls below give exactly 1, 3, 3, with
    // no extra entry for the initial page.
    const auto subscription =
        controller.pagination.subscribe([&](const PaginationDataModel<QString> &p) { shownPages << p.currentPage(); });
    controller.pagination.set(PaginationDataModel<QString>(1, 3, {QStringLiteral("a")}));
    controller.pagination.set(controller.pagination().copyWith(3));
    // Sets a record equal to the current one, which must still notify.
    controller.pagination.set(controller.pagination().copyWith(3));
    EXPECT_EQ(shownPages, (QList<int>{1, 3, 3}));
    EXPECT_EQ(controller.pagination().items(), QList<QString>{QStringLiteral("a")});

    RecentRowsFilter filter;
    filter.invoiceNo = QStringLiteral("INV-1");
    // The filter is passed on as its base type and cast back. static_cast checks nothing at run
    // time, so this holds only because base really refers to a RecentRowsFilter.
    const FilterModel<QString> &base = filter;
    EXPECT_EQ(static_cast<const RecentRowsFilter &>(base).invoiceNo, "INV-1");
}

} // namespace
} // namespace quillomar
