#pragma once

// The reports area as other features use it: its pages, opened by their routes.
#include "features/reports/presentation/report_detail_screen.h"
#include "features/reports/presentation/report_page.h"
#include "features/reports/presentation/reports_screen.h"
