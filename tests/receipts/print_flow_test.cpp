/*
 * Checks how printer settings are read, saved and turned into a printed or previewed receipt.
 * Settings go from JSON through PrinterSettingsStore to PrintReceiptUseCase, which prints directly
 * when a printer is stored and the platform allows it, and opens a preview otherwise or after a
 * failed print. PrintFlowTest runs that path over a fake platform that records its calls.
 * ReturnPrintTest registers a recorder in place of the use case, to see how a stored return is
 * found and handed over. The logo loader tests use a local HTTP backend and count the requests it
 * gets.
 */
#include "features/sell/data/repository/sell_repository_impl.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "packages/pos_caching/box.h"
#include "packages/printing/application/return_receipt_printer.h"
#include "packages/printing/data/models/receipt_model.h"
#include "packages/printing/data/repository/printing_repository_impl.h"
#include "packages/printing/print_receipt_use_case.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "support/fake_printer_platform.h"
#include "receipts/receipts_fixture.h"
#include "runtime/service_registry.h"

#include "support/test_backend.h"

#include <gmock/gmock.h>

#include <QBuffer>
#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quillomar::test {
namespace {

// ---- printer settings

TEST(PrinterSettingsForm, ReadingStoredValues)
{
    using json = nlohmann::json;
    // One stored text and the fields that reading it must give. An empty url or name means the
    // field is absent, which is not the same as an empty string.
    struct Case {
        const char *stored;
        ReceiptPaper paper;
        std::optional<QString> url, name;
        bool autoPrint;
    };
    const Case cases[] = {
        {R"([1,2])", ReceiptPaper::automatic, {}, {}, false},
        {R"("80")", ReceiptPaper::automatic, {}, {}, false},
        {R"({"paper":"58","printer_url":"   ","printer_name":"Kitchen","auto_print":true})", ReceiptPaper::roll58, {},
         {}, true},
        {R"({"paper":58,"printer_url":" ipp://a ","auto_print":"true"})", ReceiptPaper::roll58,
         QStringLiteral("ipp://a"), QStringLiteral("ipp://a"), false},
        {R"({"paper":" 58","printer_url":"ipp://a","printer_name":" Front "})", ReceiptPaper::automatic,
         QStringLiteral("ipp://a"), QStringLiteral("Front"), false},
        {R"({"paper":"A4"})", ReceiptPaper::automatic, {}, {}, false},
        {R"({"paper":"a4","printer_url":"ipp://b","printer_name":""})", ReceiptPaper::a4, QStringLiteral("ipp://b"),
         QStringLiteral("ipp://b"), false},
        {R"({"paper":"80"})", ReceiptPaper::roll80, {}, {}, false},
    };
    for (const Case &c : cases) {
        // The stored text is added to each check below because a failure would otherwise not say
        // which row it came from.
        const PrinterSettings settings = PrinterSettings::fromJson(json::parse(c.stored));
        EXPECT_EQ(settings.paper, c.paper) << c.stored;
        EXPECT_EQ(settings.printerUrl, c.url) << c.stored;
        EXPECT_EQ(settings.printerName, c.name) << c.stored;
        EXPECT_EQ(settings.autoPrint, c.autoPrint) << c.stored;
    }
}

// Settings as the preference file holds them today: read and written back, the same text.
TEST(PrinterSettingsForm, WritesStoredSettingsBackByteForByte)
{
    // The keys stand in alphabetical order without blanks because nlohmann::json sorts object keys
    // and dump() writes compactly; any other order here would fail the text comparison. The third
    // text has no printer keys, so an absent printer has to be left out and not written as null.
    for (const char *stored : {R"({"auto_print":true,"paper":"80","printer_name":"Front","printer_url":"ipp://front"})",
                               R"({"auto_print":false,"paper":"58","printer_name":"Bar","printer_url":"ipp://b"})",
                               R"({"auto_print":false,"paper":"auto"})"}) {
        SCOPED_TRACE(stored);
        const PrinterSettings settings = PrinterSettings::fromJson(nlohmann::json::parse(stored));
        const nlohmann::json written = settings.toJson();
        EXPECT_EQ(written.dump(), stored);
        // Reading the written form again must give an equal object, so saving twice changes
        // nothing.
        EXPECT_EQ(PrinterSettings::fromJson(written), settings);
    }
    // A name without a printer is not written.
    PrinterSettings nameOnly;
    nameOnly.printerName = QStringLiteral("Front");
    EXPECT_EQ(nameOnly.toJson().dump(), R"({"auto_print":false,"paper":"auto"})");
}

TEST_F(ReceiptsTest, SettingsStoreRoundTripAndCopies)
{
    const PrinterSettingsStore store = PrinterSettingsStore::device();
    // Nothing has been saved yet, and an empty store reads as the default settings.
    EXPECT_EQ(store.load(), PrinterSettings());
    PrinterSettings settings;
    settings.printerUrl = QStringLiteral("ipp://front");
    runTask(store.save(settings));
    const auto stored = CacheStorageManager::cacheStorage().read(QStringLiteral("printer_settings"));
    ASSERT_TRUE(stored);
    // Compared as parsed JSON, so the key order does not matter here. The address was set without
    // a name, and no printer_name is written for it.
    EXPECT_EQ(*stored, nlohmann::json::parse(R"({"paper":"auto","printer_url":"ipp://front","auto_print":false})"));
    // The name is filled in on reading, not on saving: the store holds just the address, and
    // load() uses it as the name. Settings without a name therefore do not compare equal to what
    // load() gives back.
    EXPECT_EQ(store.load().printerName, QStringLiteral("ipp://front"));

    settings = settings.copyWith({.paper = ReceiptPaper::roll80, .printerName = QStringLiteral("Front"), .autoPrint = true});
    runTask(store.save(settings));
    EXPECT_EQ(store.load(), settings);
    // clearPrinter wins over an address given in the same call, and it removes the name too.
    // Fields that do not describe the printer, such as autoPrint, stay as they were.
    const PrinterSettings cleared = settings.copyWith({.printerUrl = QStringLiteral("ipp://x"), .clearPrinter = true});
    EXPECT_FALSE(cleared.hasPrinter());
    EXPECT_EQ(cleared.printerName, std::nullopt);
    EXPECT_TRUE(cleared.autoPrint);

    // A store built from its own read and write functions, both failing. The co_return after the
    // throw makes the write function a coroutine, so its error arrives through the task when that
    // is awaited; without it the lambda would be a plain function that throws at the call.
    const PrinterSettingsStore broken([](const QString &) -> std::optional<nlohmann::json> {
        throw std::runtime_error("unreadable");
    }, [](const QString &, nlohmann::json) -> QCoro::Task<> { throw std::runtime_error("full disk"); co_return; });
    // A failed read falls back to the defaults so that a receipt can still be shown, while a
    // failed save reaches the caller, who has to tell the user.
    EXPECT_EQ(broken.load(), PrinterSettings());
    EXPECT_THROW(runTask(broken.save(settings)), std::runtime_error);
}

TEST(ReceiptPaperRules, ResolvePreviewWidthAndFileNames)
{
    InvoiceLayout layout;
    // Automatic paper follows the design name by exact match: "slim" is 80 mm and "slim2" is 58
    // mm. Everything else tried here is A4, even " slim" with its leading blank.
    const std::pair<const char *, ReceiptPaper> designs[] = {
        {"slim", ReceiptPaper::roll80}, {"slim2", ReceiptPaper::roll58}, {"classic", ReceiptPaper::a4}, {" slim", ReceiptPaper::a4}};
    for (const auto &[design, paper] : designs) {
        layout.design = QString::fromLatin1(design);
        EXPECT_EQ(ReceiptPaperFormat::resolve(ReceiptPaper::automatic, layout), paper) << design;
        // A paper chosen on the device wins over whatever design the layout names.
        EXPECT_EQ(ReceiptPaperFormat::resolve(ReceiptPaper::roll58, layout), ReceiptPaper::roll58);
    }
    EXPECT_EQ(ReceiptPaperFormat::resolve(ReceiptPaper::automatic, std::nullopt), ReceiptPaper::a4);
    // Both rolls share one preview width although their paper differs; A4 gets a wider one.
    EXPECT_EQ(PrintingRepositoryImpl::previewMaxWidth(ReceiptPaperFormat::pageFormat(ReceiptPaper::roll58)), 460);
    EXPECT_EQ(PrintingRepositoryImpl::previewMaxWidth(ReceiptPaperFormat::pageFormat(ReceiptPaper::roll80)), 460);
    EXPECT_EQ(PrintingRepositoryImpl::previewMaxWidth(ReceiptPaperFormat::pageFormat(ReceiptPaper::a4)), 760);
    // Characters that do not fit a file name become a dash, and a run of them becomes a single
    // one: "a  b//c.d_e" gives a-b-c.d_e.pdf, with the dot and the underscore kept. Six Arabic
    // letters shrink to "-.pdf", and an empty name gives receipt.pdf.
    EXPECT_EQ(PrintingRepositoryImpl::fileNameFor(QStringLiteral("return-RN-INV-1#2")), QStringLiteral("return-RN-INV-1-2.pdf"));
    EXPECT_EQ(PrintingRepositoryImpl::fileNameFor(QStringLiteral("\u0641\u0627\u062A\u0648\u0631\u0629")), QStringLiteral("-.pdf"));
    EXPECT_EQ(PrintingRepositoryImpl::fileNameFor(QString()), QStringLiteral("receipt.pdf"));
    EXPECT_EQ(PrintingRepositoryImpl::fileNameFor(QStringLiteral("a  b//c.d_e")), QStringLiteral("a-b-c.d_e.pdf"));
}

// ---- the print flow over a fake printing service

class PrintFlowTest : public ReceiptsTest {
protected:
    // Builds the use case over the fake platform. Given settings are saved first, because the use
    // case gets the store and not the settings; without them the store stays as it is. The
    // callbacks write into this fixture, so the result must not outlive it.
    PrintReceiptUseCase useCase(std::optional<PrinterSettings> settings = {})
    {
        if (settings)
            runTask(PrinterSettingsStore::device().save(*settings));
        return PrintReceiptUseCase(
            std::make_shared<PrintingRepositoryImpl>(platform), PrinterSettingsStore::device(),
            [this](QString url) -> QCoro::Task<std::optional<QImage>> {
                // Each requested address is noted before the image is returned, so logoRequests
                // shows both how often the loader was asked and the exact text it was given.
                logoRequests.push_back(url);
                QImage logo(40, 20, QImage::Format_RGB32);
                logo.fill(Qt::red);
                co_return logo;
            },
            [this](const QString &message) { warnings.push_back(message); });
    }
    // A refund on the "slim" design, so automatic paper resolves to the 80 mm roll and the preview
    // is 460 wide.
    static ReceiptModelPtr refund(const QString &number)
    {
        auto model = std::make_shared<ReceiptModel>();
        model->kind = ReceiptKind::refund;
        model->number = number;
        model->layout = InvoiceLayout();
        model->layout->design = QStringLiteral("slim");
        return model;
    }
    static PrinterSettings withPrinter(std::optional<QString> name)
    {
        PrinterSettings settings;
        settings.printerUrl = QStringLiteral("ipp://front");
        settings.printerName = name;
        return settings;
    }

    // Shared with the repository inside the use case, so a test can change the platform's answers
    // and read its calls while the use case is alive.
    std::shared_ptr<FakePrinterPlatform> platform = std::make_shared<FakePrinterPlatform>();
    std::vector<QString> warnings;
    std::vector<QString> logoRequests;
};

TEST_F(PrintFlowTest, NoPrinterStoredPreviews)
{
    PrintReceiptUseCase printer = useCase();
    // The file name is built in two steps: the job name is return-RN-1001, from the kind and the
    // number, and the repository adds .pdf.
    EXPECT_EQ(runTask(printer.printReceipt(refund(QStringLiteral("RN-1001")))), ReceiptPrintOutcome::previewed);
    EXPECT_THAT(platform->calls, ::testing::ElementsAre(QStringLiteral("preview return-RN-1001.pdf, 1 page(s)")));
    EXPECT_TRUE(platform->previewBytes.startsWith("%PDF"));
    EXPECT_EQ(platform->previewWidth, 460);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PrintFlowTest, PrinterStoredWithoutDirectPrintingPreviewsQuietly)
{
    // The first pass says that direct printing is not possible, the second also lets the
    // capability query fail. Both must end in a plain preview: one platform call, no print attempt
    // and no warning, since no printer has refused anything.
    for (const bool failing : {false, true}) {
        // The platform is shared by both passes, so its record has to be emptied before the calls
        // are counted.
        platform->calls.clear();
        platform->caps.directPrint = false;
        platform->failCapabilities = failing;
        PrintReceiptUseCase printer = useCase(withPrinter(QStringLiteral("Front desk")));
        EXPECT_EQ(runTask(printer.printReceipt(refund(QStringLiteral("RN-1")))), ReceiptPrintOutcome::previewed);
        EXPECT_EQ(platform->calls.size(), 1u);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST_F(PrintFlowTest, DirectPrint)
{
    PrintReceiptUseCase printer = useCase(withPrinter(QStringLiteral("Front desk")));
    // This model has neither a number nor a layout, which makes the job name plain "receipt" and
    // the paper A4.
    auto sale = std::make_shared<ReceiptModel>();
    EXPECT_EQ(runTask(printer.printReceipt(sale)), ReceiptPrintOutcome::printed);
    EXPECT_THAT(platform->calls,
                ::testing::ElementsAre(QStringLiteral("print receipt on Front desk (ipp://front), pdf bytes")));
    // The rendered page of A4 (no layout) is the format sent along.
    EXPECT_NEAR(platform->printedFormat.width, 595.28, 0.01);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PrintFlowTest, FailedDirectPrintWarnsAndPreviews)
{
    // A print answer that is not a success, the stored printer name, and the name that the warning
    // must show.
    struct Case {
        std::optional<bool> answer;
        std::optional<QString> name;
        const char *named;
    };
    for (const Case &c : {Case{false, QStringLiteral("Front desk"), "Front desk"}, Case{std::nullopt, std::nullopt, "ipp://front"}}) {
        platform->calls.clear();
        warnings.clear();
        platform->printAnswer = c.answer;
        PrintReceiptUseCase printer = useCase(withPrinter(c.name));
        EXPECT_EQ(runTask(printer.printReceipt(refund(QStringLiteral("RN-1001")))),
                  ReceiptPrintOutcome::previewedAfterPrinterError);
        // Two calls in this order: the direct print that failed, then the preview that replaces
        // it. The outcome differs from a plain preview, so a caller can tell them apart.
        EXPECT_EQ(platform->calls.size(), 2u);
        EXPECT_TRUE(platform->calls.back().startsWith(QStringLiteral("preview return-RN-1001.pdf")));
        EXPECT_THAT(warnings, ::testing::ElementsAre(
                                  QStringLiteral("Could not print on %1. The preview is open so you can print another way.")
                                      .arg(QString::fromUtf8(c.named))));
    }
}

TEST_F(PrintFlowTest, LogoIsFetchedOnlyForAUsableAddress)
{
    PrintReceiptUseCase printer = useCase();
    auto model = std::make_shared<ReceiptModel>();
    model->layout = InvoiceLayout();
    model->layout->showLogo = true;
    // Although showLogo is on and the address is well formed, this default.png address must not
    // lead to a request.
    model->layout->logoUrl = QStringLiteral("https://back.office/img/default.png");
    runTask(printer.printReceipt(model));
    EXPECT_TRUE(logoRequests.empty());
    // The blanks around the address are removed before the loader sees it, as the exact match
    // below shows.
    model->layout->logoUrl = QStringLiteral(" https://cdn.example.com/logo.png ");
    runTask(printer.printReceipt(model));
    EXPECT_THAT(logoRequests, ::testing::ElementsAre(QStringLiteral("https://cdn.example.com/logo.png")));
    model->layout->showLogo = false;
    runTask(printer.printReceipt(model));
    // Still the one request from the second print: with showLogo off, an address that was fetched
    // before is not asked for again.
    EXPECT_EQ(logoRequests.size(), 1u);
}

TEST(PrintJobNames, KindAndNumber)
{
    // Without a number the job name is the kind's word alone, with no dash left at the end; with
    // one, the two are joined by a dash.
    ReceiptModel model;
    EXPECT_EQ(PrintReceiptUseCase::jobName(model), QStringLiteral("receipt"));
    model.kind = ReceiptKind::quotation;
    model.number = QStringLiteral("Q-7");
    EXPECT_EQ(PrintReceiptUseCase::jobName(model), QStringLiteral("quotation-Q-7"));
}

// ---- printing a stored return

class RecordingPrinter final : public PrintReceiptUseCase {
public:
    // Takes the place of the real use case and keeps the models it is given. As this is a
    // coroutine, the throw is delivered through the returned task.
    QCoro::Task<ReceiptPrintOutcome> printReceipt(ReceiptModelPtr receipt) override
    {
        // Thrown before the model is recorded, so `printed` holds just the receipts that
        // succeeded.
        if (fail)
            throw std::runtime_error("no paper");
        printed.push_back(receipt);
        co_return ReceiptPrintOutcome::printed;
    }
    std::vector<ReceiptModelPtr> printed;
    bool fail = false;
};

// Registers what the return printer looks up and keeps a handle on the recorder, so that tests can
// read its models or make it fail.
class ReturnPrintTest : public ReceiptsTest {
protected:
    void SetUp() override
    {
        ReceiptsTest::SetUp();
        ServiceRegistry::instance().put<BaseSellRepository>(std::make_shared<SellRepositoryImpl>([] { return QString(); }));
        // The type is spelled out so that the recorder is registered as PrintReceiptUseCase, the
        // type the code under test asks for. Deducing it would file the object under
        // RecordingPrinter.
        ServiceRegistry::instance().put<PrintReceiptUseCase>(recorder);
    }
    void TearDown() override
    {
        // The registry is one instance for the whole process, so entries left behind would still
        // be there for the next test.
        ServiceRegistry::instance().remove<BaseSellRepository>(true);
        ServiceRegistry::instance().remove<PrintReceiptUseCase>(true);
        ReceiptsTest::TearDown();
    }
    std::shared_ptr<RecordingPrinter> recorder = std::make_shared<RecordingPrinter>();
    std::vector<QString> alerts;
    // Declared after `alerts`, which its callback fills; members are destroyed in reverse order,
    // so the printer goes first.
    ReturnReceiptPrinter printer{[this](const QString &message) { alerts.push_back(message); }};
};

TEST_F(ReturnPrintTest, MissingReturnShowsNotFound)
{
    // An unknown number ends in an alert. The recorder stays empty, so no blank receipt is sent to
    // print.
    runTask(printer.printReturn(QStringLiteral("RN-404")));
    EXPECT_THAT(alerts, ::testing::ElementsAre(QStringLiteral("Unable to find this invoice.")));
    EXPECT_TRUE(recorder->printed.empty());
}

TEST_F(ReturnPrintTest, StoredReturnPrintsAsARefund)
{
    auto line = std::make_shared<SellReturnProductRequest>();
    // Two pieces at 20 make 40, which the refund shows as -40.00 below.
    line->quantity = std::int64_t(2);
    line->unitPriceIncTax = Money::fromWhole(20);
    auto stored = std::make_shared<SellReturnRequest>(std::nullopt, QStringLiteral("2024-03-07T09:05:00"),
                                                      QStringLiteral("INV-1"), std::nullopt, std::nullopt,
                                                      SellReturnRequest::Lines{line}, false, std::nullopt,
                                                      QStringLiteral("Mona"), std::nullopt);
    // The request takes its key from its own modelId(). It was built with the invoice number INV-1
    // and is then asked for as RN-INV-1, the number of the return.
    PosBoxManager::sellsBox().put(BoxKey(stored->modelId()), stored);
    runTask(printer.printReturn(QStringLiteral("RN-INV-1")));
    ASSERT_EQ(recorder->printed.size(), 1u);
    EXPECT_EQ(recorder->printed[0]->kind, ReceiptKind::refund);
    EXPECT_EQ(recorder->printed[0]->total, QStringLiteral("-40.00"));
    EXPECT_TRUE(alerts.empty());

    recorder->fail = true;
    // The printer's exception must not leave printReturn: it becomes an alert, and an escaping
    // error would fail the test here. The exact match also shows that the first, successful print
    // added no alert.
    runTask(printer.printReturn(QStringLiteral("RN-INV-1")));
    EXPECT_THAT(alerts, ::testing::ElementsAre(QStringLiteral("Unable to print this invoice. Please check the printer.")));
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// A failed download is not kept, a good one is kept for the rest of the run and handed out
// again unchanged.
TEST(ReceiptLogoLoader, KeepsOnlyImagesItGot)
{
    TestBackend backend;
    ASSERT_TRUE(backend.listen());
    QImage logo(16, 8, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // The image is encoded into memory, and `png` then holds the bytes that the backend serves.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    // Replies are given in order: first a 503, then the picture.
    backend.onSequence("GET", QStringLiteral("logo.png"),
                       {ScriptedReply::text("busy", 503), ScriptedReply::text(png, 200, "image/png")});
    const QString url = backend.baseUrl().toString() + QStringLiteral("logo.png");
    // One loader serves all the calls below, so its memory of earlier results is what gets tested.
    const auto loader = PrintReceiptUseCase::defaultLogoLoader();
    EXPECT_EQ(runTask(loader(url)), std::nullopt);
    for (int round = 0; round < 3; ++round) {
        const auto image = runTask(loader(url));
        ASSERT_TRUE(image.has_value()) << round;
        EXPECT_EQ(image->size(), QSize(16, 8)) << round;
    }
    // Four calls, two requests: the 503, and the first round that got the picture. Rounds two and
    // three were answered without the network.
    EXPECT_EQ(backend.requests().size(), 2u);
}

// A reply that is no picture, or a picture that stops half way, leaves the receipt without a
// logo and is not kept.
TEST(ReceiptLogoLoader, BrokenPicturesGiveNoLogo)
{
    // A real picture from the resources, so that its cut copy starts with valid image data.
    QFile mark(QStringLiteral(":/images/brand/mark_navy.png"));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    TestBackend backend;
    ASSERT_TRUE(backend.listen());
    // Status 200 and an image type are not enough; the body itself has to decode.
    backend.on("GET", QStringLiteral("broken.png"), ScriptedReply::text("<html>", 200, "image/png"));
    backend.on("GET", QStringLiteral("cut.png"),
               ScriptedReply::text(mark.readAll(), 200, "image/png").cutOffAfterStart());
    const auto loader = PrintReceiptUseCase::defaultLogoLoader();
    for (const char *path : {"broken.png", "cut.png"}) {
        const QString url = backend.baseUrl().toString() + QString::fromLatin1(path);
        // Asked twice on purpose. Two requests per path show that the first failure was not
        // remembered.
        EXPECT_EQ(runTask(loader(url)), std::nullopt) << path;
        EXPECT_EQ(runTask(loader(url)), std::nullopt) << path;
        EXPECT_EQ(backend.requestsTo("GET", QString::fromLatin1(path)).size(), 2u) << path;
    }
}

} // namespace
} // namespace quillomar::test
