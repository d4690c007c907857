#pragma once

#include <QStringList>

class QImage;

namespace quillomar {

// The raw texts of the barcodes and QR codes in a picture, in the order they were found; none
// for an empty picture. Reads only its argument, so it may run on any thread.
QStringList readBarcodes(const QImage &picture);

} // namespace quillomar
