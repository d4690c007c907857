#pragma once

// A cashier's day run by the real application against the local back-end: the root window with
// its real binding, routes, start-up download and push job, driven through its controls by their
// object names as a cashier would, and looked at afterwards on both sides (what the back-end
// stored, what the device keeps). Steps are plain methods; a step that fails records a fatal
// failure, so callers wrap them in ASSERT_NO_FATAL_FAILURE.

#include "backend/local_backend.h"
#include "support/test_backend.h"
#include "support/test_local_backend.h"
#include "backend/sample_business.h"

#include "app.h"
#include "runtime/service_registry.h"
#include "support/fake_printer_platform.h"

#include <QDialog>
#include <QPushButton>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillomar {
class InMemoryProtectedStore;
class InvoiceOrdersController;
class SellsRequest;
} // namespace quillomar

namespace quillomar::test {

class TillDay : public ::testing::Test {
public:
    // Public, so that steps kept in files of their own (free functions taking the day) reach
    // the window, the back-end and the device as the fixture's methods do.
    void SetUp() override;
    void TearDown() override;

    // The local back-end on its data file in the day's folder. The port is kept across a stop
    // and a start, so that the device finds it again at the same origin.
    void startBackend();
    void stopBackend();

    // The program's own root: real binding (the network always reported up; a stopped back-end
    // is then a refused connection, as when the shop's line is down), real routes, starting at
    // the splash as the program does.
    void startApplication();
    // Closes the root as the program's end does, keeping the device's files.
    void stopApplication();
    // The program ended and started again on the device: the root closed, the stores closed
    // and opened again from their files, a new root started at the splash.
    void restartApplication();

    // How long a step of the day may take before the test gives up on it: a safety net against a
    // step that never ends, which a slow but correct day on a loaded machine never reaches. A
    // look at whether something is there already (a dialog that may or may not come) passes a
    // short limit of its own instead.
    static constexpr int kPatienceMs = 60000;

    bool reaches(const QString &route, int limitMs = kPatienceMs);
    // After a sign-in of any kind: the start-up download's "done" → "/home" with the catalogue.
    void reachTill();

    // Steps of the day.
    // Entry screen → sign in with the sample account → the start-up download's "done" → "/home"
    // with the catalogue shown.
    void signIn();
    // Entry screen → "entry_create_account" → the sign-up form filled for a new shop ("Corner
    // Shop", owner "Ali Noor") → the start-up download → "/home". The day then runs in that
    // business (`business`), which starts with the sample's first products.
    void signUp();
    // The sales screen shows the downloaded catalogue.
    void waitForCatalogue();
    // The header's register chip → the register's panel → "drawer-open" → the float → open.
    void openRegister(const QString &openingCash);
    // Sample product `product` (1-based) scanned into "product-search" as a key burst ended by
    // Enter; the cart then holds one more line.
    void scanProduct(int product);
    // "quick-cash", the tendered dialog with `tendered` (in the currency's smallest unit, cents
    // with two places; 0: the next whole 100 above the payable), confirm; waits for the stored
    // sale and the cleared cart. Returns the invoice number (empty on failure).
    QString payCash(qint64 tendered = 0);
    // "quick-cash", then the tendered dialog filled with `handedOver` (as for payCash). Gives the
    // enabled confirm button, not yet pressed (null on failure), and the payable and tendered
    // amounts in the currency's smallest unit.
    QPushButton *readyCash(qint64 handedOver = 0, qint64 *payable = nullptr, qint64 *given = nullptr);
    // The push job uploads now instead of at its next turn (after a run of its own timer that
    // is under way, which may not hold the latest records).
    void pushNow();

    // The visible dialog with that object name once it is shown; null after the limit.
    static QDialog *shownDialog(const QString &objectName, int limitMs = kPatienceMs);
    // What the screen shows, for a failure's message: the route, the open dialogs and their
    // labels, the red banners.
    std::string shown() const;

    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        QWidget *screen = root ? root->navigator().currentScreen() : nullptr;
        return screen ? screen->findChild<T *>(name) : nullptr;
    }

    static ServiceRegistry &registry() { return ServiceRegistry::instance(); }
    static InvoiceOrdersController &cart();
    // The stored sale under that invoice number, or null.
    static std::shared_ptr<const SellsRequest> storedSale(const QString &invoiceNo);

    QTemporaryDir dir;
    quint16 backendPort = 0;
    // The business the till signed in to.
    std::int64_t business = backend::SampleBusiness::businessId;
    // The sample business's currency when the back-end's file is made (empty: its own, two
    // places) and the places of its money; a fixture sets both before SetUp.
    std::string currency;
    int places = 2;
    // The back-end's clock from its next start (empty: the system's); a fixture sets it before
    // SetUp, or before stopping and starting the back-end again.
    std::function<QDateTime()> backendClock;
    std::unique_ptr<TestLocalBackend> server;
    std::shared_ptr<InMemoryProtectedStore> protectedStore;
    std::shared_ptr<FakePrinterPlatform> printers = std::make_shared<FakePrinterPlatform>();
    std::unique_ptr<App> root;
    QStringList redBanners;

private:
    // The device's stores opened from the day's folder, the registry and the interface's
    // language fresh, the red banners watched.
    void openTillStores();
    // Stops the application and closes its stores, as a till that is switched off.
    void closeTill();
};

// An amount held as decimal text (the device's "final_total", the back-end's four-decimal
// text) in cents.
qint64 textCents(const QString &text);
// The same in the smallest unit of a currency of `places` decimals, read exactly; an amount with
// more places than that fails the test.
qint64 textUnits(const QString &text, int places);
// An amount of the smallest unit written with exactly `places` decimals, as the till shows it
// (no grouping).
QString unitsText(qint64 units, int places);
// A field of a back-end row as text, whether it came as text or as a number.
QString rowText(const nlohmann::ordered_json &row, const char *name);

} // namespace quillomar::test
