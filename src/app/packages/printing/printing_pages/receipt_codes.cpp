#include "packages/printing/printing_pages/receipt_codes.h"

#include <zint.h>

#include <memory>
#include <numeric>

namespace quillomar {

namespace {

// Bar and space widths of the 107 Code 128 symbols (the stop symbol has seven elements).
constexpr const char *kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

enum Set { setA, setB, setC };
constexpr int kStart[] = {103, 104, 105};
constexpr int kCodeA = 101, kCodeB = 100, kCodeC = 99, kStop = 106;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitRun(const std::string &data, std::size_t from)
{
    int run = 0;
    while (from + std::size_t(run) < data.size() && isDigit(data[from + std::size_t(run)]))
        ++run;
    return run;
}

// The set that can write the character: control characters need A, lower case needs B.
Set setFor(char c, Set current)
{
    if (c < 32)
        return setA;
    if (c >= 96)
        return setB;
    return current == setC ? setB : current;
}

int valueIn(Set set, char c)
{
    if (set == setA)
        return c < 32 ? c + 64 : c - 32;
    return c - 32;
}

} // namespace

int Code128Symbol::modules() const
{
    return std::accumulate(widths.begin(), widths.end(), 0);
}

std::optional<Code128Symbol> ReceiptCodes::code128(const QString &content)
{
    const QByteArray utf8 = content.toUtf8();
    if (utf8.isEmpty() || utf8.size() > 1000)
        return std::nullopt;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) > 127)
            return std::nullopt;
    const std::string data = utf8.toStdString();

    // Set C pays off for four digits or more (or a content of digits only, in pairs).
    std::vector<int> values;
    std::size_t i = 0;
    const int leadingDigits = digitRun(data, 0);
    Set set;
    if (leadingDigits >= 4 || (leadingDigits == int(data.size()) && leadingDigits % 2 == 0))
        set = setC;
    else
        set = data[0] < 32 ? setA : setB;
    values.push_back(kStart[set]);
    while (i < data.size()) {
        if (set == setC) {
            if (i + 1 < data.size() && isDigit(data[i]) && isDigit(data[i + 1])) {
                values.push_back((data[i] - '0') * 10 + (data[i + 1] - '0'));
                i += 2;
                continue;
            }
            set = setFor(data[i], setB);
            values.push_back(set == setA ? kCodeA : kCodeB);
            continue;
        }
        const int run = digitRun(data, i);
        if (run >= 4) {
            if (run % 2 == 1) {
                values.push_back(valueIn(set, data[i]));
                ++i;
            }
            set = setC;
            values.push_back(kCodeC);
            continue;
        }
        const Set needed = setFor(data[i], set);
        if (needed != set) {
            set = needed;
            values.push_back(set == setA ? kCodeA : kCodeB);
        }
        values.push_back(valueIn(set, data[i]));
        ++i;
    }
    int check = values[0];
    for (std::size_t k = 1; k < values.size(); ++k)
        check += int(k) * values[k];
    values.push_back(check % 103);
    values.push_back(kStop);

    Code128Symbol symbol;
    for (int value : values)
        for (const char *w = kPatterns[value]; *w; ++w)
            symbol.widths.push_back(*w - '0');
    return symbol;
}

std::optional<QrMatrix> ReceiptCodes::qrCode(const QString &content)
{
    const QByteArray utf8 = content.toUtf8();
    if (utf8.isEmpty() || utf8.size() > 2953)
        return std::nullopt;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_QRCODE;
    symbol->option_1 = 1; // error correction level L
    symbol->input_mode = UNICODE_MODE;
    const int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                       int(utf8.size()));
    if (status >= ZINT_ERROR || symbol->rows <= 0 || symbol->rows != symbol->width)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = symbol->width;
    matrix.dark.resize(std::size_t(matrix.size) * std::size_t(matrix.size));
    for (int row = 0; row < matrix.size; ++row)
        for (int column = 0; column < matrix.size; ++column)
            matrix.dark[std::size_t(row) * std::size_t(matrix.size) + std::size_t(column)] =
                (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
    return matrix;
}

} // namespace quillomar
