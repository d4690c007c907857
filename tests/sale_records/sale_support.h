/*
 * Supplies test input in two forms: a byte string put together value by value, and one fully
 * populated sale. Each builder call appends to a single buffer and returns the same object, so
 * calls chain and their order is the order of the bytes. The tagged writers put down their tag
 * first and then use the untagged ones for the payload. Nothing compares a list's count with what
 * follows it, so the caller keeps the two in step.
 */
#pragma once

#include "features/sell/data/model/sells_request.h"
#include "support/money_literal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace quillomar::test {

// Builds stored bytes by hand, independently of the production writer: tags 0 absent,
// 1 integer and 2 real (both as little-endian doubles), 3 flag (one byte), 4 text (4-byte
// length, UTF-8), 10 list (4-byte count), 32 + type id for a nested record.
class Bytes {
public:
    Bytes &byte(std::uint8_t value) { bytes_.append(char(value)); return *this; }
    // Sends the lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00.
    Bytes &count(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            byte(std::uint8_t(value >> (8 * i)));
        return *this;
    }
    Bytes &dbl(double value)
    {
        std::uint64_t bits;
        // Copying the bit pattern keeps the double exact, where a cast would convert its value.
        // 1.0 comes out as six zero bytes, then F0 and 3F.
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i)
            byte(std::uint8_t(bits >> (8 * i)));
        return *this;
    }
    Bytes &field(std::uint8_t number) { return byte(number); }
    Bytes &absent() { return byte(0); }
    Bytes &integer(double value) { return byte(1).dbl(value); }
    Bytes &real(double value) { return byte(2).dbl(value); }
    Bytes &flag(bool value) { return byte(3).byte(value ? 1 : 0); }
    Bytes &text(const std::string &utf8)
    {
        // The length counts UTF-8 bytes, not characters: "é" adds two.
        byte(4).count(std::uint32_t(utf8.size()));
        bytes_.append(utf8.data(), qsizetype(utf8.size()));
        return *this;
    }
    Bytes &list(std::uint32_t n) { return byte(10).count(n); }
    // The sum is cut to one byte, so type ids above 223 would wrap round.
    Bytes &record(int typeId) { return byte(std::uint8_t(32 + typeId)); }

    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// A final sale of one line and one cash payment, built as the sale manager builds one.
inline std::shared_ptr<SellsRequest> sampleSale()
{
    auto line = std::make_shared<ProductSellLine>();
    line->productId = QStringLiteral("15");
    line->variationId = 31;
    line->quantity = 2;
    line->unitPrice = 10.5_money;
    line->unitPriceIncTax = 12.075_money;
    line->taxRateId = 3;
    line->discountAmount = 1.5_money;
    line->discountType = QStringLiteral("fixed");
    line->note = QStringLiteral("no sugar");
    auto cash = std::make_shared<PaymentSellLine>(30_money, QStringLiteral("cash"));
    cash->paidOn = QStringLiteral("2026-03-01 09:15:02.123");

    SellsRequest::Required required;
    // Follows from the other figures: 30 tendered less the total of 20.85.
    required.changeReturn = 9.15_money;
    required.contactId = QStringLiteral("7");
    required.discountAmount = 0.0_money;
    required.discountType = QStringLiteral("fixed");
    required.finalTotal = decimalMoney(QStringLiteral("20.85"));
    required.invoiceNo = QStringLiteral("POS-1001");
    required.locationId = QStringLiteral("2");
    required.payments = {cash};
    required.products = {line};
    required.salesNote = QStringLiteral("Bon appétit");
    required.shippingCharges = 0.0_money;
    required.status = QStringLiteral("final");
    required.transactionDate = QStringLiteral("2026-03-01 09:15:02.123");
    return std::make_shared<SellsRequest>(std::move(required));
}

} // namespace quillomar::test
