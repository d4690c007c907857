// quillomar-camera-scan [--lang en|ar] [--size 1024x768] [--picture code.png]
//                       [--product CODE=NAME ...] [--quit-after MS] [--shot out.png]
//
// Opens the camera scanning sheet over an empty window, to look at it: the sales screen offers
// no control that opens it. Without --picture it uses the machine's camera (on a machine
// without one the sheet says the camera is unavailable); with --picture the camera shows that
// picture over and over, so its code is read as if held in front of a camera. A code listed
// with --product is found as that product; any other code is unknown. Each detected code is
// printed on its own line. --shot saves a picture of the window after --quit-after (default
// 1500 ms with --shot), then quits.
#include "localization/app_locale.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/barcode_scanner/barcode_lookup.h"
#include "packages/barcode_scanner/camera/picture_camera_scanner.h"
#include "packages/barcode_scanner/presentation/camera_scanner_sheet.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/app_theme.h"
#include "styles/theme_controller.h"
#include "widgets/alert_dialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QMap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace quillomar;

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "quillomar-camera-scan: %s\n", qPrintable(message));
    return 1;
}

QCoro::Task<> run(QWidget *window, CameraScanSession::CodeAction onCode, CameraScannerFactory camera, QTimer *feeder)
{
    co_await showCameraScannerSheet(window, std::move(onCode), std::move(camera));
    // The still camera goes with the sheet: no more pictures for it.
    feeder->stop();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the camera scanning sheet."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lang"), QStringLiteral("en or ar (default en)."), QStringLiteral("code"),
                      QStringLiteral("en")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size (default 1024x768)."), QStringLiteral("WxH"),
                      QStringLiteral("1024x768")});
    parser.addOption({QStringLiteral("picture"), QStringLiteral("A picture the camera shows instead of a device."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("product"), QStringLiteral("A code found as a product (repeatable)."),
                      QStringLiteral("CODE=NAME")});
    parser.addOption({QStringLiteral("quit-after"), QStringLiteral("Quit after this many milliseconds."),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("shot"), QStringLiteral("Save a picture of the window before quitting."),
                      QStringLiteral("file")});
    parser.process(app);

    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0)
        return fail(QStringLiteral("--size takes WIDTHxHEIGHT"));
    QMap<QString, QString> products;
    for (const QString &entry : parser.values(QStringLiteral("product"))) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return fail(QStringLiteral("--product takes CODE=NAME"));
        products.insert(entry.left(equals), entry.mid(equals + 1));
    }
    QImage picture;
    if (parser.isSet(QStringLiteral("picture")) && !picture.load(parser.value(QStringLiteral("picture"))))
        return fail(QStringLiteral("cannot read the picture ") + parser.value(QStringLiteral("picture")));

    const bool arabic = parser.value(QStringLiteral("lang")) == QStringLiteral("ar");
    const AppLocale locale = arabic ? AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))
                                    : AppLocale(QStringLiteral("en"), QStringLiteral("US"));
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(locale);
    QGuiApplication::setLayoutDirection(LocalizationService::directionFor(locale));
    auto theme = ServiceRegistry::instance().putPermanent(std::make_shared<ThemeController>());
    theme->setTheme(AppTheme::forLocale(locale.toQLocale(), Brightness::light));

    // The window hosts the sheet as the application's root hosts its dialogs.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillomar"));
    window.setProperty(OverlayDialog::kHostProperty, true);
    window.resize(size[0].toInt(), size[1].toInt());
    window.show();

    CameraScannerFactory camera;
    QTimer feeder;
    if (!picture.isNull()) {
        camera = [&feeder, picture] {
            auto still = std::make_unique<PictureCameraScanner>();
            QObject::connect(&feeder, &QTimer::timeout, [still = still.get(), picture] { still->feed(picture); });
            return still;
        };
        feeder.start(100);
    }
    const auto onCode = [products](const QString &code) {
        std::printf("%s\n", qPrintable(code));
        std::fflush(stdout);
        BarcodeLookup found;
        if (products.contains(code)) {
            ProductUIModel product;
            product.name = products.value(code);
            found.product = product;
        }
        return found;
    };
    startDetached(run(&window, onCode, camera, &feeder));

    const bool shot = parser.isSet(QStringLiteral("shot"));
    if (parser.isSet(QStringLiteral("quit-after")) || shot) {
        const int after = parser.isSet(QStringLiteral("quit-after")) ? parser.value(QStringLiteral("quit-after")).toInt() : 1500;
        QTimer::singleShot(after, &app, [&] {
            if (shot)
                window.grab().save(parser.value(QStringLiteral("shot")));
            feeder.stop();
            QCoreApplication::quit();
        });
    }
    return app.exec();
}
