// A cashier's day run by the real application against the local back-end: the root window with
// its real binding, routes, start-up download and push job, driven through its controls by their
// names, and checked afterwards on both sides (what the back-end stored, what the device keeps).

#include "backend/local_backend.h"
#include "backend/sample_business.h"

#include "app.h"
#include "binding/app/app_binding.h"
#include "binding/box_table.h"
#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_screen.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/sell/data/model/sells_request.h"
#include "features/shift_drawer/controller/shift_drawer_controller.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "navigation/app_pages.h"
#include "navigation/navigator.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/drop_down_alert/alert_controller.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_online/services/pos_push_to_online_syncer.h"
#include "packages/secure_store/protected_store.h"
#include "runtime/service_registry.h"
#include "support/async.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_printer_platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quillomar::test {
namespace {

// The visible dialog with that object name once it is shown; null after the limit.
QDialog *shownDialog(const QString &objectName, int limitMs = 5000)
{
    QDialog *found = nullptr;
    spinUntil(
        [&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->objectName() == objectName && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        },
        limitMs);
    return found;
}

// An amount held as decimal text (the device's "final_total", the back-end's four-decimal
// text) in cents.
qint64 cents(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return std::llround(value * 100);
}

// A field of the back-end's row as text, whether it came as text or as a number.
QString rowText(const nlohmann::ordered_json &row, const char *name)
{
    const auto it = row.find(name);
    if (it == row.end() || it->is_null())
        return {};
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

class CashierDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        backend::LocalBackendOptions options;
        options.databasePath = dir.filePath(QStringLiteral("backend.sqlite"));
        options.productCount = 40;
        server = std::make_unique<backend::LocalBackend>(options);
        ASSERT_TRUE(server->listen());
        qputenv("QUILLOMAR_API_ORIGIN", server->origin().toString().toUtf8());

        ServiceRegistry::instance().reset();
        LocalizationState::registerFresh();
        LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        protectedStore = std::make_shared<InMemoryProtectedStore>();
        runTask(CacheStorageManager::init(dir.filePath(QStringLiteral("home/cache")), protectedStore));
        runTask(openBoxDatabase(dir.filePath(QStringLiteral("home/db")), protectedStore));
        AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert type) {
            if (type == TypeAlert::error)
                redBanners << message;
        });
    }

    void TearDown() override
    {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        drainEvents();
        root.reset();
        drainEvents();
        AlertController::registered()->detach(this);
        ServiceRegistry::instance().reset();
        drainEvents();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
        server.reset();
        qunsetenv("QUILLOMAR_API_ORIGIN");
    }

    // The program's own root: real binding (the network always reported up), real routes,
    // starting at the splash as the program does.
    void startApplication()
    {
        AppOptions options;
        options.initialBinding = [this]() -> std::unique_ptr<Bindings> {
            return std::make_unique<AppBinding>(
                [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); },
                SellManagerServices::ReturnBuilder{}, StartupSessionFactory{}, printers);
        };
        options.routes = AppPages::routes();
        root = std::make_unique<App>(nullptr, options);
        root->resize(1400, 900);
        root->show();
        root->activateWindow();
    }

    bool reaches(const QString &route, int limitMs = 20000)
    {
        return spinUntil([&] { return root->navigator().currentRoute() == route; }, limitMs);
    }

    // What the screen shows, for a failure's message: the route, the open dialogs, the red
    // banners.
    std::string shown() const
    {
        QStringList parts{root->navigator().currentRoute()};
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            {
                parts << QStringLiteral("dialog ") + dialog->objectName();
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->isVisible() && !label->text().isEmpty())
                        parts << label->text();
            }
        parts << redBanners;
        return parts.join(QLatin1Char('|')).toStdString();
    }

    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        QWidget *screen = root->navigator().currentScreen();
        return screen ? screen->findChild<T *>(name) : nullptr;
    }

    static ServiceRegistry &registry() { return ServiceRegistry::instance(); }
    static InvoiceOrdersController &cart() { return *registry().find<InvoiceOrdersController>(); }

    QTemporaryDir dir;
    std::unique_ptr<backend::LocalBackend> server;
    std::shared_ptr<InMemoryProtectedStore> protectedStore;
    std::shared_ptr<FakePrinterPlatform> printers = std::make_shared<FakePrinterPlatform>();
    std::unique_ptr<App> root;
    QStringList redBanners;
};

TEST_F(CashierDayTest, SignInOpenTheRegisterScanTwoProductsSellForCashAndUploadOnce)
{
    // Sign in with the sample account on a new device.
    startApplication();
    ASSERT_TRUE(reaches(QStringLiteral("/entry")));
    auto *entry = root->navigator().currentScreen()->findChild<SignInForm *>();
    ASSERT_NE(entry, nullptr);
    QTest::keyClicks(entry->usernameField()->input(), QString::fromStdString(server->username()));
    QTest::keyClicks(entry->passwordField()->input(), QString::fromStdString(server->password()));
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);

    // The start-up download completes; the cashier closes its dialog and the till shows.
    QPushButton *done = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            QDialog *syncing = shownDialog(QStringLiteral("syncing_dialog"), 0);
            done = syncing ? syncing->findChild<QPushButton *>(QStringLiteral("done")) : nullptr;
            return (done && done->isVisible()) || root->navigator().currentRoute() == AppPages::home;
        },
        20000))
        << shown();
    if (done && done->isVisible())
        QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(reaches(AppPages::home)) << shown();
    ASSERT_TRUE(spinUntil([&] { return control(QStringLiteral("product-search")) != nullptr; }, 10000));
    ASSERT_GT(PosBoxManager().variationBox().length(), 0);

    // Open the register with a float, through the header's register chip and its dialog.
    auto &drawer = *registry().find<ShiftDrawerController>();
    const auto isOpen = [&] {
        const auto &state = drawer.state.value();
        return state && state->drawerStatus == DrawerStatus::open;
    };
    ASSERT_FALSE(isOpen());
    QDialog *opening = shownDialog(QStringLiteral("open-register-dialog"), 500);
    if (!opening) {
        auto *chip = control<QPushButton>(QStringLiteral("pos-register-chip"));
        ASSERT_TRUE(spinUntil([&] { return (chip = control<QPushButton>(QStringLiteral("pos-register-chip"))); }));
        QTest::mouseClick(chip, Qt::LeftButton);
        opening = shownDialog(QStringLiteral("open-register-dialog"), 1000);
    }
    if (!opening) {
        // The chip shows the register's panel first; its open action asks for the float.
        QDialog *panel = shownDialog(QStringLiteral("shift-drawer-dialog"));
        ASSERT_NE(panel, nullptr) << shown();
        QPushButton *open = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            open = panel->findChild<QPushButton *>(QStringLiteral("drawer-open"));
            return open && open->isVisible() && open->isEnabled();
        })) << shown();
        QTest::mouseClick(open, Qt::LeftButton);
        opening = shownDialog(QStringLiteral("open-register-dialog"));
    }
    ASSERT_NE(opening, nullptr) << shown();
    auto *floatField = opening->findChild<QLineEdit *>(QStringLiteral("opening-cash-field"));
    ASSERT_NE(floatField, nullptr);
    floatField->selectAll();
    QTest::keyClicks(floatField, QStringLiteral("150"));
    QTest::mouseClick(opening->findChild<QPushButton *>(QStringLiteral("confirm-open-drawer")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(isOpen, 10000)) << shown();
    drainEvents(20);
    if (QDialog *panel = shownDialog(QStringLiteral("shift-drawer-dialog"), 0)) {
        QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("shift-drawer-close")), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !panel->isVisible(); })) << shown();
    }

    // Two products by a scanner's key burst into the search field, each ended by Enter.
    auto *search = control<QLineEdit>(QStringLiteral("product-search"));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(spinUntil(
        [&] { return control<HomeRightView>(QStringLiteral("home-right-view"))->listView()->grid()->count() > 0; },
        10000))
        << "the catalogue shows the downloaded products";
    for (const int product : {1, 2}) {
        const std::string code =
            backend::SampleBusiness::catalogueEntry(product).variations.front()["sub_sku"].get<std::string>();
        search->setFocus();
        for (const char ch : code)
            QTest::keyClick(search, ch);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return cart().orders().size() == std::size_t(product); }, 5000))
            << code << " " << shown() << " search: " << search->text().toStdString() << " location: "
            << registry().find<HomeRightController>()->locationId.value().toStdString() << " grid: "
            << control<HomeRightView>(QStringLiteral("home-right-view"))->listView()->grid()->count();
    }
    EXPECT_EQ(search->text(), QString());
    drainEvents(20);

    // Cash with change: the cashier tenders the next whole 100 above the total.
    const qsizetype before = PosBoxManager().sellsBox().length();
    auto *cash = control(QStringLiteral("quick-cash"));
    ASSERT_NE(cash, nullptr);
    QTest::mouseClick(cash, Qt::LeftButton);
    QDialog *tendered = shownDialog(QStringLiteral("tendered-cash-dialog"));
    ASSERT_NE(tendered, nullptr);
    auto *input = tendered->findChild<QLineEdit *>(QStringLiteral("tendered-input"));
    ASSERT_NE(input, nullptr);
    const qint64 payable = cents(input->text());
    ASSERT_GT(payable, 0);
    const qint64 given = (payable / 10000 + 1) * 10000;
    input->selectAll();
    QTest::keyClicks(input, QString::number(given / 100));
    auto *confirm = tendered->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return PosBoxManager().sellsBox().length() == before + 1 && cart().orders().empty(); },
                          10000))
        << shown();

    // The one stored sale: final, the payable total, the change given back.
    std::shared_ptr<const SellsRequest> sale;
    for (const auto &key : PosBoxManager().sellsBox().keys())
        sale = PosBoxManager().sellsBox().get<SellsRequest>(key);
    ASSERT_NE(sale, nullptr);
    ASSERT_TRUE(sale->invoiceNo && sale->finalTotal);
    EXPECT_EQ(cents(*sale->finalTotal), payable);
    ASSERT_TRUE(sale->changeReturn);
    EXPECT_EQ(std::llround(*sale->changeReturn * 100), given - payable);
    const QString invoiceNo = *sale->invoiceNo;

    // The push job uploads now instead of at its next turn.
    runTask(registry().find<PosPushToOnlineSyncer>()->syncNow());
    ASSERT_TRUE(spinUntil(
        [&] {
            const auto stored = PosBoxManager().sellsBox().get<SellsRequest>(BoxKey(invoiceNo));
            return stored && stored->isSync;
        },
        10000));

    // The back-end holds it once, with the device's total to the cent.
    const auto &uploads = server->uploads();
    ASSERT_EQ(uploads.sales().size(), 1u);
    const auto *held = uploads.sale(invoiceNo);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->deliveries, 1);
    EXPECT_EQ(cents(rowText(held->row, "final_total")), payable);
    EXPECT_EQ(rowText(held->row, "invoice_no"), invoiceNo);

    // The device marks it synced with the back-end's id.
    const auto synced = PosBoxManager().sellsBox().get<SellsRequest>(BoxKey(invoiceNo));
    ASSERT_NE(synced, nullptr);
    EXPECT_TRUE(synced->isSync);
    ASSERT_TRUE(synced->transactionId);
    EXPECT_EQ(*synced->transactionId, held->id);
    EXPECT_EQ(cents(*synced->finalTotal), payable);

    // A second push sends nothing again.
    runTask(registry().find<PosPushToOnlineSyncer>()->syncNow());
    drainEvents(20);
    EXPECT_EQ(uploads.sales().size(), 1u);
    EXPECT_EQ(uploads.sale(invoiceNo)->deliveries, 1);
    EXPECT_TRUE(redBanners.isEmpty()) << shown();
}

} // namespace
} // namespace quillomar::test
