#pragma once

#include "features/order/data/model/order_model.h"
#include "features/order/data/model/product_ui_model.h"
#include "utils/backend_value.h"
#include "utils/money.h"

#include "support/money_literal.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <ostream>
#include <vector>

namespace quillomar::test {

// A modifier as the catalogue offers it: variation id, set (product) id and price with tax.
inline ProductUIModel sampleModifier(const QString &variationId, const QString &setId,
                                     const QString &priceIncTax,
                                     std::optional<std::int64_t> quantity = std::nullopt)
{
    ProductUIModel modifier;
    modifier.productId = setId;
    modifier.productVariationId = setId;
    modifier.variationId = variationId;
    modifier.name = QStringLiteral("Extra ") + variationId;
    modifier.defaultPurchasePrice = QStringLiteral("0.0");
    modifier.dppIncTax = QStringLiteral("0.0");
    modifier.defaultSellPrice = priceIncTax;
    modifier.sellPriceIncTax = priceIncTax;
    modifier.quantity = quantity;
    return modifier;
}

inline ProductUIModelList modifierList(std::vector<ProductUIModel> modifiers)
{
    return std::make_shared<const std::vector<ProductUIModel>>(std::move(modifiers));
}

// A new cart line of one unit priced 10 without tax and 11.5 with tax.
inline OrderModel sampleLine()
{
    OrderModel line;
    line.uuid = QStringLiteral("a1b2c3d4-0000-1000-8000-000000000001");
    line.productId = QStringLiteral("15");
    line.productVariationId = QStringLiteral("22");
    line.variationId = QStringLiteral("31");
    line.productName = QStringLiteral("Cold brew");
    line.quantity = 1;
    line.unitPrice = 10_money;
    line.unitPriceIncTax = 11.5_money;
    line.taxRateId = 4;
    line.subTotal = 11.5_money;
    line.modifiers = modifierList({});
    return line;
}

// The shortest decimal text of a double, for comparing money exactly as text.
inline QString moneyText(double value) { return numberText(value); }

// The English translation table, to prove that every key a rule gives is one the screens can
// show.
inline QJsonObject englishTable()
{
    QFile file(QStringLiteral(":/translations/en_US.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace quillomar::test
