#pragma once

#include "packages/pos_caching/record_parse_error.h"

namespace quillomar {

// The catalogue records' readers raise the error every record reader raises.
using CatalogueParseError = RecordParseError;

} // namespace quillomar
