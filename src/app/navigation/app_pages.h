#pragma once

#include "navigation/navigator.h"

#include <QString>

#include <vector>

namespace quillomar {

// The application's named routes.
class AppPages {
public:
    static inline const QString splash = QStringLiteral("/splash");
    static inline const QString entry = QStringLiteral("/entry");
    static inline const QString login = QStringLiteral("/login");
    static inline const QString signUp = QStringLiteral("/sign-up");
    static inline const QString home = QStringLiteral("/home");

    // The route table, in this order: "/splash", "/entry", "/login", "/sign-up", "/home", then
    // the reports: "/reports" (with the binding of the visit's controller) and one
    // "/reports/<wire>" page per report.
    // Built on first use and kept for the run. Every other route is a plain page; only "/sign-up"
    // brings a binding of its own, the other screens find their controllers in the registry.
    static const std::vector<AppRoute> &routes();
};

} // namespace quillomar
