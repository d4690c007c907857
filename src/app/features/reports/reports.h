#pragma once

// The reports area as other features use it: the gate of the header menu, and the controller
// with the states, filters and formatter the report screens show.
#include "features/reports/controller/reports_controller.h"
#include "features/reports/domain/report_key.h"
