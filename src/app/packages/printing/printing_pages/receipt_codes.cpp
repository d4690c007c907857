/*
 * Turns text into the raw geometry of a bar code or a QR code, leaving size and drawing to the
 * caller. Code 128 is encoded here: a shortest-path search picks the symbol values, then the check
 * symbol and stop code are added and the values are looked up as bar and space widths. The QR
 * matrix comes from zint and is copied out of its packed rows. Both functions check the length in
 * UTF-8 first and return nothing for content they cannot encode.
 */
#include "packages/printing/printing_pages/receipt_codes.h"

#include <zint.h>

#include <array>
#include <limits>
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

// The order matters: a set's number indexes kStart, kSwitch and the three cells kept for each
// position.
enum Set { setA, setB, setC };
constexpr int kStart[] = {103, 104, 105};
// Indexed by the set being changed to: 99 enters C from either A or B, for example.
constexpr int kSwitch[] = {101, 100, 99};
constexpr int kShift = 98, kStop = 106;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Set A writes control characters and upper case, set B upper and lower case.
bool writes(Set set, char c)
{
    // Expects ASCII and set A or B only. Code points 32 to 95 are in both sets; a negative char
    // would wrongly count as set A, which is why code128() rejects such bytes first.
    return set == setA ? c < 96 : c >= 32;
}

// The symbol value of a character its set can write: "A" is 33 in both sets, a line feed is 74 in
// A, and "a" is 65 in B.
int valueIn(Set set, char c)
{
    if (set == setA)
        return c < 32 ? c + 64 : c - 32;
    return c - 32;
}

// The fewest symbols that write the content: each position and set is reached by the cheapest
// of writing a character (or a digit pair in C), a one-character shift between A and B, or a
// change of set. A shorter symbol has wider modules on the same paper, which a printer's
// coarse dots need.
std::vector<int> shortestValues(const std::string &data)
{
    // Halved so that adding a step's cost to it cannot overflow.
    constexpr int kNone = std::numeric_limits<int>::max() / 2;
    enum Step { start, change, write, pair, shifted };
    struct Cell {
        int cost = kNone;
        Step step = start;
        Set from = setA;
    };
    const std::size_t n = data.size();
    // best[i][set] is the cheapest way to have written the first i characters with that set
    // active, start code included.
    std::vector<std::array<Cell, 3>> best(n + 1);
    const auto relax = [&best](std::size_t at, Set set, int cost, Step step, Set from) {
        Cell &cell = best[at][set];
        // Strictly cheaper only, so the first way found wins a tie and the same content gives the
        // same symbol each time.
        if (cost < cell.cost)
            cell = {cost, step, from};
    };
    for (Set set : {setA, setB, setC})
        relax(0, set, 1, start, set);
    for (std::size_t i = 0; i <= n; ++i) {
        // A change of set costs one symbol and writes nothing; two passes settle it.
        for (int pass = 0; pass < 2; ++pass)
            for (Set to : {setA, setB, setC})
                for (Set from : {setA, setB, setC})
                    if (from != to && best[i][from].cost < kNone)
                        relax(i, to, best[i][from].cost + 1, change, from);
        if (i == n)
            break;
        const char c = data[i];
        for (Set set : {setA, setB}) {
            const int cost = best[i][set].cost;
            if (cost >= kNone)
                continue;
            const Set other = set == setA ? setB : setA;
            if (writes(set, c))
                relax(i + 1, set, cost + 1, write, set);
            else if (writes(other, c))
                relax(i + 1, set, cost + 2, shifted, set);
        }
        if (best[i][setC].cost < kNone && i + 1 < n && isDigit(c) && isDigit(data[i + 1]))
            relax(i + 2, setC, best[i][setC].cost + 1, pair, setC);
    }
    Set set = setA;
    for (Set candidate : {setB, setC})
        if (best[n][candidate].cost < best[n][set].cost)
            set = candidate;
    std::vector<int> reversed;
    // Walks back from the end along the recorded steps, so values are collected last to first. A
    // change of set leaves the position alone but lowers the cost, so the walk cannot circle.
    for (std::size_t at = n;;) {
        const Cell &cell = best[at][set];
        switch (cell.step) {
        case start:
            reversed.push_back(kStart[set]);
            return {reversed.rbegin(), reversed.rend()};
        case change:
            reversed.push_back(kSwitch[set]);
            set = cell.from;
            break;
        case write:
            reversed.push_back(valueIn(set, data[at - 1]));
            --at;
            break;
        case pair:
            reversed.push_back((data[at - 2] - '0') * 10 + (data[at - 1] - '0'));
            at -= 2;
            break;
        case shifted:
            // The value belongs to the other set, and it goes in before the shift because the list
            // is reversed on return.
            reversed.push_back(valueIn(set == setA ? setB : setA, data[at - 1]));
            reversed.push_back(kShift);
            --at;
            break;
        }
    }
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

    // Start code plus each value times its position, modulo 103. "1234" gives 105, 12, 34: 105 +
    // 12 + 68 = 185, so the check symbol is 82. A byte takes at most two values, so the length
    // limit keeps the sum well inside an int.
    std::vector<int> values = shortestValues(utf8.toStdString());
    int check = values[0];
    for (std::size_t k = 1; k < values.size(); ++k)
        check += int(k) * values[k];
    values.push_back(check % 103);
    values.push_back(kStop);

    Code128Symbol symbol;
    // "1234" ends as four symbols of 11 modules and a stop of 13, 57 modules in all.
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
    // The deleter frees the symbol on every return below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_QRCODE;
    symbol->option_1 = 1; // error correction level L
    symbol->input_mode = UNICODE_MODE;
    const int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                       int(utf8.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still used.
    if (status >= ZINT_ERROR || symbol->rows <= 0 || symbol->rows != symbol->width)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = symbol->width;
    matrix.dark.resize(std::size_t(matrix.size) * std::size_t(matrix.size));
    // zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
    for (int row = 0; row < matrix.size; ++row)
        for (int column = 0; column < matrix.size; ++column)
            matrix.dark[std::size_t(row) * std::size_t(matrix.size) + std::size_t(column)] =
                (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
    return matrix;
}

} // namespace quillomar
