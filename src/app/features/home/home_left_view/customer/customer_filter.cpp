/*
 * Tests one contact against the picker's text by prefix, first the name, then the mobile; missing
 * search text is treated as empty.
 */
#include "features/home/home_left_view/customer/customer_filter.h"

#include "features/customer/customer.h"

namespace quillomar {

bool CustomerFilter::apply(const CustomerModel &customer) const
{
    const QString text = searchText_.value_or(QString());
    if (customer.name && customer.name->toLower().startsWith(text.toLower()))
        return true;
    return customer.mobile && customer.mobile->startsWith(text, Qt::CaseSensitive);
}

} // namespace quillomar
