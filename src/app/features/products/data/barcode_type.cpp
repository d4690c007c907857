/*
 * Supplies the fixed list of barcode symbologies, its default entry and a hash that uses the same
 * two members as equality.
 */
#include "features/products/data/barcode_type.h"

#include <QHash>

namespace quillomar {

const std::vector<BarcodeType> &BarcodeType::all()
{
    static const std::vector<BarcodeType> types = {
        {QStringLiteral("Code 128 (C128)"), QStringLiteral("C128")},
        {QStringLiteral("Code 39 (C39)"), QStringLiteral("C39")},
        {QStringLiteral("EAN-13"), QStringLiteral("EAN13")},
        {QStringLiteral("EAN-8"), QStringLiteral("EAN8")},
        {QStringLiteral("UPC-A"), QStringLiteral("UPCA")},
        {QStringLiteral("UPC-E"), QStringLiteral("UPCE")},
    };
    return types;
}

const BarcodeType &BarcodeType::initial()
{
    // The default is whatever stands first in all(), so reordering that list also changes the
    // initial choice.
    return all().front();
}

std::size_t BarcodeType::hash() const
{
    return std::size_t(qHash(label)) ^ (std::size_t(qHash(code)) * 31u);
}

} // namespace quillomar
