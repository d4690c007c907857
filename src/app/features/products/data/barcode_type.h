#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

namespace quillomar {

// One barcode symbology offered when a product is created: what the list shows and the code
// stored in the product's barcodeType. A plain value, not stored on its own.
struct BarcodeType {
    QString label;
    QString code;

    // The six symbologies in the order they are offered.
    static const std::vector<BarcodeType> &all();
    // The one chosen at the start: Code 128.
    static const BarcodeType &initial();

    bool operator==(const BarcodeType &other) const
    {
        return label == other.label && code == other.code;
    }
    std::size_t hash() const;
};

} // namespace quillomar

template <>
struct std::hash<quillomar::BarcodeType> {
    std::size_t operator()(const quillomar::BarcodeType &type) const noexcept { return type.hash(); }
};
