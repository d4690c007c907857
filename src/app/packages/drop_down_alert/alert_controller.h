#pragma once

#include "packages/drop_down_alert/model/data_alert.h"

#include <QString>

#include <functional>
#include <memory>

namespace quillomar {

// The one door to the alert banner. Any code shows a message with
//     AlertController::show(translatedText, TypeAlert::success);
// The controller is kept in the ServiceRegistry; the banner on screen (DropdownAlert, placed
// by the root window) attaches itself to it. While none is attached, messages are dropped.
class AlertController {
public:
    // The banner's show entry: title, message, kind.
    using ShowEntry = std::function<void(const QString &title, const QString &message, TypeAlert type)>;

    // The registered controller, registered now (permanently) when there is none.
    static std::shared_ptr<AlertController> registered();

    // Shows an already translated text in the attached banner, with an empty title. Never
    // fails and never waits; does nothing while no banner is attached.
    static void show(const QString &message, TypeAlert type);

    // Used by the banner: attach when it comes on screen, detach when it goes away. A detach
    // by a banner that is no longer the attached one leaves the current one in place.
    void attach(const void *banner, ShowEntry entry);
    void detach(const void *banner);
    bool hasBanner() const { return static_cast<bool>(entry_); }

    AlertController();
    AlertController(const AlertController &) = delete;
    AlertController &operator=(const AlertController &) = delete;

private:
    const void *banner_ = nullptr;
    ShowEntry entry_;
};

} // namespace quillomar
