#pragma once

#include "features/pagination/data/pagination_model.h"
#include "runtime/observable.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace quillomar {

// The page navigation bar of a paged list. Keeps no state of its own: it shows the current
// and total page of the record it is given and calls onPageChanged with the page the user
// chose; the owner of the page record decides what to load.
//
// With one page or none it takes no space. Otherwise it is a centred row with 4 pixels around
// it: "first" and "previous" (enabled after page 1), then, from 560 pixels of width, the page
// buttons 1, current - 1, current, current + 1 and the last page with "…" where numbers are
// skipped (page 5 of 12: 1 … 4 5 6 … 12), or below 560 pixels the text "5 / 12"; then "next"
// and "last" (enabled before the last page). The current page is drawn in the primary colour
// and is the checked button. Object names: "page-first", "page-previous", "page-next",
// "page-last" and "page-" followed by the number.
class PaginationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideLayoutMinWidth = 560;

    explicit PaginationBar(QWidget *parent = nullptr);
    ~PaginationBar() override;

    void setOnPageChanged(std::function<void(int page)> onPageChanged);

    // The page record to show (only its current and total pages matter to the bar).
    void setPages(int currentPage, int totalPages);
    template <typename T>
    void setData(const PaginationDataModel<T> &data)
    {
        setPages(data.currentPage(), data.totalPages());
    }
    // Shows the observable's record now and after every change, until the bar goes away or
    // unbind() is called. Either side may go first.
    template <typename T>
    void bind(Observable<PaginationDataModel<T>> &pagination)
    {
        unbind();
        setData(pagination.value());
        binding_ = pagination.subscribe([this](const PaginationDataModel<T> &data) { setData(data); });
    }
    void unbind();

    int currentPage() const { return current_; }
    int totalPages() const { return total_; }
    // The page numbers shown as buttons, and 0 where an ellipsis stands (empty when narrow).
    QList<int> shownEntries() const { return entries_; }
    // The page numbers of the wide layout for a current page (clamped) and a total.
    static QList<int> pageEntries(int current, int total);
    bool isCompact() const { return compact_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void pageChosen(int page);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void choose(int page);
    QToolButton *makeStep(const QString &name, int glyph);

    std::function<void(int)> onPageChanged_;
    ObservableSubscription binding_;
    int current_ = 1;
    int total_ = 1;
    bool compact_ = false;
    QList<int> entries_;

    QHBoxLayout *row_ = nullptr;
    QToolButton *first_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *next_ = nullptr;
    QToolButton *last_ = nullptr;
    QWidget *pages_ = nullptr;
    QHBoxLayout *pagesRow_ = nullptr;
    QLabel *compactLabel_ = nullptr;
    static constexpr int kSlots = 7;
    QPushButton *slotButtons_[kSlots] = {};
    QLabel *slotGaps_[kSlots] = {};
};

} // namespace quillomar
