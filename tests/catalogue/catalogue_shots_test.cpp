// Pictures of the catalogue panel for a person to look at: with pictures and lettered tiles, a
// search without result, the add-product dialog with its field errors and the on-screen
// keyboard, at 1920x1080 and 1024x768, in English and in Arabic. Runs only when
// QUILLOMAR_SHOTS_DIR names a folder.
#include "catalogue_fixture.h"

#include "widgets/widget_test_support.h"

#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/keyboard/keyboard_controller.h"
#include "features/keyboard/presentation/keyboard_overlay.h"
#include "features/products/domain/add_product_controller.h"
#include "features/products/presentation/add_product_dialog.h"
#include "features/tax/data/repository/tax_repository.h"
#include "features/units/data/repository/units_repository.h"
#include "features/business_locations/data/repository/business_location_repository.h"
#include "overlay_host.h"
#include "runtime/detached_task.h"
#include "support/screenshots.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPainter>
#include <QStackedWidget>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace quillomar::test {
namespace {

// Draws a 480x360 gradient with a translucent disc and the label, and returns it as PNG bytes. The
// image's memory starts uninitialised, so the gradient has to fill the whole rectangle before
// anything is drawn over it.
QByteArray picturePng(const QString &label, QColor colour)
{
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 360);
    gradient.setColorAt(0, colour.lighter(150));
    gradient.setColorAt(1, colour.darker(120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QPoint(240, 170), 110, 110);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    // The painter lets go of the image before it is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds one stored shop, one catalogue and one keyboard for the whole test, while each window is
// built anew. What a scene changes in the shared controllers therefore has to be undone before the
// next scene.
class CatalogueShots : public ShotTest<WidgetTest> {
protected:
    // Pictures arrive from the picture server first (see save).
    CatalogueShots() { shotSettleMs_ = 0; }
    void SetUp() override
    {
        // The base decides whether the test is skipped. When it is, nothing below is created, and
        // TearDown leaves by the same check.
        ShotTest::SetUp();
        if (skipped())
            return;

        // A picture server on the loopback address.
        const std::vector<std::pair<QString, QColor>> pictures = {
            {"latte", QColor(0x8D, 0x6E, 0x63)}, {"croissant", QColor(0xF9, 0xA8, 0x25)}, {"matcha", QColor(0x43, 0xA0, 0x47)},
            {"cold brew", QColor(0x37, 0x47, 0x4F)}};
        for (const auto &[name, colour] : pictures) {
            // The handler keeps its own copy of the bytes, because it answers requests long after
            // this loop variable is gone. Spaces in the label become underscores in the path:
            // "cold brew" is served as /img/cold_brew.png, the name storeShop uses for that item.
            const QByteArray png = picturePng(name, colour);
            server_.route(QStringLiteral("/img/%1.png").arg(QString(name).replace(' ', '_')),
                          [png] { return QHttpServerResponse("image/png", png); });
        }
        // As a child of server_ the socket is deleted with it. Listening without a port number
        // lets the system pick a free one, so base_ can be put together only after listen has
        // succeeded.
        tcp_ = new QTcpServer(&server_);
        ASSERT_TRUE(tcp_->listen(QHostAddress::LocalHost));
        server_.bind(tcp_);
        base_ = QStringLiteral("http://127.0.0.1:%1/img/").arg(tcp_->serverPort());

        ASSERT_TRUE(db_.isValid());
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        runTask(openBoxDatabase(db_.filePath(QStringLiteral("db")), newProtectedStore()));
        // Needs base_ for the picture addresses and an open database for the rows, so it comes
        // after both and before the controllers are built.
        storeShop();
        auto list = std::make_shared<VariationListController>(
            std::make_shared<VariationRepositoryImpl>(), std::make_shared<ProductRepositoryImpl>(),
            std::make_shared<BrandRepositoryImpl>(), std::make_shared<CategoryRepositoryImpl>());
        catalogue = std::make_shared<HomeRightController>(list, [] { return QStringLiteral("1"); });
        catalogue->onInit();
        keyboard = ServiceRegistry::instance().putPermanent<KeyboardController>(
            std::make_shared<KeyboardController>(std::make_shared<KeyboardRepositoryImpl>()));
        // The factory reads keyboard through the fixture when it runs, so keyboard is assigned
        // above, before the dialog controller can be asked for.
        ServiceRegistry::instance().lazyPut<AddProductController>([this] {
            return std::make_shared<AddProductController>(keyboard, std::make_shared<UnitsRepositoryImpl>(),
                                                          std::make_shared<BusinessLocationRepoImpl>(),
                                                          std::make_shared<CategoryRepositoryImpl>(), std::make_shared<TaxRepositoryImpl>(),
                                                          std::make_shared<ProductRepositoryImpl>(), [] { return QStringLiteral("1"); });
        });
    }
    void TearDown() override
    {
        if (skipped())
            return;
        ShotTest::TearDown();
        catalogue.reset();
        // An ASSERT that fails in SetUp still leads here, possibly before the database was opened,
        // hence the check.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    void storeShop()
    {
        struct Item {
            const char *name;
            const char *code;
            const char *category;
            const char *categoryName;
            const char *brand;
            const char *price;
            const char *stock;
            const char *picture;
        };
        // The rows cover the looks a tile can have: with and without a picture, stock of 40, 0 and
        // -2, a name too long for one line, and an Arabic name. That one is written in escapes and
        // read back with fromUtf8.
        const std::vector<Item> items = {
            {"Caffe latte", "LAT-12", "1", "Coffee", "1", "4.5", "40", "latte"},
            {"Butter croissant", "CRO-01", "2", "Bakery", "2", "2.75", "12", "croissant"},
            {"Matcha green tea", "MAT-33", "3", "Tea", "3", "5", "9", "matcha"},
            {"Cold brew 500ml", "CB-500", "1", "Coffee", "1", "6.25", "0", "cold_brew"},
            {"Espresso double shot", "ESP-02", "1", "Coffee", "1", "3", "60", nullptr},
            {"Blueberry muffin", "MUF-07", "2", "Bakery", "2", "3.2", "5", nullptr},
            {"Earl grey", "TEA-EG", "3", "Tea", "4", "2.9", "22", nullptr},
            {"Oat milk 1 L", "OAT-1L", "4", "Grocery", "5", "3.95", "-2", nullptr},
            {"Chocolate chip cookie, extra large and very long name", "COO-9", "2", "Bakery", "2", "1.8", "31", nullptr},
            {"\u0642\u0647\u0648\u0629 \u0639\u0631\u0628\u064A\u0629", "ARB-1", "1", "Coffee", "1", "4", "18", nullptr},
            {"Sparkling water", "WAT-05", "4", "Grocery", "6", "1.25", "100", nullptr},
            {"Banana bread", "BAN-3", "2", "Bakery", "2", "3.5", "7", nullptr},
        };
        std::vector<std::pair<BoxKey, RecordPtr>> rows;
        int id = 1;
        for (const Item &item : items) {
            // The innermost braces make variation_location_details an array holding one object,
            // the stock at location "1". A brand of "2" gets the name "Brand 2".
            nlohmann::json extra = {{"category_id", item.category}, {"category", item.categoryName}, {"brand_id", item.brand},
                                    {"brand_name", std::string("Brand ") + item.brand}, {"sell_price_inc_tax", item.price},
                                    {"default_sell_price", item.price},
                                    {"variation_location_details", {{{"location_id", "1"}, {"qty_available", item.stock}}}}};
            // Without a picture the key is left out altogether rather than set to an empty
            // address.
            if (item.picture)
                extra["product_image_url"] = (base_ + QString::fromLatin1(item.picture) + QStringLiteral(".png")).toStdString();
            auto row = VariationModel::fromJson(shopRow(id++, QString::fromUtf8(item.name), QString::fromLatin1(item.code), extra));
            rows.emplace_back(BoxKey(row->modelId()), row);
        }
        PosBoxManager::variationBox().putAll(rows);
    }

    // A window of that size with the panel in the root's overlay host.
    std::unique_ptr<QWidget> shotWindow(QSize size)
    {
        // The caller owns the window and, through it, all the widgets made here. host_ and view_
        // point into the newest window and are valid only while that window lives.
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host_ = new OverlayHost(window.get());
        layout->addWidget(host_);
        auto *page = new QWidget;
        auto *pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(12, 12, 12, 12);
        view_ = new HomeRightView(catalogue, page);
        pageLayout->addWidget(view_);
        host_->screens()->addWidget(page);
        window->setWindowTitle(QStringLiteral("Quillomar POS"));
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        return window;
    }

    void save(QWidget *window, const QString &name)
    {
        drainEvents();
        // The condition is never true, so the event loop runs for the full 600 ms. It has to run
        // rather than sleep, because the picture server answers from this same thread.
        spinUntil([] { return false; }, 600); // pictures arrive
        window->repaint();
        ShotTest::save(window, name);
    }

    void scenes(const QString &suffix)
    {
        // Takes four pictures per size, so eight per call, with names such as
        // catalogue_1920x1080_en. The window goes at the end of each round, but the catalogue
        // stays, so its search and filters are cleared first.
        for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
            const QString tag = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(suffix);
            catalogue->onProductSearch(QString());
            catalogue->clearCategoryAndBrand();
            auto window = shotWindow(size);
            save(window.get(), QStringLiteral("catalogue_") + tag);

            // The search filters 250 ms after the last change, and the wait inside save is longer
            // than that, so the picture shows the filtered result.
            view_->searchSection()->bar()->field()->setText(QStringLiteral("no such thing"));
            save(window.get(), QStringLiteral("catalogue_no_result_") + tag);
            // Without this the keyboard picture would still show the empty result.
            view_->searchSection()->bar()->clearSearchNow();

            keyboard->initNormal();
            host_->keyboardSlot()->setKeyboard(new KeyboardOverlay(keyboard));
            host_->keyboardSlot()->setNumeric(false);
            save(window.get(), QStringLiteral("catalogue_keyboard_") + tag);
            // The keyboard controller outlives this window, so it is dismissed as well as taken
            // out of the slot. The dialog picture is then taken without the overlay.
            keyboard->onKeyboardDismissed();
            host_->keyboardSlot()->setKeyboard(nullptr);

            auto *dialog = new AddProductDialog(window.get());
            // The dialog runs as a detached task so that this function can go on to click in it
            // and photograph it while it is open. Saving the untouched form brings up the field
            // errors.
            startDetached(execDialog(dialog));
            waitForDialog(QStringLiteral("add-product-dialog"));
            clickButton(dialog, QStringLiteral("product_save"));
            save(window.get(), QStringLiteral("add_product_errors_") + tag);
            // Closing the dialog lets the detached task end, and draining the events gives it the
            // chance to do so before the window, the dialog's parent, is destroyed at the end of
            // the round.
            dialog->done(QDialog::Rejected);
            drainEvents();
        }
    }

    std::shared_ptr<HomeRightController> catalogue;
    std::shared_ptr<KeyboardController> keyboard;

private:
    QString base_;
    QHttpServer server_;
    QTcpServer *tcp_ = nullptr;
    QTemporaryDir db_;
    OverlayHost *host_ = nullptr;
    HomeRightView *view_ = nullptr;
};

TEST_F(CatalogueShots, EnglishAndArabic)
{
    // The suffix only names the files and selects no language. The locale is switched between the
    // two calls, and as scenes builds new windows, the second set is created under the Arabic
    // locale.
    scenes(QStringLiteral("en"));
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    scenes(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar::test
