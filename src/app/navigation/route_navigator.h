#pragma once

#include <QString>

namespace quillomar {

// The part of the root navigator that services need: replace the whole stack of screens with
// one named route.
class RouteNavigator {
public:
    virtual ~RouteNavigator() = default;

    virtual void replaceAll(const QString &route) = 0;
};

} // namespace quillomar
