#pragma once

// The service's public addresses shown to users. Each is a build setting (a CMake cache
// variable) that a run may replace through the environment, as the back-end origin is: the
// local back-end's start script points the terms link at the page that back-end serves.

#include <QString>
#include <QUrl>

namespace quillomar {

// The terms and privacy page the sign-up screen links to: "QUILLOMAR_TERMS_URL" from the
// environment when set and not blank, else the build's.
QUrl termsAddress();

// The support e-mail address the translations name: "QUILLOMAR_SUPPORT_EMAIL" from the
// environment when set and not blank, else the build's.
QString supportEmail();

} // namespace quillomar
