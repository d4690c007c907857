/*
 * Builds a two-button segmented switch and keeps type_ in step with the checked button. A click
 * stores its type and then emits chosen; setType stores and checks without emitting, because only
 * clicked is connected and setChecked does not raise it.
 */
#include "features/home/home_left_view/presentation/discount_type_selector.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace quillomar {

DiscountTypeSelector::DiscountTypeSelector(const QString &name, const QString &fixedLabel,
                                           const QString &percentageLabel, DiscountType type, QWidget *parent)
    : QWidget(parent), type_(type)
{
    setObjectName(name);
    setMinimumHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    fixed_ = new QPushButton(fixedLabel, this);
    fixed_->setObjectName(name + QStringLiteral("_fixed"));
    percentage_ = new QPushButton(percentageLabel, this);
    percentage_->setObjectName(name + QStringLiteral("_percentage"));
    // Exclusive by default: checking one button unchecks the other, and clicking the checked one
    // leaves it checked but emits chosen again with the same type.
    auto *group = new QButtonGroup(this);
    for (QPushButton *button : {fixed_, percentage_}) {
        button->setCheckable(true);
        button->setProperty("variant", QStringLiteral("segmented"));
        button->setMinimumHeight(48);
        group->addButton(button);
        row->addWidget(button, 1);
    }
    connect(fixed_, &QPushButton::clicked, this, [this] {
        type_ = DiscountType::fixed;
        Q_EMIT chosen(type_);
    });
    connect(percentage_, &QPushButton::clicked, this, [this] {
        type_ = DiscountType::percentage;
        Q_EMIT chosen(type_);
    });
    setType(type);
}

void DiscountTypeSelector::setType(DiscountType type)
{
    type_ = type;
    // The group refuses to uncheck its checked button, so going from fixed to percentage takes
    // effect on the second call, which unchecks fixed_.
    fixed_->setChecked(type == DiscountType::fixed);
    percentage_->setChecked(type == DiscountType::percentage);
}

} // namespace quillomar
