#pragma once

#include <QString>

namespace quillomar {

// The id of the signed-in business as decimal text (empty when no account is signed in). Set
// when the business details are downloaded or read at start, cleared at an account change;
// stamped on records created offline. Process-wide, used on the application's thread.
QString currentBusinessId();
void setCurrentBusinessId(const QString &businessId);

} // namespace quillomar
