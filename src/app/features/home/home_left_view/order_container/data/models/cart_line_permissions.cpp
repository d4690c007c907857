/*
 * Works out which cart line edits the signed-in user may make, from two named permissions. No user
 * gives the default permissions.
 */
#include "features/home/home_left_view/order_container/data/models/cart_line_permissions.h"

#include "features/core/core.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"

#include <QStringLiteral>

#include <exception>
#include <memory>

namespace quillomar {

CartLinePermissions CartLinePermissions::forUser(const UserModel *user)
{
    if (!user)
        return {};
    // The values fill the fields by position, price before discount.
    return {user->can(QStringLiteral("edit_product_price_from_pos_screen")),
            user->can(QStringLiteral("edit_product_discount_from_pos_screen"))};
}

CartLinePermissions CartLinePermissions::current()
{
    // A failed read of the user box counts as no user, so drawing a line does not fail on it.
    try {
        const auto user = box_reads::soleRecord<UserModel>(PosBoxManager::userBox());
        return user ? forUser(user.get()) : CartLinePermissions{};
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace quillomar
