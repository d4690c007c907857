#pragma once

namespace quillomar {

class Box;

// The return journal "return_sync_attempts": model id of a return whose upload outcome is
// still open -> "attempted" or "legacy-uncertain"; the marker key once initialised. The box
// database must be open.
class ReturnSyncJournal {
public:
    static constexpr const char *kMarker = "__initialized_v1__";
    static constexpr const char *kAttempted = "attempted";
    static constexpr const char *kLegacyUncertain = "legacy-uncertain";

    // The journal's box, opened when it is not open yet.
    Box &open() const;
    // First run: marks every unsynced return already waiting "legacy-uncertain", then writes
    // the marker. Does nothing once the marker is there.
    void initialize() const;
};

} // namespace quillomar
