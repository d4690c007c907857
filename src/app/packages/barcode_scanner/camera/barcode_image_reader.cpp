#include "packages/barcode_scanner/camera/barcode_image_reader.h"

#include <QImage>

#include <zbar.h>

#include <cstring>
#include <memory>
#include <vector>

namespace quillomar {

QStringList readBarcodes(const QImage &picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return {};
    // zbar reads one byte of grey per pixel, rows packed without padding.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(pixels.data() + std::size_t(row) * std::size_t(width), grey.constScanLine(row), std::size_t(width));

    // zbar's C functions, which its header puts in its own namespace for C++.
    using namespace zbar;
    // Every symbology the reader knows is on by default.
    std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t *)> scanner(zbar_image_scanner_create(),
                                                                                    &zbar_image_scanner_destroy);
    std::unique_ptr<zbar_image_t, void (*)(zbar_image_t *)> image(zbar_image_create(), &zbar_image_destroy);
    if (!scanner || !image)
        return {};
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), unsigned(width), unsigned(height));
    // The pixels stay ours: no clean-up handler.
    zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
    QStringList codes;
    if (zbar_scan_image(scanner.get(), image.get()) <= 0)
        return codes;
    for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image.get()); symbol; symbol = zbar_symbol_next(symbol))
        codes.append(QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol))));
    return codes;
}

} // namespace quillomar
