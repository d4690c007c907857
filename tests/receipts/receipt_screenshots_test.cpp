// Pictures of the printer settings dialog, the printer list, the language picker and the
// receipt preview, in English and Arabic at 1920x1080 and 1024x768, for a person to look at.
// Runs only when QUILLOMAR_SHOTS_DIR names a folder; with QUILLOMAR_SHOTS_X set as well (a real
// X display with a window manager) the whole screen is taken too.
#include "features/settings/language_picker.h"
#include "features/settings/printer_settings_dialog.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/printing/presentation/receipt_preview_dialog.h"
#include "packages/printing/printing_pages/receipt_page.h"
#include "support/fake_printer_platform.h"
#include "runtime/detached_task.h"
#include "widgets/widget_test_support.h"
#include "support/screenshots.h"

#include <QLineEdit>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

// The fixture keeps its own pointer to the preference store it installs, so that the saved printer
// choice can be written before any dialog is built.
class ReceiptScreenshots : public ShotTest<WidgetTest> {
protected:
    // Runs before SetUp, so shotFont_ is already empty when the base class prepares the test.
    ReceiptScreenshots() { shotFont_.reset(); }
    void SetUp() override
    {
        ShotTest::SetUp();
        // A skip in the base SetUp leaves only that function, so it is checked again here before
        // the global storage is replaced.
        if (skipped())
            return;
        preferences_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(preferences_);
        // Finished before any dialog opens. The address and name repeat those of the first fake
        // printer in allShots, so change them together.
        runTask(preferences_->write(QStringLiteral("printer_settings"),
                                    nlohmann::json::parse(R"js({"paper":"auto","printer_url":"ipp://front",
                                        "printer_name":"Front desk (EPSON TM-T20)","auto_print":false})js")));
    }
    void TearDown() override
    {
        if (skipped())
            return;
        // The storage stays installed until the base class has torn down, and is taken away last.
        ShotTest::TearDown();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Takes up to five pictures, named by a prefix and the suffix, such as
    // printer_list_en_1920x1080. Each dialog is closed before the next part begins, so that it
    // does not show in later pictures.
    void allShots(const QString &suffix, QSize size)
    {
        auto window = makeWindow(size.width(), size.height());
        window->setWindowTitle(QStringLiteral("Quillomar"));
        themes->setTheme(AppTheme::light());

        auto platform = std::make_shared<FakePrinterPlatform>();
        platform->printers = {{QStringLiteral("ipp://front"), QStringLiteral("Front desk (EPSON TM-T20)"), true},
                              {QStringLiteral("ipp://kitchen"), QStringLiteral("Kitchen"), false},
                              {QStringLiteral("ipp://office"), QStringLiteral("Office A4"), false}};
        InvoiceLayout slim;
        slim.design = QStringLiteral("slim");
        auto *settings = new PrinterSettingsDialog(PrinterSettingsStore::device(), platform, slim, window.get());
        // Started detached because the dialog stays open until it is rejected below; waiting for
        // it here would never reach the pictures.
        startDetached(execDialog(settings));
        save(window.get(), QStringLiteral("printer_settings_") + suffix);
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("printer-choose")), Qt::LeftButton);
        QDialog *list = waitForDialog(QStringLiteral("printer-picker"));
        save(window.get(), QStringLiteral("printer_list_") + suffix);
        // The picture above is taken even when no picker appeared, so only the closing depends on
        // the pointer.
        if (list)
            list->reject();
        // The picker lies on top of the settings dialog, so it is closed and its events handled
        // before the settings dialog is rejected.
        drainEvents();
        settings->reject();
        drainEvents();

        auto picker = showLanguagePicker(window.get());
        QDialog *languages = waitForDialog(QStringLiteral("language_picker_dialog"));
        save(window.get(), QStringLiteral("language_picker_") + suffix);
        if (languages) {
            QTest::keyClicks(languages->findChild<QLineEdit *>(QStringLiteral("language_picker_search")),
                             QStringLiteral("ar"));
            save(window.get(), QStringLiteral("language_picker_search_") + suffix);
            languages->reject();
        }
        // The picker's task was kept, not detached, and is run to its end here so that it is over
        // before the preview opens.
        runTask(std::move(picker));

        ReceiptModel model;
        model.number = QStringLiteral("INV-0042");
        model.businessName = QStringLiteral("Quillomar Cafe");
        model.items = {{QStringLiteral("Cold brew"), {}, QStringLiteral("2"), QStringLiteral("10.00"),
                        QStringLiteral("20.00"), QStringLiteral("0.00"), {}}};
        // Matches the single line: 2 at 10.00 gives 20.00, fully paid.
        model.subtotal = model.total = model.paid = QStringLiteral("20.00");
        // The layout is optional, so it needs a value before its design can be set through the
        // arrow.
        model.layout = InvoiceLayout::defaultLayout();
        model.layout->design = QStringLiteral("slim");
        const ReceiptDocument document = ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::automatic);
        const ReceiptPageFormat format = ReceiptPaperFormat::pageFormat(ReceiptPaper::roll80);
        auto *preview = new ReceiptPreviewDialog(document, document.toPdf(), format, QStringLiteral("receipt-INV-0042.pdf"),
                                                 460, window.get());
        startDetached(execDialog(preview));
        save(window.get(), QStringLiteral("receipt_preview_") + suffix);
        preview->reject();
        drainEvents();
    }

    std::shared_ptr<InMemoryKeyValueStore> preferences_;
};

// Nothing is asserted about the pictures: two sizes in two languages make four rounds of allShots.
TEST_F(ReceiptScreenshots, EnglishAndArabic)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // Set before allShots creates its widgets, and set again for the second size because the
        // first round ends in Arabic.
        useLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        allShots(QStringLiteral("en_") + tag, size);
        useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
        allShots(QStringLiteral("ar_") + tag, size);
    }
}

} // namespace
} // namespace quillomar::test
