#pragma once

// The catalogue records read and write their fields through the records' one field list.
#include "features/products/data/catalogue_parse_error.h"
#include "packages/pos_caching/record_fields.h"

namespace quillomar::catalogue {
using namespace quillomar::fields;
} // namespace quillomar::catalogue
