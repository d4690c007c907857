#pragma once

namespace quillomar {

class UserModel;

// What the signed-in user may change on a cart line.
class CartLinePermissions {
public:
    bool canEditPrice = false;
    bool canEditDiscount = false;

    // From the one stored user; no user, several users or an unreadable box give neither right.
    static CartLinePermissions current();
    static CartLinePermissions forUser(const UserModel *user);

    bool operator==(const CartLinePermissions &) const = default;
};

} // namespace quillomar
