/*
 * Puts together what a receipt says about its surroundings: business name, branch and cashier. The
 * stored records are read first, then the branch is picked by falling through three candidates,
 * each tried only when the one before gave nothing. Missing data leads to a default or an empty
 * value, so a receipt can still be made on a till with little stored.
 */
#include "packages/printing/application/receipt_context_resolver.h"

#include "features/business_locations/business_locations.h"
#include "features/core/core.h"
#include "features/sell/sell.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "runtime/service_registry.h"

#include <exception>
#include <vector>

namespace quillomar {

namespace {

// Not being initialized and failing to read both give an empty list, which leaves the receipt
// without a branch.
std::vector<std::shared_ptr<const BusinessLocation>> storedLocations()
{
    try {
        if (!PosBoxManager::isInitialized())
            return {};
        return PosBoxManager::businessLocationBox().values<BusinessLocation>();
    } catch (const std::exception &) {
        return {};
    }
}

// Blank parts are dropped before joining, so no double spaces appear: no surname, "Ann" and "Lee"
// give "Ann Lee". The username is used only when all three parts are blank.
QString cashierOf(const std::shared_ptr<const UserModel> &user)
{
    if (!user)
        return {};
    QStringList parts;
    for (const auto *part : {&user->surname, &user->firstName, &user->lastName}) {
        const QString text = cleanReceiptText(*part);
        if (!text.isEmpty())
            parts << text;
    }
    if (!parts.isEmpty())
        return parts.join(QLatin1Char(' '));
    return user->username.value_or(QString());
}

// The branch chosen in the header bar, as the composition root publishes it for checkout; empty
// while nothing is registered (no sales screen yet).
QString headerBarBranch()
{
    try {
        const auto selection = ServiceRegistry::instance().tryFind<CheckoutContext::Selection>();
        if (!selection || !selection->currentBusinessLocationId)
            return {};
        return selection->currentBusinessLocationId().value_or(QString());
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

ReceiptContext ReceiptContextResolver::resolve(const std::optional<QString> &locationId) const
{
    const auto details = box_reads::storedSoleRecord<BusinessDetailsModel>(&PosBoxManager::businessDetailsBox);
    const auto user = box_reads::storedSoleRecord<UserModel>(&PosBoxManager::userBox);
    const auto locations = storedLocations();
    // A getter passed to the constructor replaces the registered selection entirely: when it
    // returns an empty id, the registry is not asked.
    const QString headerId = headerBranch_ ? headerBranch_() : headerBarBranch();

    // Locations without an id can't match; of two with the same id the first stored one wins.
    auto withId = [&locations](const QString &id) -> std::shared_ptr<const BusinessLocation> {
        for (const auto &location : locations)
            if (location->id && *location->id == id)
                return location;
        return nullptr;
    };
    std::shared_ptr<const BusinessLocation> location;
    // An id that matches no stored location is treated as if none was given, so the header's
    // branch is tried next.
    if (locationId && !locationId->isEmpty())
        location = withId(*locationId);
    if (!location && !headerId.isEmpty())
        location = withId(headerId);
    // With two or more locations and no match the branch stays null, as picking one could print
    // the wrong address.
    if (!location && locations.size() == 1)
        location = locations.front();

    QString businessName = details ? details->name.trimmed() : QString();
    if (businessName.isEmpty())
        businessName = QStringLiteral("Quillomar");
    return ReceiptContext(businessName, location, cashierOf(user));
}

} // namespace quillomar
