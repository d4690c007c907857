// The camera scanning sheet over pictures of real codes drawn with zint and read back by the
// camera's own reader: what is added while a code is held in view, the status line, the error
// view, the application lifecycle and closing; and the machine's own camera, which this test
// machine does not have.
#include "catalogue_fixture.h"

#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/barcode_scanner/barcode_lookup.h"
#include "packages/barcode_scanner/camera/barcode_image_reader.h"
#include "packages/barcode_scanner/camera/picture_camera_scanner.h"
#include "packages/barcode_scanner/camera/platform_camera_scanner.h"
#include "packages/barcode_scanner/presentation/barcode_scanner_service.h"
#include "packages/barcode_scanner/presentation/camera_scanner_sheet.h"
#include "runtime/clock.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "support/screenshots.h"
#include "widgets/alert_dialog.h"
#include "widgets/glyph_icons.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <zint.h>

namespace quillomar::test {
namespace {

// A camera picture of a code drawn by zint: the symbol, 3 pixels a module, on white in the
// middle of a grey 800 x 600 frame.
QImage pictureOf(int symbology, const QString &content)
{
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    symbol->symbology = symbology;
    symbol->scale = 1.5f; // 3 pixels a module
    symbol->show_hrt = 0;
    const QByteArray data = content.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                                  int(data.size()), 0);
    EXPECT_LT(status, ZINT_ERROR) << symbol->errtxt;
    QImage code(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB888);
    for (int row = 0; row < code.height(); ++row)
        std::memcpy(code.scanLine(row), symbol->bitmap + std::size_t(row) * std::size_t(code.width()) * 3,
                    std::size_t(code.width()) * 3);
    QImage frame(800, 600, QImage::Format_RGB32);
    frame.fill(QColor(120, 120, 120));
    QPainter painter(&frame);
    const QRect paper = QRect(QPoint(0, 0), code.size() + QSize(60, 60));
    const QPoint corner((frame.width() - paper.width()) / 2, (frame.height() - paper.height()) / 2);
    painter.fillRect(paper.translated(corner), Qt::white);
    painter.drawImage(corner + QPoint(30, 30), code);
    return frame;
}

QImage emptyPicture()
{
    QImage frame(800, 600, QImage::Format_RGB32);
    frame.fill(QColor(120, 120, 120));
    return frame;
}

struct Symbol {
    const char *name;
    int symbology;
    QString drawn;
    QString read; // what the reader gives back (EAN-13 with its check digit)
};

// Opens the sheet over the window and sets *closed once it has closed.
QCoro::Task<> openSheetOver(QWidget *window, CameraScanSession::CodeAction onCode, CameraScannerFactory camera,
                            bool *closed)
{
    co_await showCameraScannerSheet(window, std::move(onCode), std::move(camera));
    *closed = true;
}

// Runs the search field's camera action and sets *closed once its sheet has closed.
QCoro::Task<> scanFromSearchField(ProductBar *bar, CameraScannerFactory camera, bool *closed)
{
    co_await bar->scanWithCamera(std::move(camera));
    *closed = true;
}

const Symbol kSymbols[] = {
    {"Code 128", BARCODE_CODE128, QStringLiteral("QM-0042"), QStringLiteral("QM-0042")},
    {"EAN-13", BARCODE_EANX, QStringLiteral("590123412345"), QStringLiteral("5901234123457")},
    {"QR", BARCODE_QRCODE, QStringLiteral("LATTE-12"), QStringLiteral("LATTE-12")},
};

class CameraSheetTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        Clock::setCurrent(&clock);
        // The sheet's texts in English, so that the tests read what a cashier reads.
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    }
    void TearDown() override
    {
        sheet.reset();
        ServiceRegistry::instance().remove<LocalizationState>(true);
        Clock::setCurrent(nullptr);
        CatalogueFixture::TearDown();
    }

    // A sheet over a picture camera; the code action answers from `products` (code to name)
    // and records every code it is given.
    CameraScannerSheet &openSheet(CameraScanner::Error failure = CameraScanner::Error::none)
    {
        auto picture = std::make_unique<PictureCameraScanner>();
        picture->failWith(failure);
        camera = picture.get();
        sheet = std::make_unique<CameraScannerSheet>(
            [this](const QString &code) {
                handled.append(code);
                BarcodeLookup found;
                if (products.contains(code)) {
                    ProductUIModel product;
                    product.name = products.value(code);
                    found.product = product;
                }
                return found;
            },
            std::move(picture));
        // Not shown on screen: window activation would count as application lifecycle changes.
        sheet->resize(640, 560);
        return *sheet;
    }
    // Holds the picture in front of the camera until the camera has read it.
    void show(const QImage &picture)
    {
        const int before = camera->picturesRead();
        camera->feed(picture);
        ASSERT_TRUE(spinUntil([&] { return camera->picturesRead() > before; }, 20000));
    }
    QString statusText() const { return sheet->findChild<QLabel *>(QStringLiteral("camera-scan-status"))->accessibleName(); }
    Glyph statusGlyph() const { return sheet->findChild<GlyphView *>(QStringLiteral("camera-scan-status-icon"))->glyph(); }
    // What the platform sends the application when its state changes.
    static void becomes(Qt::ApplicationState state)
    {
        QApplicationStateChangeEvent change(state);
        QCoreApplication::sendEvent(qApp, &change);
    }
    QWidget *errorView() const { return sheet->findChild<QWidget *>(QStringLiteral("camera-scan-error")); }

    FakeClock clock;
    QMap<QString, QString> products;
    QStringList handled;
    PictureCameraScanner *camera = nullptr;
    std::unique_ptr<CameraScannerSheet> sheet;
};

TEST_F(CameraSheetTest, TheReaderReadsCode128Ean13AndQrFromACameraPicture)
{
    for (const Symbol &symbol : kSymbols) {
        SCOPED_TRACE(symbol.name);
        EXPECT_EQ(readBarcodes(pictureOf(symbol.symbology, symbol.drawn)), QStringList{symbol.read});
    }
    EXPECT_TRUE(readBarcodes(emptyPicture()).isEmpty());
    EXPECT_TRUE(readBarcodes(QImage()).isEmpty());
}

TEST_F(CameraSheetTest, ACodeHeldInViewIsAddedOnceAgainAfterItLeftTheViewAndAnotherCodeAtOnce)
{
    const QImage other = pictureOf(BARCODE_CODE128, QStringLiteral("OTHER-9"));
    for (const Symbol &symbol : kSymbols) {
        SCOPED_TRACE(symbol.name);
        handled.clear();
        products = {{symbol.read, QStringLiteral("Latte")}, {QStringLiteral("OTHER-9"), QStringLiteral("Mocha")}};
        openSheet();
        EXPECT_EQ(statusText(), translate(QStringLiteral("camera_scan_hint")));
        EXPECT_EQ(statusGlyph(), Glyph::qrScanner);
        const QImage code = pictureOf(symbol.symbology, symbol.drawn);

        show(code);
        EXPECT_EQ(handled, QStringList{symbol.read});
        EXPECT_EQ(statusText(), translateParams(QStringLiteral("camera_scan_added"), {{QStringLiteral("name"), QStringLiteral("Latte")}}));
        EXPECT_EQ(statusGlyph(), Glyph::check);
        // Held in view for three seconds: every reading renews the suppression.
        for (int i = 0; i < 15; ++i) {
            clock.advance(200);
            show(code);
        }
        EXPECT_EQ(handled, QStringList{symbol.read});
        // Out of view (pictures without a code) for 1.5 s, then back: added again.
        clock.advance(750);
        show(emptyPicture());
        clock.advance(750);
        show(code);
        EXPECT_EQ(handled, QStringList({symbol.read, symbol.read}));
        // Out of view for a moment only: still the same code, still suppressed.
        clock.advance(1499);
        show(code);
        EXPECT_EQ(handled.size(), 2);
        // A different code is taken at once, and the first one straight after it.
        clock.advance(10);
        show(other);
        clock.advance(10);
        show(code);
        EXPECT_EQ(handled, QStringList({symbol.read, symbol.read, QStringLiteral("OTHER-9"), symbol.read}));
        sheet.reset();
    }
}

TEST_F(CameraSheetTest, AnUnknownCodeShowsTheCodeAndTheErrorIconAndNoMessageBar)
{
    // The code action the search field would give it: the scanner service without messages.
    store({shopRow(1, QStringLiteral("Flat white"), QStringLiteral("QM-0042"))});
    load();
    BarcodeScannerService scanner(catalogue);
    QStringList messages;
    scanner.setMessageSink([&](const QString &key) { messages.append(key); });
    auto picture = std::make_unique<PictureCameraScanner>();
    camera = picture.get();
    sheet = std::make_unique<CameraScannerSheet>([&](const QString &code) { return scanner.handleCode(code, false); },
                                                 std::move(picture));
    sheet->resize(640, 560);

    show(pictureOf(BARCODE_CODE128, QStringLiteral("NOPE-77")));
    EXPECT_EQ(statusText(), translateParams(QStringLiteral("camera_scan_unknown"), {{QStringLiteral("code"), QStringLiteral("NOPE-77")}}));
    EXPECT_TRUE(statusText().contains(QStringLiteral("NOPE-77")));
    EXPECT_EQ(statusGlyph(), Glyph::error);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u',').toStdString();
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("scan-message")), nullptr);
    EXPECT_TRUE(added().empty());

    clock.advance(10);
    show(pictureOf(BARCODE_QRCODE, QStringLiteral("QM-0042")));
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added().front()->name, QStringLiteral("Flat white"));
    EXPECT_EQ(statusGlyph(), Glyph::check);
}

// The search field's camera action as a caller starts it: the field gives up the focus, the
// sheet opens over the window, and a code read from a picture adds its product through the
// registered scanner without a message bar, as does a code that matches nothing.
TEST_F(CameraSheetTest, TheSearchFieldsCameraActionAddsTheProductWithoutAMessageBar)
{
    store({shopRow(1, QStringLiteral("Flat white"), QStringLiteral("QM-0042"))});
    load();
    // The scanner's own message bar, which a message would show over the window. The test keeps
    // the scanner until the sheet is gone.
    const auto scanner = ServiceRegistry::instance().put(std::make_shared<BarcodeScannerService>(catalogue));
    auto window = std::make_unique<QWidget>();
    window->setProperty(OverlayDialog::kHostProperty, true);
    window->resize(1024, 768);
    auto *bar = new ProductBar({}, QString(), window.get());
    bar->setGeometry(12, 12, 600, 48);
    window->show();
    QApplication::setActiveWindow(window.get());
    bar->field()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return bar->field()->hasFocus(); }));

    bool closed = false;
    startDetached(scanFromSearchField(
        bar,
        [this] {
            auto picture = std::make_unique<PictureCameraScanner>();
            camera = picture.get();
            return picture;
        },
        &closed));
    auto *dialog = window->findChild<QDialog *>(QStringLiteral("camera-scan-dialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(bar->field()->hasFocus());

    show(pictureOf(BARCODE_CODE128, QStringLiteral("NOPE-77")));
    clock.advance(10);
    show(pictureOf(BARCODE_CODE128, QStringLiteral("QM-0042")));
    ASSERT_EQ(added().size(), 1u);
    EXPECT_EQ(added().front()->name, QStringLiteral("Flat white"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("scan-message")), nullptr);

    dialog->reject();
    EXPECT_TRUE(spinUntil([&] { return closed; }));
    // The sheet and its code action go before the scanner does.
    EXPECT_TRUE(spinUntil([] {
        const QWidgetList all = QApplication::allWidgets();
        return std::none_of(all.begin(), all.end(), [](QWidget *w) { return qobject_cast<CameraScannerSheet *>(w); });
    }));
    window.reset();
    drainEvents();
    ServiceRegistry::instance().remove<BarcodeScannerService>(true);
}

TEST_F(CameraSheetTest, CameraErrorsShowTheErrorViewAndARefusedPermissionIsNeverRestarted)
{
    struct Case {
        CameraScanner::Error error;
        const char *text;
        Glyph icon;
        int startsAfterLifecycle; // the first start, plus one when becoming active again restarts it
    };
    for (const Case &c : {Case{CameraScanner::Error::unavailable, "camera_unavailable", Glyph::cameraOff, 2},
                          Case{CameraScanner::Error::permissionDenied, "camera_permission_denied", Glyph::noPhotography, 1},
                          Case{CameraScanner::Error::none, nullptr, Glyph::qrScanner, 2}}) {
        SCOPED_TRACE(c.startsAfterLifecycle);
        openSheet(c.error);
        EXPECT_EQ(camera->starts(), 1) << "the camera starts by itself";
        if (c.text) {
            ASSERT_TRUE(errorView()->isVisibleTo(sheet.get()));
            EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("camera-scan-error-text"))->text(),
                      translate(QLatin1String(c.text)));
            EXPECT_EQ(sheet->findChild<GlyphView *>(QStringLiteral("camera-scan-error-icon"))->glyph(), c.icon);
            EXPECT_FALSE(sheet->findChild<QToolButton *>(QStringLiteral("camera-scan-torch"))->isVisibleTo(sheet.get()));
            // The status line stays usable.
            EXPECT_TRUE(sheet->findChild<QLabel *>(QStringLiteral("camera-scan-status"))->isVisibleTo(sheet.get()));
        } else {
            EXPECT_FALSE(errorView()->isVisibleTo(sheet.get()));
            EXPECT_TRUE(sheet->findChild<QWidget *>(QStringLiteral("camera-scan-preview"))->isVisibleTo(sheet.get()));
        }

        // The application goes to the background and comes back; hidden or suspended it
        // changes nothing.
        becomes(Qt::ApplicationInactive);
        becomes(Qt::ApplicationHidden);
        becomes(Qt::ApplicationSuspended);
        becomes(Qt::ApplicationActive);
        EXPECT_EQ(camera->starts(), c.startsAfterLifecycle);
        EXPECT_EQ(camera->stops(), c.startsAfterLifecycle - 1);
        // Once closed, lifecycle changes touch the camera no more.
        sheet->finish();
        EXPECT_TRUE(camera->isReleased());
        becomes(Qt::ApplicationInactive);
        becomes(Qt::ApplicationActive);
        EXPECT_EQ(camera->starts(), c.startsAfterLifecycle);
        sheet.reset();
    }
}

TEST_F(CameraSheetTest, TheTorchShowsWhileTheCameraRunsAndToggles)
{
    openSheet();
    auto *torch = sheet->findChild<QToolButton *>(QStringLiteral("camera-scan-torch"));
    ASSERT_TRUE(torch->isVisibleTo(sheet.get()));
    EXPECT_EQ(torch->toolTip(), translate(QStringLiteral("camera_torch")));
    EXPECT_FALSE(torch->isChecked());
    torch->click();
    EXPECT_TRUE(camera->isTorchOn());
    EXPECT_TRUE(torch->isChecked());
    torch->click();
    EXPECT_FALSE(camera->isTorchOn());
    camera->stop();
    EXPECT_FALSE(torch->isVisibleTo(sheet.get()));
}

TEST_F(CameraSheetTest, TheSheetStandsAlongTheBottomAndClosingReleasesTheCamera)
{
    struct Case {
        QSize window;
        int height;
    };
    for (const Case &c : {Case{QSize(1024, 768), 576}, Case{QSize(1920, 1080), 600}}) {
        SCOPED_TRACE(c.window.width());
        QWidget window;
        window.setProperty(OverlayDialog::kHostProperty, true);
        window.resize(c.window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        PictureCameraScanner *opened = nullptr;
        bool closed = false;
        startDetached(openSheetOver(
            &window, [](const QString &) { return BarcodeLookup{}; },
            [&]() -> std::unique_ptr<CameraScanner> {
                auto picture = std::make_unique<PictureCameraScanner>();
                opened = picture.get();
                return picture;
            },
            &closed));
        drainEvents();
        auto *found = window.findChild<CameraScannerSheet *>();
        ASSERT_NE(found, nullptr);
        QWidget *panel = found->parentWidget();
        EXPECT_EQ(panel->height(), c.height);
        EXPECT_EQ(panel->geometry().bottom(), window.height() - 1);
        EXPECT_EQ(panel->width(), 640);
        EXPECT_EQ(found->findChild<QLabel *>(QStringLiteral("camera-scan-title"))->toolTip(),
                  translate(QStringLiteral("camera_scan_title")));
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->isRunning());

        auto *close = found->findChild<QToolButton *>(QStringLiteral("camera-scan-close"));
        EXPECT_EQ(close->toolTip(), translate(QStringLiteral("close")));
        QTest::mouseClick(close, Qt::LeftButton);
        // Released as the sheet closes, before it is gone.
        EXPECT_TRUE(opened->isReleased());
        ASSERT_TRUE(spinUntil([&] { return closed; }));
        drainEvents();
        EXPECT_EQ(window.findChild<CameraScannerSheet *>(), nullptr);
    }
}

// This machine has no camera: the real scanner says so at once and the sheet shows it.
TEST_F(CameraSheetTest, TheMachinesOwnCameraAnswersUnavailableWithoutACamera)
{
    auto platform = std::make_unique<PlatformCameraScanner>();
    PlatformCameraScanner *real = platform.get();
    sheet = std::make_unique<CameraScannerSheet>([](const QString &) { return BarcodeLookup{}; }, std::move(platform));
    if (real->error() == CameraScanner::Error::none)
        GTEST_SKIP() << "this machine has a camera";
    sheet->show();
    EXPECT_TRUE(real->isInitialized());
    EXPECT_EQ(real->error(), CameraScanner::Error::unavailable);
    EXPECT_FALSE(real->isRunning());
    EXPECT_FALSE(real->hasTorch());
    ASSERT_TRUE(errorView()->isVisible());
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("camera-scan-error-text"))->text(),
              translate(QStringLiteral("camera_unavailable")));
    sheet.reset(); // released without a camera to let go of
}

// Pictures of the sheet over a window at 1920x1080 and 1024x768, in English and Arabic: a found
// product, an unknown code, and no camera; and the code pictures themselves (for
// quillomar-camera-scan --picture). Runs only when QUILLOMAR_SHOTS_DIR names a folder.
TEST_F(CameraSheetTest, Shots)
{
    const ShotFolder folder = ShotFolder::orSkip();
    if (folder.isEmpty())
        return;
    ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>())->setTheme(AppTheme::light());
    useShotFont(ShotFamilies::packagedOnly);
    const QImage latte = pictureOf(BARCODE_EANX, QStringLiteral("590123412345"));
    const QImage unknown = pictureOf(BARCODE_QRCODE, QStringLiteral("NOPE-77"));
    ASSERT_TRUE(latte.save(folder.file(QStringLiteral("code_ean13"))));
    ASSERT_TRUE(unknown.save(folder.file(QStringLiteral("code_qr_unknown"))));
    products = {{QStringLiteral("5901234123457"), QStringLiteral("Latte")}};
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "EG"}}) {
        const AppLocale locale{QLatin1String(language), QLatin1String(country)};
        LocalizationService::setInterfaceLookupLocale(locale);
        QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            const QString suffix = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(QLatin1String(language));
            for (const bool withCamera : {true, false}) {
                QWidget window;
                window.setProperty(OverlayDialog::kHostProperty, true);
                window.resize(size);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                bool closed = false;
                startDetached(openSheetOver(
                    &window,
                    [&](const QString &code) {
                        BarcodeLookup found;
                        if (products.contains(code)) {
                            found.product = ProductUIModel{};
                            found.product->name = products.value(code);
                        }
                        return found;
                    },
                    [&, withCamera]() -> std::unique_ptr<CameraScanner> {
                        if (!withCamera)
                            return std::make_unique<PlatformCameraScanner>();
                        auto picture = std::make_unique<PictureCameraScanner>();
                        camera = picture.get();
                        return picture;
                    },
                    &closed));
                drainEvents();
                if (withCamera) {
                    show(latte);
                    folder.save(&window, QStringLiteral("camera_sheet_added_") + suffix, 100);
                    clock.advance(10);
                    show(unknown);
                    folder.save(&window, QStringLiteral("camera_sheet_unknown_") + suffix, 100);
                } else {
                    folder.save(&window, QStringLiteral("camera_sheet_no_camera_") + suffix, 100);
                }
                window.findChild<QToolButton *>(QStringLiteral("camera-scan-close"))->click();
                ASSERT_TRUE(spinUntil([&] { return closed; }));
            }
        }
    }
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ServiceRegistry::instance().remove<ThemeController>(true);
}

} // namespace
} // namespace quillomar::test
