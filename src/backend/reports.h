#pragma once

// "pos/reports" (the catalogue of reports) and "pos/reports/<key>" (one report) for the
// signed-in user, computed from what the business holds: its lists, its uploads and its
// registers.

#include "backend_context.h"
#include "report_builder.h"

namespace quillomar::backend {

class Registers;
class Uploads;

class Reports {
public:
    Reports(BackendContext &context, Uploads &uploads, Registers &registers);

    Response answer(const Request &request);

private:
    ReportBuilder::Sources sources() const;

    BackendContext &context_;
    Uploads &uploads_;
    Registers &registers_;
    ReportBuilder builder_;
};

} // namespace quillomar::backend
