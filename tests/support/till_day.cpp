/*
 * Plays a cashier's day in process: keys and clicks drive the real application against a local
 * back-end, and results are read from the till's own boxes, controllers and widgets. SetUp()
 * starts the back-end and opens the stores, but a test must call startApplication() before
 * signIn() or signUp(), which end with the till and its catalogue showing. The directory, port and
 * protected store belong to the fixture, so they outlast a restart of either side. Waiting is done
 * by running the event loop up to a limit, and failures carry the text of shown().
 */
#include "support/till_day.h"
#include "support/money_literal.h"

#include "backend/sample_business.h"

#include "binding/app/app_binding.h"
#include "binding/box_table.h"
#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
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
#include "support/async.h"
#include "support/fake_connectivity_monitor.h"
#include "utils/money.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace quillomar::test {

// Rounds instead of truncating, because the product may fall just short: 1.15 * 100 is
// 114.99999999999999 as a double and must give 115. Text that is no number fails the expectation
// and yields 0.
qint64 textCents(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return std::llround(value * 100);
}

// Reads an amount as a count of its smallest unit at the given places: "12.30" with 2 places gives
// 1230. Text that does not parse records a failure and gives 0.
qint64 textUnits(const QString &text, int places)
{
    const auto amount = Money::of(QStringView(text).trimmed());
    EXPECT_TRUE(amount) << text.toStdString();
    if (!amount)
        return 0;
    // One smallest unit expressed in Money's own finer units. places must not exceed
    // Money::kPlaces, or the step rounds to zero and the remainder below divides by it.
    const Money::Rep step = Money::Rep(std::llround(std::pow(10.0, Money::kPlaces - places)));
    // Digits beyond the places are reported, not silently rounded away; the rounded count is still
    // returned, as the expectation does not stop the test.
    EXPECT_EQ(amount->units() % step, 0) << text.toStdString() << " has more than " << places << " places";
    return qint64(amount->rounded(places).units() / step);
}

QString unitsText(qint64 units, int places)
{
    // The same step as in textUnits(), applied the other way, so both must be called with the same
    // places.
    const Money::Rep step = Money::Rep(std::llround(std::pow(10.0, Money::kPlaces - places)));
    return Money(Money::Rep(units) * step).text(places);
}

QString rowText(const nlohmann::ordered_json &row, const char *name)
{
    const auto it = row.find(name);
    if (it == row.end() || it->is_null())
        return {};
    // A string comes without its JSON quotes, other values as JSON writes them: 12.5 gives "12.5"
    // and true gives "true". A missing field and a null one both give a null QString.
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump());
}

void TillDay::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // A fatal assertion leaves only the function it stands in, so without this wrapper SetUp()
    // would go on with no server listening.
    ASSERT_NO_FATAL_FAILURE(startBackend());
    openTillStores();
}

void TillDay::openTillStores()
{
    // The registry is emptied before anything is registered, so that no service from an earlier
    // run of the till is found by the new one.
    ServiceRegistry::instance().reset();
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    // The device's protected store outlives the program, as the keychain does.
    if (!protectedStore)
        protectedStore = std::make_shared<InMemoryProtectedStore>();
    // Cache and database lie at fixed paths under the test's directory and use the same protected
    // store, so opening them again after closeTill() finds what the till had written.
    runTask(CacheStorageManager::init(dir.filePath(QStringLiteral("home/cache")), protectedStore));
    runTask(openBoxDatabase(dir.filePath(QStringLiteral("home/db")), protectedStore));
    // Error messages are gathered here for shown(). The listener is tied to the fixture and must
    // be detached before the registry is reset.
    AlertController::registered()->attach(this, [this](const QString &, const QString &message, TypeAlert type) {
        if (type == TypeAlert::error)
            redBanners << message;
    });
}

void TillDay::closeTill()
{
    // Closing runs from users to what they use: the window, the listener, the services, and last
    // the stores. Draining the events before the database closes lets work still queued by the
    // services run while the boxes are open.
    stopApplication();
    AlertController::registered()->detach(this);
    ServiceRegistry::instance().reset();
    drainEvents();
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
}

void TillDay::TearDown()
{
    closeTill();
    stopBackend();
    // The variable belongs to the whole process, so a later test would otherwise inherit the
    // origin of a server that is gone.
    qunsetenv("QUILLOMAR_API_ORIGIN");
}

void TillDay::restartApplication()
{
    // The back-end keeps running throughout; only the till's side is torn down and built again
    // over the same files.
    closeTill();
    openTillStores();
    startApplication();
}

void TillDay::startBackend()
{
    backend::LocalBackendOptions options;
    options.databasePath = dir.filePath(QStringLiteral("backend.sqlite"));
    options.productCount = 40;
    options.port = backendPort;
    options.currency = currency;
    options.clock = backendClock;
    server = std::make_unique<TestLocalBackend>(options);
    // A port just given up can take a moment to be free again.
    ASSERT_TRUE(spinUntil([&] { return server->listen(); }, kPatienceMs)) << "port " << backendPort;
    // The port obtained is kept for the next start, so a back-end that was stopped comes back at
    // the origin the running till already uses. Its database path is fixed too, so its data comes
    // back with it.
    backendPort = server->port();
    qputenv("QUILLOMAR_API_ORIGIN", server->origin().toString().toUtf8());
}

void TillDay::stopBackend()
{
    server.reset();
    drainEvents();
}

void TillDay::startApplication()
{
    AppOptions options;
    // The binding is built when the application calls this, so printers must be set before then.
    // The fake monitor reports Ethernet, which makes the till's view of its connection independent
    // of the machine running the test.
    options.initialBinding = [this]() -> std::unique_ptr<Bindings> {
        return std::make_unique<AppBinding>(
            [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); },
            SellManagerOperations::ReturnBuilder{}, StartupSessionFactory{}, printers);
    };
    options.routes = AppPages::routes();
    root = std::make_unique<App>(nullptr, options);
    root->resize(1400, 900);
    root->show();
    root->activateWindow();
}

void TillDay::stopApplication()
{
    // Open dialogs are rejected while the window still exists, so that code waiting for their
    // result can finish before root is destroyed. The events are drained on both sides of that
    // step.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    drainEvents();
    root.reset();
    drainEvents();
}

bool TillDay::reaches(const QString &route, int limitMs)
{
    return spinUntil([&] { return root->navigator().currentRoute() == route; }, limitMs);
}

QDialog *TillDay::shownDialog(const QString &objectName, int limitMs)
{
    QDialog *found = nullptr;
    spinUntil(
        [&] {
            // Searching the application's widgets finds a dialog whatever its parent. Hidden ones
            // are passed over, and if several match, the last one in the list is returned.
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

// Puts the route, the visible dialogs with their label texts and the error banners on one line,
// parted by "|", for failure messages. It also works before the window exists.
std::string TillDay::shown() const
{
    QStringList parts{root ? root->navigator().currentRoute() : QStringLiteral("(no window)")};
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
            parts << QStringLiteral("dialog ") + dialog->objectName();
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                if (label->isVisible() && !label->text().isEmpty())
                    parts << label->text();
        }
    parts << redBanners;
    return parts.join(QLatin1Char('|')).toStdString();
}

InvoiceOrdersController &TillDay::cart()
{
    return *registry().find<InvoiceOrdersController>();
}

std::shared_ptr<const SellsRequest> TillDay::storedSale(const QString &invoiceNo)
{
    return PosBoxManager::sellsBox().get<SellsRequest>(BoxKey(invoiceNo));
}

void TillDay::signIn()
{
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    auto *entry = root->navigator().currentScreen()->findChild<SignInForm *>();
    ASSERT_NE(entry, nullptr);
    QTest::keyClicks(entry->usernameField()->input(), QString::fromStdString(server->username()));
    QTest::keyClicks(entry->passwordField()->input(), QString::fromStdString(server->password()));
    QTest::mouseClick(entry->submitButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(reachTill());
}

void TillDay::signUp()
{
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    QPushButton *create = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (create = control<QPushButton>(QStringLiteral("entry_create_account"))); }));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(reaches(QStringLiteral("/sign-up"))) << shown();
    // The assertion inside returns from the lambda alone, so each call below is wrapped to stop
    // the sign-up at the first missing field.
    const auto type = [this](const char *key, const QString &text) {
        auto *field = control<QLineEdit>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        QTest::keyClicks(field, text);
    };
    ASSERT_NO_FATAL_FAILURE(type("sign_up_business_name", QStringLiteral("Corner Shop")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_owner_name", QStringLiteral("Ali Noor")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_email", QStringLiteral("ali@corner.example")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_username", QStringLiteral("ali.noor")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_password", QStringLiteral("Corner123")));
    ASSERT_NO_FATAL_FAILURE(type("sign_up_confirmation", QStringLiteral("Corner123")));
    QTest::mouseClick(control<QPushButton>(QStringLiteral("sign_up_submit")), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(reachTill());
    // The new business's id is read from what the till downloaded: the box must hold one key, and
    // that key is the id. It has to differ from the sample business, or the sign-up would have
    // landed in the sample's data.
    const auto keys = PosBoxManager::box(QStringLiteral("business_details")).keys();
    ASSERT_EQ(keys.size(), 1u);
    business = keys.front().text().toLongLong();
    ASSERT_NE(business, backend::SampleBusiness::businessId);
}

void TillDay::reachTill()
{
    // The start-up download completes; the cashier closes its dialog (when it stays) and the
    // till shows.
    QPushButton *done = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            // The button is looked up afresh on each turn, because the dialog may close by itself;
            // done is then null again and the route alone ends the wait.
            QDialog *syncing = shownDialog(QStringLiteral("syncing_dialog"), 0);
            done = syncing ? syncing->findChild<QPushButton *>(QStringLiteral("done")) : nullptr;
            return (done && done->isVisible()) || root->navigator().currentRoute() == AppPages::home;
        },
        kPatienceMs))
        << shown();
    if (done && done->isVisible())
        QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(reaches(AppPages::home)) << shown();
    ASSERT_NO_FATAL_FAILURE(waitForCatalogue());
}

void TillDay::waitForCatalogue()
{
    ASSERT_TRUE(spinUntil([&] { return control(QStringLiteral("product-search")) != nullptr; }, kPatienceMs));
    // Checked without waiting, since the till only shows here after the start-up download. The
    // grid below does get a wait, as it fills after the screen appears.
    ASSERT_GT(PosBoxManager::variationBox().length(), 0);
    ASSERT_TRUE(spinUntil(
        [&] {
            auto *view = control<HomeRightView>(QStringLiteral("home-right-view"));
            return view && view->listView()->grid()->count() > 0;
        },
        kPatienceMs))
        << "the catalogue shows the downloaded products";
}

void TillDay::openRegister(const QString &openingCash)
{
    auto &drawer = *registry().find<ShiftDrawerController>();
    // Asks the controller, not the widgets; a state not yet loaded counts as not open.
    const auto isOpen = [&] {
        const auto &state = drawer.state.value();
        return state && state->drawerStatus == DrawerStatus::open;
    };
    ASSERT_FALSE(isOpen());
    // The dialog may appear unasked, directly after a click on the chip, or only through the
    // register's panel. Each way is tried in turn, with short limits on the first two so that the
    // next one is reached quickly.
    QDialog *opening = shownDialog(QStringLiteral("open-register-dialog"), 500);
    if (!opening) {
        QPushButton *chip = nullptr;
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
    // Selecting first makes the typed float replace whatever the field already holds.
    floatField->selectAll();
    QTest::keyClicks(floatField, openingCash);
    QTest::mouseClick(opening->findChild<QPushButton *>(QStringLiteral("confirm-open-drawer")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(isOpen, kPatienceMs)) << shown();
    drainEvents(20);
    // When the panel was the way in, it may still be showing and has to be closed before the test
    // can work on the till behind it.
    if (QDialog *panel = shownDialog(QStringLiteral("shift-drawer-dialog"), 0)) {
        QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("shift-drawer-close")), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !panel->isVisible(); })) << shown();
    }
}

void TillDay::scanProduct(int product)
{
    auto *search = control<QLineEdit>(QStringLiteral("product-search"));
    ASSERT_NE(search, nullptr);
    // The scan counts as taken once the cart has one line more, so the product must be one that
    // gives a new line; one that merely raised a quantity would time out.
    const std::size_t lines = cart().orders().size();
    const std::string code =
        backend::SampleBusiness::catalogueEntry(product).variations.front()["sub_sku"].get<std::string>();
    search->setFocus();
    // A scanner's keys carry the moment each was made, a few milliseconds apart, and the till
    // tells a burst by those. Keys without a stamp would be timed by when the till handles them:
    // on a loaded machine a pause of this thread between two keys would split the burst, and
    // the Enter would end a scan of the code's tail.
    static ulong stamp = 1;
    // A second is added before each scan, so two scans never look like one burst, while keys
    // within a code are 5 ms apart: the first scan's keys are stamped 1001, 1006, 1011. Being
    // static, the stamp keeps rising from test to test.
    stamp += 1000;
    const auto press = [&](int key, const QString &text) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(stamp);
            QApplication::sendEvent(search, &event);
        }
        stamp += 5;
    };
    // Qt names letter keys by their capitals, so "a" is sent as Qt::Key_A, while the text keeps
    // the case of the code.
    for (const char ch : code)
        press(QChar::fromLatin1(ch).toUpper().unicode(), QString(QChar::fromLatin1(ch)));
    press(Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(spinUntil([&] { return cart().orders().size() == lines + 1; }, kPatienceMs))
        << code << " " << shown() << " search: " << search->text().toStdString() << " location: "
        << registry().find<HomeRightController>()->locationId.value().toStdString();
    // An empty field shows that the till took the keys as a scan and left nothing behind as a
    // search.
    EXPECT_EQ(search->text(), QString());
    drainEvents(20);
}

// Brings the payment up to its last click and returns the confirm button unpressed, so the caller
// decides when to pay. Amounts count smallest units at the fixture's places. The out values are
// set on success only, and null means a failure was recorded; fatal assertions cannot be used in a
// function that returns a value.
QPushButton *TillDay::readyCash(qint64 handedOver, qint64 *payable, qint64 *given)
{
    auto *cash = control(QStringLiteral("quick-cash"));
    EXPECT_NE(cash, nullptr) << shown();
    if (!cash)
        return nullptr;
    QTest::mouseClick(cash, Qt::LeftButton);
    QDialog *tendered = shownDialog(QStringLiteral("tendered-cash-dialog"));
    EXPECT_NE(tendered, nullptr) << shown();
    auto *input = tendered ? tendered->findChild<QLineEdit *>(QStringLiteral("tendered-input")) : nullptr;
    EXPECT_NE(input, nullptr);
    if (!input)
        return nullptr;
    // The field opens with the amount due, which has to be read before typing replaces it.
    const qint64 due = textUnits(input->text(), places);
    EXPECT_GT(due, 0);
    const qint64 hundred = 100 * qint64(std::llround(std::pow(10.0, places)));
    // Without a given amount, the next hundred above the total is handed over. With 2 places a
    // hundred is 10000: 12345 due gives 20000, and exactly 10000 due also gives 20000, so there is
    // always change.
    const qint64 handed = handedOver > 0 ? handedOver : (due / hundred + 1) * hundred;
    input->selectAll();
    QTest::keyClicks(input, unitsText(handed, places));
    auto *confirm = tendered->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    EXPECT_TRUE(confirm && confirm->isEnabled());
    if (!confirm || !confirm->isEnabled())
        return nullptr;
    if (payable)
        *payable = due;
    if (given)
        *given = handed;
    return confirm;
}

QString TillDay::payCash(qint64 tendered)
{
    // The keys from before the payment are kept because the new sale is found below as the one key
    // not among them.
    const auto earlier = PosBoxManager::sellsBox().keys();
    const qsizetype before = earlier.size();
    qint64 payable = 0;
    qint64 given = 0;
    QPushButton *confirm = readyCash(tendered, &payable, &given);
    if (!confirm)
        return {};
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Both conditions matter: the sale must be stored, and the cart must be empty so that the next
    // scanProduct() counts its lines from a fresh sale.
    const bool stored = spinUntil(
        [&] { return PosBoxManager::sellsBox().length() == before + 1 && cart().orders().empty(); }, kPatienceMs);
    EXPECT_TRUE(stored) << shown();
    if (!stored)
        return {};

    // The new stored sale: final, the payable total, the change given back.
    std::shared_ptr<const SellsRequest> sale;
    for (const auto &key : PosBoxManager::sellsBox().keys())
        if (std::find(earlier.begin(), earlier.end(), key) == earlier.end())
            sale = PosBoxManager::sellsBox().get<SellsRequest>(key);
    EXPECT_TRUE(sale && sale->invoiceNo && sale->finalTotal);
    if (!sale || !sale->invoiceNo || !sale->finalTotal)
        return {};
    // The stored total must match what the dialog asked for, and the change what was handed over
    // less that: 20000 given for 12345 leaves 7655.
    EXPECT_EQ(textUnits(decimalText(sale->finalTotal), places), payable);
    EXPECT_TRUE(sale->changeReturn);
    if (sale->changeReturn)
        EXPECT_EQ(textUnits(sale->changeReturn->text(Money::kPlaces), places), given - payable);
    // The invoice number is also what storedSale() takes to look the sale up again.
    return *sale->invoiceNo;
}

void TillDay::pushNow()
{
    // The job's own timer may have started a run (every 30 seconds, and a loaded machine makes
    // the day long): a push asked for meanwhile would do nothing, and that run may have gathered
    // its records before the last sale was stored. So the run under way ends first, then this
    // push runs and is waited for.
    auto &job = *registry().find<PosPushToOnlineSyncer>();
    // A run that outlasts the minute is recorded as a failure, but the test goes on to ask for its
    // own push.
    EXPECT_TRUE(spinUntil([&] { return !job.isRunning(); }, 60000)) << "a push that does not end: " << shown();
    runTask(job.syncNow());
    drainEvents(20);
}

} // namespace quillomar::test
