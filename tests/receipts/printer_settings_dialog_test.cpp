/*
 * Drives the printer settings dialog the way a user would, with clicks on named controls, over an
 * in-memory preference store and a fake printer platform. The fixture puts its store in place of
 * the device's cache storage, opens the dialog in a detached task and sets a flag when that task
 * ends. Tests then compare the hints, the errors, the stored JSON and the banners. Settings and
 * platform answers that the dialog needs when it opens have to be set before open(). The last test
 * uses the same fixture for the receipt preview dialog.
 */
#include "features/settings/printer_settings_dialog.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/printing/presentation/receipt_preview_dialog.h"
#include "support/fake_printer_platform.h"
#include "runtime/detached_task.h"
#include "support/qt_printers.h"
#include "widgets/widget_test_support.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace quillomar::test {
namespace {

class PrinterSettingsDialogTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        preferences = std::make_shared<InMemoryKeyValueStore>();
        // PrinterSettingsStore::device() works on this global storage, so replacing it here lets
        // the tests see what the dialog saves.
        CacheStorageManager::setCacheStorage(preferences);
        // Keeps the message of each alert and drops its title and type.
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert) {
            banners << message;
        });
        window = makeWindow(1000, 760);
    }
    void TearDown() override
    {
        // Dialogs are children of this window, so destroying it also removes one that a test left
        // open. That happens before the base class is torn down and before the storage is taken
        // away.
        window.reset();
        WidgetTest::TearDown();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    void storeSettings(const char *json) { runTask(preferences->write(QStringLiteral("printer_settings"), nlohmann::json::parse(json))); }

    // Opens the dialog; its task runs until it closes.
    QDialog *open(std::optional<InvoiceLayout> layout = {})
    {
        // The window owns the dialog, which is why no test deletes it.
        auto *dialog = new PrinterSettingsDialog(PrinterSettingsStore::device(), platform, std::move(layout), window.get());
        // A new flag for each dialog. The task holds its own reference, so the end of an earlier
        // dialog cannot mark a later one as closed.
        closed = std::make_shared<bool>(false);
        // The dialog and the flag are passed as arguments and not captured: the lambda object is
        // gone after this statement while the coroutine still waits, and arguments are copied into
        // the coroutine's frame.
        startDetached([](QDialog *d, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await execDialog(d);
            *done = true;
        }(dialog, closed));
        // Lets the dialog appear before the test looks at its controls.
        drainEvents();
        return dialog;
    }
    // Finds a control by object name. A missing one is reported but does not stop the test, since
    // a function that returns a value cannot use ASSERT; the result is then null.
    template <typename T = QWidget>
    T *control(QDialog *dialog, const char *name)
    {
        auto *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(QDialog *dialog, const char *name) { return control<QLabel>(dialog, name)->text(); }
    // Empty when nothing has been saved, which differs from saved defaults.
    std::optional<nlohmann::json> stored() const { return preferences->read(QStringLiteral("printer_settings")); }

    std::shared_ptr<InMemoryKeyValueStore> preferences;
    std::shared_ptr<FakePrinterPlatform> platform = std::make_shared<FakePrinterPlatform>();
    std::unique_ptr<QWidget> window;
    std::shared_ptr<bool> closed;
    QStringList banners;
};

TEST_F(PrinterSettingsDialogTest, PaperHints)
{
    InvoiceLayout slim;
    slim.design = QStringLiteral("slim");
    // The "slim" design stands for 80 mm, so with automatic paper the hint names that size.
    // Picking 58 mm by hand makes the layout irrelevant, and the hint says so.
    QDialog *dialog = open(slim);
    EXPECT_TRUE(control<QPushButton>(dialog, "printer-paper-auto")->isChecked());
    EXPECT_EQ(text(dialog, "printer-paper-hint"), QStringLiteral("Follows this branch's invoice layout: 80 mm."));
    QTest::mouseClick(control<QPushButton>(dialog, "printer-paper-58"), Qt::LeftButton);
    EXPECT_EQ(text(dialog, "printer-paper-hint"),
              QStringLiteral("Every receipt on this device uses this size, whatever the invoice layout says."));
    clickButton(dialog, QStringLiteral("printer-settings-cancel"));
    ASSERT_TRUE(spinUntil([this] { return *closed; }));
    // Cancelling must not write anything, not even the defaults, although the paper was changed in
    // the dialog.
    EXPECT_EQ(stored(), std::nullopt);

    dialog = open();
    EXPECT_EQ(text(dialog, "printer-paper-hint"), QStringLiteral("This branch has no invoice layout yet, so receipts use A4."));
    dialog->reject();
}

TEST_F(PrinterSettingsDialogTest, WithoutDirectPrintingTheStoredPrinterIsKept)
{
    storeSettings(R"({"paper":"80","printer_url":"ipp://front","printer_name":"Front desk","auto_print":true})");
    // The platform can neither print directly nor list its printers.
    platform->caps = {false, false};
    QDialog *dialog = open();
    EXPECT_TRUE(control(dialog, "printer-direct-unsupported")->isVisible());
    // The buttons to choose and clear are hidden, yet the name still shows. Saving has to write
    // the printer back unchanged, or a visit to this dialog on such a platform would lose it.
    EXPECT_FALSE(control(dialog, "printer-choose")->isVisible());
    EXPECT_FALSE(control(dialog, "printer-clear")->isVisible());
    EXPECT_EQ(text(dialog, "printer-selected-name"), QStringLiteral("Front desk"));
    clickButton(dialog, QStringLiteral("printer-settings-save"));
    ASSERT_TRUE(spinUntil([this] { return *closed; }));
    EXPECT_EQ(*stored(), nlohmann::json::parse(
                             R"({"paper":"80","printer_url":"ipp://front","printer_name":"Front desk","auto_print":true})"));
    EXPECT_EQ(banners, QStringList{QStringLiteral("Printer settings saved on this device")});
}

TEST_F(PrinterSettingsDialogTest, ChoosingAndRemovingAPrinter)
{
    // Given in an order that is neither by name nor by default, so the picker has to sort: the
    // default printer Zeta comes first, then Alpha and beta by name.
    platform->printers = {{QStringLiteral("ipp://b"), QStringLiteral("beta"), false},
                          {QStringLiteral("ipp://z"), QStringLiteral("Zeta"), true},
                          {QStringLiteral("ipp://a"), QStringLiteral("Alpha"), false}};
    QDialog *dialog = open();
    EXPECT_EQ(text(dialog, "printer-selected-name"), QStringLiteral("None: show the preview before printing"));
    EXPECT_FALSE(control(dialog, "printer-clear")->isVisible());

    // Dismissing the list changes nothing.
    QTest::mouseClick(control<QPushButton>(dialog, "printer-choose"), Qt::LeftButton);
    QDialog *picker = waitForDialog(QStringLiteral("printer-picker"));
    ASSERT_NE(picker, nullptr);
    std::vector<QString> order;
    // This collects all push buttons of the picker, so a further QPushButton there, such as one
    // for cancelling, would break the exact list below.
    for (auto *row : picker->findChildren<QPushButton *>())
        order.push_back(row->objectName());
    EXPECT_THAT(order, ::testing::ElementsAre("printer-option-ipp://z", "printer-option-ipp://a", "printer-option-ipp://b"));
    picker->reject();
    drainEvents();
    // After a dismissed picker the draft has no printer and the choosing state has ended. If it
    // had not, the button would stay disabled and no second try would be possible.
    EXPECT_FALSE(static_cast<PrinterSettingsDialog *>(dialog)->draft().hasPrinter());
    EXPECT_FALSE(static_cast<PrinterSettingsDialog *>(dialog)->choosing());
    EXPECT_TRUE(control(dialog, "printer-choose")->isEnabled());
    EXPECT_TRUE(control(dialog, "printer-choose")->isVisible());
    EXPECT_EQ(visibleDialogCount(), 1);

    QTest::mouseClick(control<QPushButton>(dialog, "printer-choose"), Qt::LeftButton);
    // Writes the dialogs and their visibility to the log; nothing is checked here.
    for (auto *w : QApplication::allWidgets())
        if (qobject_cast<QDialog *>(w))
            qDebug() << "dialog" << w->objectName() << w->isVisible() << w->isHidden();
    picker = waitForDialog(QStringLiteral("printer-picker"));
    ASSERT_NE(picker, nullptr);
    // Each row's object name ends in the printer's address, so the choice does not depend on its
    // position.
    clickButton(picker, QStringLiteral("printer-option-ipp://a"));
    drainEvents();
    EXPECT_EQ(text(dialog, "printer-selected-name"), QStringLiteral("Alpha"));
    EXPECT_TRUE(control(dialog, "printer-clear")->isVisible());
    // The hint depends on the printer as well as on the option: with one chosen the receipt goes
    // straight to it, and once it is cleared the preview opens instead.
    EXPECT_EQ(text(dialog, "printer-auto-print-hint"),
              QStringLiteral("The receipt goes straight to the default printer, without asking."));

    QTest::mouseClick(control<QPushButton>(dialog, "printer-clear"), Qt::LeftButton);
    EXPECT_FALSE(control(dialog, "printer-clear")->isVisible());
    EXPECT_EQ(text(dialog, "printer-auto-print-hint"), QStringLiteral("The receipt preview opens without asking first."));
    dialog->reject();
}

TEST_F(PrinterSettingsDialogTest, ListingErrors)
{
    QDialog *dialog = open();
    QTest::mouseClick(control<QPushButton>(dialog, "printer-choose"), Qt::LeftButton);
    drainEvents();
    // An empty list opens no picker; the message appears in the settings dialog, and the button
    // stays usable for another try.
    EXPECT_EQ(findDialog(QStringLiteral("printer-picker")), nullptr);
    EXPECT_EQ(text(dialog, "printer-settings-error"),
              QStringLiteral("No printers were found. Check that the printer is on and connected."));
    EXPECT_TRUE(control(dialog, "printer-choose")->isEnabled());

    // A failed listing has its own text, so the user can tell it from a list with no printers.
    platform->failList = true;
    QTest::mouseClick(control<QPushButton>(dialog, "printer-choose"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(text(dialog, "printer-settings-error"), QStringLiteral("Unable to list the printers. Please try again."));

    // Without a list, the service's own chooser answers.
    platform->caps = {true, false};
    // The picked printer has no name, so the dialog shows its address.
    platform->picked = SystemPrinter{QStringLiteral("ipp://own"), std::nullopt, false};
    dialog->reject();
    // Opened again after the platform changed. The new dialog must not carry over the error of the
    // old one, which is checked below.
    dialog = open();
    QTest::mouseClick(control<QPushButton>(dialog, "printer-choose"), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(text(dialog, "printer-selected-name"), QStringLiteral("ipp://own"));
    EXPECT_FALSE(control(dialog, "printer-settings-error")->isVisible());
    dialog->reject();
}

TEST_F(PrinterSettingsDialogTest, FailedSaveKeepsTheDialogOpen)
{
    QDialog *dialog = open();
    QTest::mouseClick(control<QCheckBox>(dialog, "printer-auto-print"), Qt::LeftButton);
    // Set after the dialog is open, so that just the save fails.
    preferences->setFailWrites(true);
    clickButton(dialog, QStringLiteral("printer-settings-save"));
    drainEvents();
    // A failed save keeps the dialog, the ticked option and an enabled save button, and shows no
    // success banner. The second click can then save the same draft without entering it again.
    EXPECT_FALSE(*closed);
    EXPECT_EQ(text(dialog, "printer-settings-error"), QStringLiteral("Unable to save the printer settings. Please try again."));
    EXPECT_TRUE(control(dialog, "printer-settings-save")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>(dialog, "printer-auto-print")->isChecked());
    EXPECT_TRUE(banners.isEmpty());
    preferences->setFailWrites(false);
    clickButton(dialog, QStringLiteral("printer-settings-save"));
    ASSERT_TRUE(spinUntil([this] { return *closed; }));
    EXPECT_EQ(stored()->at("auto_print"), true);
}

} // namespace
} // namespace quillomar::test

namespace quillomar::test {
namespace {

// The preview shows every page of the document and saves the very bytes it was given.
TEST_F(PrinterSettingsDialogTest, PreviewPagesAndSavedBytes)
{
    // A model built by hand, without a sale or a mapper, since the page count and the bytes are
    // what matters here.
    ReceiptModel model;
    model.number = QStringLiteral("INV-7");
    for (int i = 0; i < 70; ++i)
        model.items.push_back({QStringLiteral("Item %1").arg(i), {}, QStringLiteral("1"), QStringLiteral("1.00"),
                               QStringLiteral("1.00"), QStringLiteral("0.00"), {}});
    const ReceiptDocument document = ReceiptPageCreator::build(model, std::nullopt, ReceiptPaper::a4);
    // Seventy items have to fill more than one A4 page; with a single page the loop below would
    // prove little.
    ASSERT_GE(document.pageCount(), 2);
    // Rendered once. The dialog gets this array, and the saved file is compared with it byte for
    // byte.
    const QByteArray pdf = document.toPdf();
    // 760 is the preview width that belongs to A4.
    auto *preview = new ReceiptPreviewDialog(document, pdf, ReceiptPaperFormat::pageFormat(ReceiptPaper::a4),
                                             QStringLiteral("receipt-INV-7.pdf"), 760, window.get());
    startDetached(execDialog(preview));
    drainEvents();
    // Page labels are numbered from 1, not from 0.
    for (int page = 1; page <= document.pageCount(); ++page)
        EXPECT_NE(preview->findChild<QLabel *>(QStringLiteral("receipt-preview-page-%1").arg(page)), nullptr) << page;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(preview->saveTo(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);
    clickButton(preview, QStringLiteral("receipt-preview-close"));
    drainEvents();
}

} // namespace
} // namespace quillomar::test
