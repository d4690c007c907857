#pragma once

namespace quillomar {

// How one start-up download step ended: exactly one flag is set by every result the download
// dialog gives; a dialog closed without a result counts as retry.
struct SyncDialogResult {
    bool retry = false;
    bool continueOffline = false;
    bool completed = false;
    bool reauthenticate = false;
    // The sales screen was already told the download's data is in the boxes (the sync-complete
    // event went out when the download was saved): completing posts it no more.
    bool syncAnnounced = false;

    static SyncDialogResult ofRetry() { return {true, false, false, false}; }
    static SyncDialogResult ofContinueOffline() { return {false, true, false, false}; }
    static SyncDialogResult ofCompleted() { return {false, false, true, false}; }
    static SyncDialogResult ofReauthenticate() { return {false, false, false, true}; }
    bool operator==(const SyncDialogResult &) const = default;
};

} // namespace quillomar
