#pragma once

// The form fields feature as other features use it.
#include "features/form_fields/base_form.h"
#include "features/form_fields/check_form.h"
#include "features/form_fields/date_form.h"
#include "features/form_fields/dropdown_form.h"
#include "features/form_fields/form_operations.h"
#include "features/form_fields/multiple_items_form.h"
#include "features/form_fields/numeric_form.h"
#include "features/form_fields/responsive_form_fields.h"
#include "features/form_fields/text_form.h"
#include "features/form_fields/text_input_style.h"
