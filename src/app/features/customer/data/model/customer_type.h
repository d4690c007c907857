#pragma once

#include <QString>

#include <array>

namespace quillomar {

// A contact kind offered by the add-customer dialog: a translation key to show and the value
// kept in CustomerModel::type.
struct CustomerType {
    const char *label;
    const char *value;

    static constexpr std::array<CustomerType, 3> all()
    {
        return {{{"customer", "customer"}, {"supplier", "supplier"}, {"both", "both"}}};
    }
};

} // namespace quillomar
