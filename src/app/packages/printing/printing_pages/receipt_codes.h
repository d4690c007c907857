#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillomar {

// A Code 128 symbol as bar and space widths in modules, starting with a bar (start code,
// data, check symbol, stop code); no quiet zone.
struct Code128Symbol {
    std::vector<int> widths;
    int modules() const;
};

// A square QR matrix, row by row; true is a dark module. No quiet zone.
struct QrMatrix {
    int size = 0;
    std::vector<bool> dark;
    bool at(int row, int column) const { return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
};

namespace ReceiptCodes {
// Code sets A, B and C mixed for the fewest symbols (not GS1). Nothing for an empty content, one
// longer than 1000 bytes in UTF-8, or a character outside ASCII.
std::optional<Code128Symbol> code128(const QString &content);
// A QR code with error correction level L of the UTF-8 content. Nothing for an empty content,
// one longer than 2953 bytes, or one the encoder refuses.
std::optional<QrMatrix> qrCode(const QString &content);
} // namespace ReceiptCodes

} // namespace quillomar
