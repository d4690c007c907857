// The till as the program builds it: the root window bound by the real binding, showing the
// real "/home" route, driven through its controls as a cashier drives it.

#include "catalogue/catalogue_fixture.h"
#include "sale_scenarios/on_screen_fixture.h"

#include "features/home/home_right_view/presentation/catalogue_view.h"
#include "features/home/control_app_bar/control_appbar_controller.h"
#include "features/home/home_screen.h"
#include "features/home/invoice_side_view/presentation/payment_action_panel.h"
#include "features/form_fields/text_form.h"
#include "features/keyboard/keyboard_controller.h"
#include "navigation/app_pages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

const QString kTeaCode = QStringLiteral("4006381333931");

class TillTest : public OnScreenScenarioTest {
protected:
    // Green tea sold everywhere and espresso only at branch 2 in the store, then the program's
    // own route table over the real binding, opened at "/home".
    void openRealTill(QSize size = QSize(1400, 900))
    {
        std::vector<std::pair<BoxKey, RecordPtr>> rows;
        for (const auto &json : {shopRow(1, QStringLiteral("Green tea bags"), kTeaCode),
                                 shopRow(2, QStringLiteral("Espresso beans"), QStringLiteral("ESP-1"),
                                         {{"product_locations", {{{"id", 2}}}}})}) {
            auto row = VariationModel::fromJson(json);
            rows.emplace_back(BoxKey(row->modelId()), row);
        }
        // More categories than the catalogue's filter row can show side by side.
        for (int id = 10; id < 20; ++id) {
            auto row = VariationModel::fromJson(
                shopRow(id, QStringLiteral("Item %1").arg(id), QStringLiteral("IT-%1").arg(id),
                        {{"category_id", std::to_string(id)}, {"category", "Household " + std::to_string(id)},
                         {"product_locations", {{{"id", 2}}}}}));
            rows.emplace_back(BoxKey(row->modelId()), row);
        }
        PosBoxManager::variationBox().putAll(rows);

        // A cashier whose full name is longer than the first text the checkout panel shows.
        auto cashier = std::make_shared<UserModel>(*PosBoxManager::userBox().get<UserModel>(BoxKey(3)));
        cashier->lastName = QStringLiteral("Okonkwo");
        PosBoxManager::userBox().put(BoxKey(3), cashier);

        AppOptions options;
        options.initialBinding = [this]() -> std::unique_ptr<Bindings> {
            return std::make_unique<AppBinding>(
                [] { return std::make_unique<FakeConnectivityMonitor>(ConnectivityResult::Ethernet); }, returnBuilder,
                StartupSessionFactory{}, printers);
        };
        options.routes = AppPages::routes();
        options.initialRoute = AppPages::home;
        root = std::make_unique<App>(nullptr, options);
        root->resize(size);
        root->show();
        settle();
        errors.clear();
        home = root->findChild<HomeScreen *>(AppPages::home);
    }
    template <typename T = QWidget>
    T *control(const QString &name) const
    {
        return home ? home->findChild<T *>(name) : nullptr;
    }

    HomeScreen *home = nullptr;
};

TEST_F(TillTest, HomeShowsTheRealPanelsAndNoPlaceholder)
{
    openRealTill();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->layoutKind(), PosLayout::desktop);
    for (const char *name : {"home-right-view", "home_left_view", "invoice-control-side-view", "payment-action-panel",
                             "recent-transaction-button", "product-search", "product-grid"}) {
        auto *widget = control(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(widget->isVisible()) << name;
    }
    EXPECT_EQ(control<QLabel>(QStringLiteral("cashier-name"))->text().trimmed(), QStringLiteral("Sam Okonkwo"))
        << "the name is cut only where the panel is too narrow for it";
    for (const char *placeholder : {"pos-catalogue-panel", "pos-invoice-panel", "pos-checkout-panel"})
        EXPECT_EQ(control(QLatin1String(placeholder)), nullptr) << placeholder;
    EXPECT_EQ(control<HomeRightView>(QStringLiteral("home-right-view"))->listView()->grid()->count(), 1u)
        << "the catalogue shows the stored products of the chosen branch";

    // The header's branch choice is what the catalogue shows next.
    EXPECT_TRUE(runTask(registry().find<ControlAppbarController>()->selectBusinessLocation(QStringLiteral("2"))));
    settle();
    EXPECT_EQ(registry().find<HomeRightController>()->locationId(), QStringLiteral("2"));
    EXPECT_EQ(control<HomeRightView>(QStringLiteral("home-right-view"))->listView()->grid()->count(), 12u);
    // The category chips keep their whole text, in English and after a switch to Arabic (which
    // restyles every control); the row scrolls instead.
    for (const char *language : {"en", "ar"}) {
        if (QLatin1String(language) == QLatin1String("ar")) {
            LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("SA")));
            settle();
        }
        auto *row = control<QScrollArea>(QStringLiteral("catalog-filter-row"));
        const auto chips = row->findChildren<QToolButton *>();
        ASSERT_GE(chips.size(), 11) << language;
        // The row scrolls: its scroll bar lies below the chips, not over them.
        const QScrollBar *bar = row->horizontalScrollBar();
        EXPECT_TRUE(bar->isVisible()) << language;
        for (const QToolButton *chip : chips) {
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << language << " " << chip->objectName().toStdString();
            EXPECT_GE(chip->height(), chip->sizeHint().height()) << language << " " << chip->objectName().toStdString();
            EXPECT_LE(chip->mapTo(row, QPoint(0, chip->height())).y(), bar->mapTo(row, QPoint(0, 0)).y())
                << language << " " << chip->objectName().toStdString();
        }
    }

    // Narrower than the desktop layout: the same real panels in the tabs.
    root->resize(900, 800);
    settle();
    EXPECT_NE(home->layoutKind(), PosLayout::desktop);
    EXPECT_NE(control(QStringLiteral("home-right-view")), nullptr);
    EXPECT_NE(control(QStringLiteral("invoice-control-side-view")), nullptr);
    EXPECT_EQ(control(QStringLiteral("pos-checkout-panel")), nullptr);
}

TEST_F(TillTest, AScannerBurstOnTheScreenAddsACartLine)
{
    openRealTill();
    ASSERT_NE(home, nullptr);
    auto *search = control<QLineEdit>(QStringLiteral("product-search"));
    ASSERT_NE(search, nullptr);
    root->activateWindow();
    search->setFocus();
    for (const QChar ch : kTeaCode) {
        clock.advance(3);
        QTest::keyClick(search, ch.toLatin1());
    }
    clock.advance(3);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    ASSERT_EQ(cart().orders().size(), 1u);
    EXPECT_EQ(cart().orders().front().quantity, 1);
    EXPECT_EQ(search->text(), QString());

}

TEST_F(TillTest, ACashSaleThroughTheCheckoutPanelIsStored)
{
    openRealTill();
    ASSERT_NE(home, nullptr);
    tapProduct(QStringLiteral("1"), QStringLiteral("20"));
    ASSERT_EQ(cart().orders().size(), 1u);
    const qsizetype before = storedRecords();
    ASSERT_NE(control<QLabel>(QStringLiteral("order_number")), nullptr);
    const QString firstOrder = control<QLabel>(QStringLiteral("order_number"))->text();

    auto *cash = control<QWidget>(QStringLiteral("quick-cash"));
    ASSERT_NE(cash, nullptr);
    QTest::mouseClick(cash, Qt::LeftButton);
    QDialog *tendered = visibleDialog(QStringLiteral("tendered-cash-dialog"));
    ASSERT_NE(tendered, nullptr);
    auto *confirm = tendered->findChild<QPushButton *>(QStringLiteral("tendered-confirm"));
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled()) << "the payable amount is tendered by default";
    QTest::mouseClick(confirm, Qt::LeftButton);
    spinUntil([&] { return storedRecords() > before; }, 3000);
    settle();
    ASSERT_EQ(storedRecords(), before + 1);
    EXPECT_TRUE(cart().orders().empty()) << "the cart starts afresh after the sale";
    // The panel may have rebuilt its order header meanwhile: the label is looked up afresh.
    const QString nextOrder = control<QLabel>(QStringLiteral("order_number"))->text();
    EXPECT_NE(nextOrder, firstOrder) << "the next order shows its own number";
    EXPECT_TRUE(nextOrder.endsWith(QStringLiteral(": ") + numbering().orderNo())) << nextOrder.toStdString();
    EXPECT_TRUE(redBanners.isEmpty()) << redBanners.join(QLatin1Char('|')).toStdString();
}

// At tablet widths the header gives the business identity less room than a long name needs:
// the name is cut with an ellipsis at the width it has, not clipped mid-letter.
TEST_F(TillTest, TheHeaderCutsALongBusinessNameToTheWidthItHas)
{
    auto details = std::make_shared<BusinessDetailsModel>(
        *PosBoxManager::businessDetailsBox().get<BusinessDetailsModel>(BoxKey(12)));
    details->name = QStringLiteral("Quillomar Sample Café and Bakery of the Old Harbour");
    PosBoxManager::businessDetailsBox().put(BoxKey(12), details);
    openRealTill(QSize(1024, 768));
    ASSERT_NE(home, nullptr);
    auto *name = control<QLabel>(QStringLiteral("pos-business-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << name->text().toStdString();
}

// The sign-in fields open the on-screen keyboard; it must not stay over the till once they are
// gone, nor over a screen once the dialog whose field opened it has closed.
TEST_F(TillTest, TheKeyboardClosesWithTheFieldThatOpenedItButNotWithAnEarlierOne)
{
    openTill();
    auto &keyboard = *registry().find<KeyboardController>();
    auto window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(window.get());
    auto *first = new TextForm({.key = QStringLiteral("username"), .label = QStringLiteral("first_name")});
    auto *second = new TextForm({.key = QStringLiteral("note"), .label = QStringLiteral("last_name")});
    column->addWidget(first);
    column->addWidget(second);
    window->resize(400, 300);
    window->show();
    settle();

    QTest::mouseClick(first->findChild<QLineEdit *>(), Qt::LeftButton);
    ASSERT_TRUE(keyboard.isVisible());
    delete first; // its screen was left
    settle();
    EXPECT_FALSE(keyboard.isVisible());

    QTest::mouseClick(second->findChild<QLineEdit *>(), Qt::LeftButton);
    ASSERT_TRUE(keyboard.isVisible());
    window->hide(); // its dialog closed
    settle();
    EXPECT_FALSE(keyboard.isVisible());

    // A field that opened the keyboard before another one took it over leaves it open.
    window->show();
    settle();
    QTest::mouseClick(second->findChild<QLineEdit *>(), Qt::LeftButton);
    KeyboardMixin::attachToNormalKeyboard({});
    ASSERT_TRUE(keyboard.isVisible());
    delete second;
    settle();
    EXPECT_TRUE(keyboard.isVisible());
    KeyboardMixin::dismissKeyboard();
}

} // namespace
} // namespace quillomar::test
