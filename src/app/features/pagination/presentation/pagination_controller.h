#pragma once

#include "features/pagination/data/pagination_model.h"
#include "runtime/observable.h"

namespace quillomar {

// Mixed into a LifecycleController that shows a paged list: the current page record as an
// observable, starting at the initial value. The controller changes pages by replacing the
// value (for example with pagination.set(pagination().copyWith(page))); views that watch it
// redraw, and the controller loads the rows of the new page itself.
template <typename T>
class PaginationControllerMixin {
public:
    Observable<PaginationDataModel<T>> pagination{PaginationDataModel<T>::initial()};

protected:
    PaginationControllerMixin() = default;
    ~PaginationControllerMixin() = default;
};

} // namespace quillomar
