#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillomar {

// One app of the maker, as the apps page lists it.
struct VantorelleAppItem {
    QString name;
    std::optional<QString> secondLink;
    std::optional<QString> thirdLink;
    std::optional<QString> iconUrl;
    std::optional<QString> description;
    std::optional<QString> storeLink;

    // The link opening the app goes to: the store link, else the second, else the third, else
    // the empty text.
    QString openLink() const;
    bool operator==(const VantorelleAppItem &) const = default;
};

// Opens an app's link with the system's handler for its address (the store or the browser)
// when it parses as an address the system can open; otherwise nothing happens. True when it
// was handed to the system. open is the system's handler (QDesktopServices by default).
bool openVantorelleApp(const VantorelleAppItem &app, const std::function<bool(const QUrl &)> &open = {});

} // namespace quillomar
