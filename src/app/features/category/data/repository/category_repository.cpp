/*
 * Passes the category box's getter to the shared box reader, which returns the records as an
 * Outcome.
 */
#include "features/category/data/repository/category_repository.h"

#include "features/category/data/category_model.h"
#include "features/core/core.h"

namespace quillomar {

Outcome<CategoryRepository::Categories> CategoryRepositoryImpl::getCategories() const
{
    return box_reads::readAll<CategoryModel>(&PosBoxGetter::categoryBox);
}

} // namespace quillomar
