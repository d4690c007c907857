#pragma once

#include "features/failure/failure.h"

#include <memory>
#include <vector>

namespace quillomar {

class CategoryModel;

// Where the screens read the product categories kept in the box "category". Every call reads
// the open box anew, in key order; an error of the local store comes back as a BusinessFailure
// carrying its text, never raised.
class CategoryRepository {
public:
    using Categories = std::vector<std::shared_ptr<const CategoryModel>>;

    virtual ~CategoryRepository() = default;
    virtual Outcome<Categories> getCategories() const = 0;
};

class CategoryRepositoryImpl final : public CategoryRepository {
public:
    Outcome<Categories> getCategories() const override;
};

} // namespace quillomar
