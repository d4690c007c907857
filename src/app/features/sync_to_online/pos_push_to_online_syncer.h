#pragma once

#include "runtime/observable.h"

namespace quillomar {

// The push job as the event-bus manager uses it: the reachability flag it reads before
// uploading, and the session-change mark that keeps uploads and account changes apart.
class PosPushToOnlineSyncer {
public:
    virtual ~PosPushToOnlineSyncer() = default;

    // Whether the network is reachable. The event-bus manager is its only writer (from every
    // connection-status event).
    virtual Observable<bool> &isOnline() = 0;

    // False, changing nothing, while a push runs or another session change is under way;
    // otherwise marks a session change (uploads are skipped until it ends) and answers true.
    virtual bool beginSessionChange() = 0;
    // Clears the session-change mark; harmless when none is set.
    virtual void endSessionChange() = 0;
};

} // namespace quillomar
