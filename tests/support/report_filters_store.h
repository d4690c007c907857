#pragma once

// The report filters kept in memory instead of the preference file, counting the writes.

#include "features/reports/domain/report_filters.h"

#include <QCoroTask>

namespace quillomar::test {

class MemoryFiltersStore final : public ReportFiltersStore {
public:
    ReportFilters read() const override { return stored; }
    QCoro::Task<> write(ReportFilters filters) override
    {
        ++writes;
        stored = filters;
        co_return;
    }
    ReportFilters stored;
    int writes = 0;
};

} // namespace quillomar::test
