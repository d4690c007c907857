/*
 * Renders receipts to PDF and reads them back, so that the tests judge what a printer or a scanner
 * would get. documentSale builds a sale and maps it to a model, ReceiptPageCreator lays that out
 * for a paper, and the bytes are either searched directly or written to a temporary folder for the
 * poppler and zbar command line tools. Tests that need a tool skip when it is not installed.
 * Further tests check the limits of the codes, the detection of right-to-left text, the font
 * loading and the space a logo takes.
 */
#include "features/business_locations/data/model/business_location.h"
#include "features/sell/data/model/sell_lines.h"
#include "features/sell/data/model/sells_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/printing_pages/receipt_codes.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "receipts/receipts_fixture.h"
#include "support/money_literal.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace quillomar::test {
namespace {

// PDF points per millimetre, at 72 points to the inch: 58 mm is about 164.41 pt and 80 mm about
// 226.77 pt.
constexpr double kMm = 72.0 / 25.4;

// A sale of `lines` lines, half of them with Arabic names, a line discount, an invoice discount
// and a return-style total; the branch layout shows both codes, SKUs and a footer.
ReceiptModel documentSale(int lines, const QString &number = QStringLiteral("INV-0042"))
{
    SellsRequest sale;
    sale.invoiceNo = number;
    sale.transactionDate = QStringLiteral("2024-03-07T09:05:00Z");
    sale.discountAmount = 5_money;
    sale.discountType = QStringLiteral("fixed");
    // The QR code carries this address. Tests that clear it in the model get the receipt number in
    // the QR code instead.
    sale.invoiceUrl = QStringLiteral("https://shop.example.com/invoice/abc123");
    ReceiptVariations variations;
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_shared<ProductSellLine>();
        line->productId = QString::number(100 + i);
        line->variationId = 1000 + i;
        // Quantities run 1, 2, 3, 1 and so on, and prices start at 10. For three lines that is 1 ×
        // 10 = 10.00, then 2 × 11 = 22.00 less 10 percent = 19.80, then 3 × 12 = 36.00. The
        // subtotal is 65.80, the total after the fixed discount of 5 is 60.80, and 1000 paid
        // leaves 939.20 change. The text test expects these amounts, so changing a number here
        // changes them there.
        line->quantity = 1 + i % 3;
        line->unitPrice = Money::fromWhole(10 + i);
        // The same price with and without tax, so tax does not enter the sums.
        line->unitPriceIncTax = Money::fromWhole(10 + i);
        if (i == 1) {
            line->discountAmount = 10_money;
            line->discountType = QStringLiteral("percentage");
        }
        sale.products.push_back(line);
        auto variation = std::make_shared<VariationModel>();
        // The id matches the line's variationId; the name and the SKU reach the receipt through
        // this match.
        variation->variationId = 1000 + i;
        // Even lines get the Arabic name and odd ones the English name, so a receipt of two or
        // more lines mixes both directions.
        variation->productName = i % 2 ? QStringLiteral("Cold brew %1").arg(i)
                                       : QStringLiteral("\u0642\u0647\u0648\u0629 %1").arg(i);
        variation->subSku = QStringLiteral("CB-%1").arg(i);
        variations.push_back(variation);
    }
    sale.payments.push_back(std::make_shared<PaymentSellLine>(1000_money, QStringLiteral("cash")));
    auto location = std::make_shared<BusinessLocation>();
    location->id = QStringLiteral("1");
    location->name = QStringLiteral("North branch");
    // The layout is given as JSON text, the form the location holds. It names no design; tests
    // that need one set it on the model.
    location->invoiceLayout = QStringLiteral(
        R"({"show_business_name":1,"show_location_name":1,"show_barcode":1,"show_qr_code":1,"show_sku":1,
            "footer_text":"Thank you"})");
    const ReceiptContext context(QStringLiteral("Quillomar Cafe"), location, QStringLiteral("Mr Ali"));
    return ReceiptMapper::fromSale(sale, context, {}, variations);
}

// Runs a tool of poppler-utils or zbar-tools; nothing when it is not installed.
std::optional<QString> runTool(const QString &program, const QStringList &arguments)
{
    // An empty result covers a missing program as well as one that does not end within 60 seconds.
    // The exit code is not looked at, so a tool that fails gives whatever it wrote to standard
    // output.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and not the test. It can therefore be used only in functions that return
// void.
#define REQUIRE_TOOL(result, program)                                                                                  \
    if (!(result))                                                                                                     \
    GTEST_SKIP() << program << " is not installed (poppler-utils / zbar-tools)"

// NFKC (Arabic comes out of the PDF in presentation forms) without direction marks.
QString readable(const QString &text)
{
    QString out = text.normalized(QString::NormalizationForm_KC);
    // The direction marks, embeddings and isolates have no visible form, but one between two
    // letters would make a search for the plain text fail.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return out.remove(marks);
}

QString collapsed(const QString &text)
{
    // pdftotext -layout fills the space between columns with blanks. Reduced to one, a label and
    // its amount can be searched as "Total 60.80". Line ends are kept, so text from two rows does
    // not run together.
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return QString(text).replace(blanks, QStringLiteral(" "));
}

class ReceiptDocumentTest : public ReceiptsTest {
protected:
    // Writes into the fixture's temporary folder and returns the path. The file is closed when the
    // function ends, so a tool started afterwards sees all of it. A name used again replaces the
    // earlier file.
    QString write(const QByteArray &pdf, const QString &name)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        return path;
    }
    QTemporaryDir dir_;
};

std::vector<QSizeF> mediaBoxes(const QByteArray &pdf)
{
    // Looks for the page boxes in the raw PDF. Reading the bytes as Latin-1 turns each byte into
    // one character, so compressed parts do no harm. A box that does not start at 0 0 is not
    // found.
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    std::vector<QSizeF> sizes;
    auto matches = box.globalMatch(QString::fromLatin1(pdf));
    while (matches.hasNext()) {
        const auto m = matches.next();
        sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return sizes;
}

TEST_F(ReceiptDocumentTest, PageWidthsAndRollHeights)
{
    const std::pair<ReceiptPaper, double> papers[] = {
        {ReceiptPaper::roll58, 58 * kMm}, {ReceiptPaper::roll80, 80 * kMm}, {ReceiptPaper::a4, 595.28}};
    for (const auto &[paper, width] : papers) {
        // Eighty lines are enough to need a second A4 page and to make a roll page taller than A4.
        const ReceiptDocument document = ReceiptPageCreator::build(documentSale(80), std::nullopt, paper);
        const auto boxes = mediaBoxes(document.toPdf());
        ASSERT_FALSE(boxes.empty());
        for (const QSizeF &size : boxes)
            EXPECT_NEAR(size.width(), width, 1.0) << int(paper);
        if (paper == ReceiptPaper::a4) {
            EXPECT_GE(boxes.size(), 2u);
            EXPECT_NEAR(boxes[0].height(), 841.89, 1.0);
        } else {
            // One page, as tall as its content: longer than A4 for 80 lines, yet one page.
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_GT(boxes[0].height(), 841.89);
            // The height in the file must also agree with the one the document reports.
            EXPECT_NEAR(boxes[0].height(), document.pageSize(0).height(), 1.0);
        }
    }
}

TEST_F(ReceiptDocumentTest, AutomaticPaperFollowsTheLayoutDesign)
{
    const std::pair<const char *, double> designs[] = {{"slim2", 58 * kMm}, {"slim", 80 * kMm}, {"classic", 595.28}};
    for (const auto &[design, width] : designs) {
        ReceiptModel model = documentSale(1);
        // The sample layout names no design, so each case sets its own before building.
        model.layout->design = QString::fromLatin1(design);
        const ReceiptDocument document = ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::automatic);
        EXPECT_NEAR(document.pageSize(0).width(), width, 0.01) << design;
        // The same model with an explicit paper: the design no longer counts.
        EXPECT_EQ(ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::roll80).paper(), ReceiptPaper::roll80);
    }
    // Without any layout there is no design to follow, and automatic paper becomes A4.
    ReceiptModel model = documentSale(1);
    model.layout.reset();
    EXPECT_EQ(ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::automatic).paper(), ReceiptPaper::a4);
    EXPECT_EQ(ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::automatic).title(),
              QStringLiteral("Invoice INV-0042"));
}

TEST_F(ReceiptDocumentTest, TextRowsInEnglishAndArabic)
{
    for (const bool arabic : {false, true}) {
        useArabic(arabic);
        // Each language writes its own file, and the final "-" in the call below sends the tool's
        // text to standard output.
        const QString path =
            write(ReceiptPageCreator::build(documentSale(3), std::nullopt, ReceiptPaper::roll80).toPdf(),
                  arabic ? QStringLiteral("ar.pdf") : QStringLiteral("en.pdf"));
        const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        REQUIRE_TOOL(text, "pdftotext");
        const QString page = collapsed(readable(*text));
        // The English entries pair a label with its amount, which also proves that both stand on
        // one row. The Arabic ones are looked up as separate pieces. The amounts come from the
        // three sample lines: 2 × 11.00 less 2.20 is 19.80, and 65.80 less 5.00 is 60.80.
        const QStringList expected =
            arabic ? QStringList{QStringLiteral("Quillomar Cafe"), QStringLiteral("INV-0042"),
                                 QStringLiteral("2024-03-07 09:05"), QStringLiteral("Cold brew 1"),
                                 QStringLiteral("2 × 11.00"), QStringLiteral("19.80"),
                                 QStringLiteral("\u0627\u0644\u0645\u062F\u0641\u0648\u0639"), // paid
                                 QStringLiteral("\u0642\u0647\u0648\u0629")}
                   : QStringList{QStringLiteral("Quillomar Cafe"), QStringLiteral("Invoice No. INV-0042"),
                                 QStringLiteral("Date 2024-03-07 09:05"), QStringLiteral("Cold brew 1"),
                                 QStringLiteral("CB-1 · Discount: (-) 2.20"), QStringLiteral("2 × 11.00 19.80"),
                                 QStringLiteral("Subtotal 65.80"), QStringLiteral("Discount (-) 5.00"),
                                 QStringLiteral("Total 60.80"), QStringLiteral("Paid 1000.00"),
                                 QStringLiteral("Change 939.20"), QStringLiteral("Thank you")};
        for (const QString &row : expected)
            EXPECT_TRUE(page.contains(row)) << (arabic ? "ar: " : "en: ") << row.toStdString() << "\n"
                                            << page.toStdString();
    }
}

// The footer stands at the end edge of the line: the right in English, the left in Arabic.
TEST_F(ReceiptDocumentTest, A4FooterEdgeAndPageNumbers)
{
    for (const bool arabic : {false, true}) {
        useArabic(arabic);
        const ReceiptDocument document = ReceiptPageCreator::build(documentSale(80), std::nullopt, ReceiptPaper::a4);
        // With one page the footer's numbers would not show whether the counting works.
        ASSERT_GE(document.pageCount(), 2);
        const QString path = write(document.toPdf(), arabic ? QStringLiteral("a4ar.pdf") : QStringLiteral("a4en.pdf"));
        const auto bbox = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        REQUIRE_TOOL(bbox, "pdftotext");
        // Every page's last words are its footer.
        static const QRegularExpression pageRe(QStringLiteral("<page[^>]*>(.*?)</page>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        // The groups are left, top, right, bottom and text. The tuples below hold them as top,
        // left, right and text.
        static const QRegularExpression wordRe(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        auto pages = pageRe.globalMatch(*bbox);
        int pageNumber = 0;
        while (pages.hasNext()) {
            ++pageNumber;
            const QString body = pages.next().captured(1);
            double footerTop = 0;
            // Starting values beyond any real position, so the first footer word replaces both.
            double minX = 1e9, maxX = 0;
            QStringList footerWords;
            auto words = wordRe.globalMatch(body);
            std::vector<std::tuple<double, double, double, QString>> all;
            while (words.hasNext()) {
                const auto w = words.next();
                all.emplace_back(w.captured(2).toDouble(), w.captured(1).toDouble(), w.captured(3).toDouble(),
                                 readable(w.captured(5)));
                // The footer is found in two passes: this one takes the greatest top position on
                // the page, and the next keeps the words within one point of it. The words need no
                // fixed order for that.
                footerTop = std::max(footerTop, w.captured(2).toDouble());
            }
            for (const auto &[top, x0, x1, word] : all) {
                if (top < footerTop - 1)
                    continue;
                minX = std::min(minX, x0);
                maxX = std::max(maxX, x1);
                footerWords << word;
            }
            const QString expectedFooter =
                arabic ? QStringLiteral("\u0635\u0641\u062D\u0629 %1 \u0645\u0646 %2")
                       : QStringLiteral("Page %1 of %2");
            // Built from the page being read and the document's total, then compared without
            // blanks: "Page 2 of 3" becomes "Page2of3", because the tool splits the footer into
            // words.
            const QString wanted = expectedFooter.arg(pageNumber).arg(document.pageCount());
            // A right-to-left run comes out glyph by glyph in drawing order, that is reversed.
            const QString joined = footerWords.join(QString());
            QString reversed;
            for (auto c = joined.rbegin(); c != joined.rend(); ++c)
                reversed += *c;
            const QString compact = QString(wanted).remove(QLatin1Char(' '));
            EXPECT_TRUE(joined == compact || reversed == compact)
                << "page " << pageNumber << ": " << footerWords.join(QLatin1Char(' ')).toStdString();
            // The side margin is 28 pt. Arabic starts at 28 from the left, while English ends at
            // 595.28 - 28 = 567.28. Just the outer edge is checked, as the other one moves with
            // the length of the text.
            if (arabic)
                EXPECT_NEAR(minX, 28, 2);
            else
                EXPECT_NEAR(maxX, 595.28 - 28, 2);
        }
        // This also guards the loop above: if the pattern matched no page, nothing in it would
        // have been checked.
        EXPECT_EQ(pageNumber, document.pageCount());
    }
}

TEST_F(ReceiptDocumentTest, OneEmbeddedFontFamily)
{
    useArabic(true);
    const QString path =
        write(ReceiptPageCreator::build(documentSale(4), std::nullopt, ReceiptPaper::a4).toPdf(), QStringLiteral("f.pdf"));
    const auto fonts = runTool(QStringLiteral("pdffonts"), {path});
    REQUIRE_TOOL(fonts, "pdffonts");
    // pdffonts prints two heading lines first, which are skipped. Two fonts have to remain.
    QStringList lines = fonts->split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(lines.size(), 2) << fonts->toStdString();
    QSet<QString> families;
    for (const QString &line : lines) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        QString name = columns.front();
        // Reduces a name such as ABCDEF+Name-Bold to "Name": first the subset prefix up to the
        // plus sign goes, then the style after the dash. Without a plus sign indexOf gives -1, and
        // mid(0) keeps the whole name.
        name = name.mid(name.indexOf(QLatin1Char('+')) + 1).section(QLatin1Char('-'), 0, 0);
        families << name;
        EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
    }
    EXPECT_EQ(families.size(), 1) << fonts->toStdString();
}

// The codes zbarimg reads from the PDF's page rendered at `dpi`, sorted.
QStringList decodedCodes(const QString &pdfPath, const QString &dir, int dpi = 300)
{
    // pdftoppm adds .png to this prefix. With -singlefile it renders one page and adds no page
    // number, so the file name is known in advance.
    const QString prefix = dir + QStringLiteral("/page");
    // A missing tool comes back as a text in the list and not as a skip, so a comparison fails
    // with the reason in view. The tests look for the tools before they call this.
    if (!runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdfPath, prefix}))
        return {QStringLiteral("no pdftoppm")};
    const auto decoded = runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), prefix + QStringLiteral(".png")});
    if (!decoded)
        return {QStringLiteral("no zbarimg")};
    QStringList lines = decoded->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted because the order in which the codes are found is not part of the check; CODE-128
    // then stands before QR-Code.
    lines.sort();
    return lines;
}

TEST_F(ReceiptDocumentTest, ScannersReadBothCodes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "pdftoppm or zbarimg is not installed";
    for (const ReceiptPaper paper : {ReceiptPaper::roll58, ReceiptPaper::roll80, ReceiptPaper::a4}) {
        // The same file name serves all three papers; each pass replaces the file before it is
        // read.
        const QString path = write(ReceiptPageCreator::build(documentSale(2), std::nullopt, paper).toPdf(),
                                   QStringLiteral("codes.pdf"));
        EXPECT_THAT(decodedCodes(path, dir_.path()),
                    ::testing::ElementsAre(QStringLiteral("CODE-128:INV-0042"),
                                           QStringLiteral("QR-Code:https://shop.example.com/invoice/abc123")))
            << int(paper);
    }
}

// Contents that switch between the code sets, and one the barcode refuses (the QR code still
// carries it).
TEST_F(ReceiptDocumentTest, Code128SetsAndRefusals)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "pdftoppm or zbarimg is not installed";
    // Code 128 can pack digits in pairs, so these numbers force a switch or an odd digit: five
    // digits alone, letters with four digits and then a single one, seven digits between small
    // letters, and one pair of zeros that must not be read as a number.
    for (const QString &number : {QStringLiteral("12345"), QStringLiteral("RN-INV-0042#2"),
                                  QStringLiteral("ab1234567cd"), QStringLiteral("00")}) {
        ReceiptModel model = documentSale(1, number);
        // Without an address the QR code carries the receipt number, so both codes must give the
        // same text.
        model.invoiceUrl.clear();
        const QString path =
            write(ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::roll80).toPdf(), QStringLiteral("c.pdf"));
        EXPECT_THAT(decodedCodes(path, dir_.path()),
                    ::testing::ElementsAre(QStringLiteral("CODE-128:") + number, QStringLiteral("QR-Code:") + number));
    }
    // The accented letter is outside ASCII, so the barcode is left out while the receipt is still
    // built.
    ReceiptModel model = documentSale(1, QStringLiteral("INV-\u00E9"));
    model.invoiceUrl.clear();
    const QString path =
        write(ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::roll80).toPdf(), QStringLiteral("r.pdf"));
    EXPECT_THAT(decodedCodes(path, dir_.path()), ::testing::ElementsAre(QStringLiteral("QR-Code:INV-\u00E9")));
}

// A thermal roll printer prints at 203 dpi: the longest number of each kind (an invoice scheme
// with a ten-digit counter; a return adds "RN-", "#" and its ten-character key) decodes from
// both rolls rendered at that resolution, with its QR code, and reads on one line.
TEST_F(ReceiptDocumentTest, TheLongestNumbersDecodeAtAThermalPrintersResolutionAndDoNotWrap)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils or zbarimg is not installed";
    // The longest return number has 29 characters: three for "RN-", fifteen for the invoice
    // number, one for "#" and ten for the key. The shorter return has the same ending after a
    // one-digit counter.
    const std::pair<ReceiptKind, QString> numbers[] = {
        {ReceiptKind::sale, QStringLiteral("82CF-2147483647")},
        {ReceiptKind::refund, QStringLiteral("RN-82CF-2147483647#hp3r9f76r4")},
        {ReceiptKind::refund, QStringLiteral("RN-82CF-1#hp3r9f76r4")},
        {ReceiptKind::quotation, QStringLiteral("82CF-2147483647")},
    };
    for (const auto &[kind, number] : numbers) {
        for (const ReceiptPaper paper : {ReceiptPaper::roll58, ReceiptPaper::roll80}) {
            SCOPED_TRACE(QStringLiteral("%1 on %2").arg(number).arg(int(paper)).toStdString());
            ReceiptModel model = documentSale(2, number);
            // Just the kind is changed after the mapping; the lines and amounts stay those of a
            // sale, as they do not affect the codes.
            model.kind = kind;
            model.invoiceUrl.clear();
            const QString path =
                write(ReceiptPageCreator::build(model, std::nullopt, paper).toPdf(), QStringLiteral("thermal.pdf"));
            // At 203 dpi a 58 mm roll is about 464 dots wide. Bars that are too thin for this grid
            // would merge and not decode, even if they read well at 300 dpi.
            EXPECT_EQ(decodedCodes(path, dir_.path(), 203),
                      QStringList({QStringLiteral("CODE-128:") + number, QStringLiteral("QR-Code:") + number}));
            const auto text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
            ASSERT_TRUE(text);
            // The text is searched as the tool gives it: a number broken over two lines would have
            // a line end inside and not be found.
            EXPECT_TRUE(text->contains(number)) << text->toStdString();
        }
    }
}

TEST(ReceiptCodeRules, RefusedContents)
{
    EXPECT_FALSE(ReceiptCodes::code128(QString()));
    // The limit lies between 1000 characters, which are accepted, and 1001. Empty text and letters
    // outside ASCII are refused as well, with an empty result and no exception.
    EXPECT_FALSE(ReceiptCodes::code128(QString(1001, QLatin1Char('A'))));
    EXPECT_TRUE(ReceiptCodes::code128(QString(1000, QLatin1Char('A'))));
    EXPECT_FALSE(ReceiptCodes::code128(QStringLiteral("\u0627")));
    EXPECT_FALSE(ReceiptCodes::qrCode(QString()));
    // One byte more than the 2953 that the largest QR code can hold.
    EXPECT_FALSE(ReceiptCodes::qrCode(QString(2954, QLatin1Char('a'))));
    EXPECT_TRUE(ReceiptCodes::qrCode(QStringLiteral("https://shop.example.com/i/1")));
}

TEST(ReceiptRtlTest, ArabicHebrewAndDigits)
{
    EXPECT_FALSE(ReceiptPageCreator::hasArabic(QString()));
    // Despite its name the check covers right-to-left text in general: Hebrew, Arabic-Indic digits
    // and Arabic presentation forms count too, and one such character in a Latin text is enough.
    // The last case takes the characters just outside the block range, U+058F before it and U+0900
    // after it.
    EXPECT_FALSE(ReceiptPageCreator::hasArabic(QStringLiteral("Cold brew 12")));
    EXPECT_TRUE(ReceiptPageCreator::hasArabic(QStringLiteral("Total \u0627")));
    EXPECT_TRUE(ReceiptPageCreator::hasArabic(QStringLiteral("\u05D0")));
    EXPECT_TRUE(ReceiptPageCreator::hasArabic(QStringLiteral("\u0663")));
    EXPECT_TRUE(ReceiptPageCreator::hasArabic(QStringLiteral("\uFEFC")));
    EXPECT_FALSE(ReceiptPageCreator::hasArabic(QStringLiteral("\u058F\u0900")));
}

TEST_F(ReceiptDocumentTest, FontAssetsAreReadOnce)
{
    ReceiptPageCreator::build(documentSale(1), std::nullopt, ReceiptPaper::roll58);
    // Read after a first build, so the fonts are loaded by now. The second build uses another
    // paper and must not load them again. The count is not reset here, so it has to be 1 even when
    // other tests in this process built receipts before.
    const int reads = ReceiptFonts::assetReads();
    ReceiptPageCreator::build(documentSale(1), std::nullopt, ReceiptPaper::a4);
    EXPECT_EQ(ReceiptFonts::assetReads(), reads);
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The logo is drawn only when the view shows one: the layout asks for it and names an address.
TEST_F(ReceiptDocumentTest, LogoOnlyWhenTheLayoutShowsOne)
{
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::black);
    ReceiptModel model = documentSale(1);
    // The height of a roll page follows its content, so the change in height shows whether a logo
    // was placed.
    const double plain = ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::roll58).pageSize(0).height();
    model.layout->showLogo = true;
    // An image is passed and showLogo is on, but the layout names no address: the height stays the
    // same and no gap is left for a logo.
    EXPECT_NEAR(ReceiptPageCreator::build(model, logo, ReceiptPaper::roll58).pageSize(0).height(), plain, 0.01);
    model.layout->logoUrl = QStringLiteral("https://cdn.example.com/logo.png");
    // Scaled into the printable width and 6 x 7.5 pt, with 4 pt below.
    EXPECT_NEAR(ReceiptPageCreator::build(model, logo, ReceiptPaper::roll58).pageSize(0).height(), plain + 45 + 4, 0.01);
}

} // namespace
} // namespace quillomar::test
