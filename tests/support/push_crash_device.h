#pragma once

// What the push crash test and its child program share: the protected store both open the
// device's boxes with (one fixed key, so that every life of the child and the checking test
// read what an earlier one sealed), and the sales a life of the child makes.
#include "packages/secure_store/protected_store.h"
#include "packages/secure_store/secret_box.h"
#include "support/sample_records.h"

#include <QString>

#include <memory>

namespace quillomar::test {

inline std::shared_ptr<InMemoryProtectedStore> pushCrashProtectedStore()
{
    return std::make_shared<InMemoryProtectedStore>(QByteArray(int(SecretBox::keySize), 'k'));
}

// Sale `index` of life `life`: "CR-<life>-<index>", a final cash sale at branch 1 of 1 + index
// cold brews at 10, paid exactly.
inline std::shared_ptr<SellsRequest> pushCrashSale(int life, int index)
{
    const double quantity = 1 + index;
    return SaleBuilder(QStringLiteral("CR-%1-%2").arg(life).arg(index))
        .at(QStringLiteral("1"))
        .coldBrews(quantity)
        .cash(quantity * 10)
        .total(QString::number(quantity * 10, 'f', 4))
        .build();
}

} // namespace quillomar::test
