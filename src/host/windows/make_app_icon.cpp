// Writes the Windows program's icon file: the brand mark (resources/images/brand/mark_navy.png,
// a navy rounded square with a white "Q") drawn as shapes at each size, so that every image is
// sharp; 16 to 256 pixels as 32-bit colour images, 512 pixels as PNG.
//   quillomar_make_icon <out.ico>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The mark's geometry, measured on its 192-pixel image.
constexpr double markSize = 192.0;
constexpr double cornerRadius = 41.0;
constexpr double ringCentre = 92.25;
constexpr double ringRadius = 49.75;
constexpr double strokeWidth = 23.5;
constexpr double tailStart = 107.5;
constexpr double tailEnd = 153.5;
const QColor navy(0x1E, 0x25, 0x53);

QImage drawMark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / markSize, size / markSize);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, markSize, markSize), cornerRadius, cornerRadius);
    painter.fillPath(square, navy);
    QPen pen(Qt::white, strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(ringCentre, ringCentre), ringRadius, ringRadius);
    painter.drawLine(QPointF(tailStart, tailStart), QPointF(tailEnd, tailEnd));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        out.append(char((value >> (8 * index)) & 0xFF));
}

// A 32-bit device-independent bitmap as an icon stores it: the header with twice the height
// (colour rows then mask rows), rows bottom-up in blue, green, red, alpha, then the 1-bit mask
// (set where the image is transparent), rows padded to 32 bits.
QByteArray iconBitmap(const QImage &image)
{
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    appendLittleEndian(out, 40, 4);
    appendLittleEndian(out, quint32(size), 4);
    appendLittleEndian(out, quint32(size * 2), 4);
    appendLittleEndian(out, 1, 2);
    appendLittleEndian(out, 32, 2);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, quint32(size * size * 4 + maskStride * size), 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, 0, 4);
    appendLittleEndian(out, 0, 4);
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            out.append(char(qBlue(row[x])));
            out.append(char(qGreen(row[x])));
            out.append(char(qRed(row[x])));
            out.append(char(qAlpha(row[x])));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

QByteArray png(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.ico>\n", argv[0]);
        return 2;
    }
    const int bitmapSizes[] = {16, 24, 32, 48, 64, 96, 128, 256};
    const int pngSize = 512;

    QList<QByteArray> images;
    for (const int size : bitmapSizes)
        images.append(iconBitmap(drawMark(size)));
    images.append(png(drawMark(pngSize)));

    QByteArray file;
    appendLittleEndian(file, 0, 2);
    appendLittleEndian(file, 1, 2); // an icon
    appendLittleEndian(file, quint32(images.size()), 2);
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype index = 0; index < images.size(); ++index) {
        const int size = index < qsizetype(std::size(bitmapSizes)) ? bitmapSizes[index] : pngSize;
        // One byte each: 0 stands for 256 and above (a PNG image carries its own size).
        appendLittleEndian(file, size >= 256 ? 0 : quint32(size), 1);
        appendLittleEndian(file, size >= 256 ? 0 : quint32(size), 1);
        appendLittleEndian(file, 0, 1);
        appendLittleEndian(file, 0, 1);
        appendLittleEndian(file, 1, 2);
        appendLittleEndian(file, 32, 2);
        appendLittleEndian(file, quint32(images[index].size()), 4);
        appendLittleEndian(file, offset, 4);
        offset += quint32(images[index].size());
    }
    for (const QByteArray &image : images)
        file.append(image);

    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
