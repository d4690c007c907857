#pragma once

#include "features/reports/domain/report_failure.h"

#include <memory>
#include <optional>

namespace quillomar {

enum class ReportLoadStatus { loading, ready, failed };

// The load state of the catalogue or of one report: its status, the data kept for display (old
// data stays while reloading and after a failed reload) and the failure of a failed state.
// Data is shared, never copied; two states are equal when they hold the very same data.
template <typename T>
struct ReportLoad {
    ReportLoadStatus status = ReportLoadStatus::loading;
    std::shared_ptr<const T> data;
    std::optional<ReportFailure> failure;

    static ReportLoad loading(std::shared_ptr<const T> data = nullptr)
    {
        return {ReportLoadStatus::loading, std::move(data), std::nullopt};
    }
    static ReportLoad ready(std::shared_ptr<const T> data) { return {ReportLoadStatus::ready, std::move(data), std::nullopt}; }
    static ReportLoad failed(std::shared_ptr<const T> data, ReportFailure failure)
    {
        return {ReportLoadStatus::failed, std::move(data), std::move(failure)};
    }

    bool operator==(const ReportLoad &other) const
    {
        return status == other.status && data == other.data && failure == other.failure;
    }
};

} // namespace quillomar
