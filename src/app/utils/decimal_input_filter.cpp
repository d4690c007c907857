/*
 * Makes the edit the validator's parent, because setValidator does not take ownership; the edit
 * then deletes it.
 */
#include "utils/decimal_input_filter.h"

#include <QLineEdit>

namespace quillomar {

NormalizedDecimalValidator *installDecimalInputFilter(QLineEdit *edit, const NormalizedDecimalFormatter &formatter)
{
    auto *validator = new NormalizedDecimalValidator(formatter, edit);
    edit->setValidator(validator);
    return validator;
}

} // namespace quillomar
