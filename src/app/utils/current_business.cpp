/*
 * Keeps the id in a function-local static, built on first use, which getter and setter share.
 */
#include "utils/current_business.h"

namespace quillomar {

namespace {
QString &businessIdSlot()
{
    static QString id;
    return id;
}
} // namespace

QString currentBusinessId()
{
    return businessIdSlot();
}

void setCurrentBusinessId(const QString &businessId)
{
    businessIdSlot() = businessId;
}

} // namespace quillomar
