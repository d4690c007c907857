#pragma once

#include "features/sell/sell.h"

#include <QWidget>

class QPushButton;

namespace quillomar {

// The fixed-or-percentage switch of a discount field: a row of two checkable segmented buttons,
// the row named name and its buttons name + "_fixed" and name + "_percentage". A click on a
// button checks it and reports its type through chosen.
class DiscountTypeSelector final : public QWidget {
    Q_OBJECT
public:
    DiscountTypeSelector(const QString &name, const QString &fixedLabel, const QString &percentageLabel,
                         DiscountType type, QWidget *parent = nullptr);

    DiscountType type() const { return type_; }
    // Checks the button of type without reporting it.
    void setType(DiscountType type);

Q_SIGNALS:
    void chosen(DiscountType type);

private:
    QPushButton *fixed_;
    QPushButton *percentage_;
    DiscountType type_;
};

} // namespace quillomar
