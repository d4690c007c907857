// The till's screens and dialogs as a cashier meets them, in the real root window at the two
// screen sizes a shop has (1920x1080 and 1024x768), in English and in Arabic: every named
// control inside what holds it, no scroll bar in a dialog whose content fits, no cut or elided
// text where nothing asks for eliding.
#include "screen_fit/fit_checks.h"

#include "support/async.h"
#include "support/till_day.h"

#include "features/auth/presentation/sign_in_form.h"
#include "features/form_fields/text_form.h"
#include "features/home/home_left_view/invoice_orders_controller.h"
#include "features/home/home_right_view/home_right_controller.h"
#include "features/home/home_screen.h"
#include "features/order/data/model/product_ui_model.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "utils/money.h"
#include "widgets/amount_label.h"
#include "features/keyboard/keyboard_controller.h"
#include "localization/localization_service.h"
#include "navigation/app_pages.h"
#include "navigation/navigator.h"
#include "overlay_host.h"
#include "runtime/service_registry.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

namespace quillomar::test {
namespace {

struct Look {
    const char *language;
    QSize size;
};

const Look kLooks[] = {
    {"en", QSize(1920, 1080)},
    {"en", QSize(1024, 768)},
    {"ar", QSize(1920, 1080)},
    {"ar", QSize(1024, 768)},
};

// Where the screens elide or scroll sideways on purpose: the adjustments button, the business
// and user names of the header keep to one line, a cart line's note to two, the catalogue's
// chips and a report table's cells to their widths; the catalogue's filter row and a report
// table wider than the page scroll sideways.
FitRules tillRules()
{
    FitRules rules;
    rules.elidedOnPurpose = {QStringLiteral("summary_edit_adjustments"), QStringLiteral("pos-business-name"),
                             QStringLiteral("pos-user-name"), QStringLiteral("catalog-category-*"),
                             QStringLiteral("catalog-brand-menu"), QStringLiteral("cart_line_note_label"),
                             QStringLiteral("report-table-*"), QStringLiteral("report-card-*")};
    rules.sidewaysOnPurpose = {QStringLiteral("report-table-scroll-*"), QStringLiteral("catalog-filter-row")};
    return rules;
}

class ScreenFit : public TillDay {
protected:
    void SetUp() override
    {
        TillDay::SetUp();
        // QUILLOMAR_SHOTS_DARK asks for the dark theme: the platform palette is made dark before
        // the application reads which brightness the system wants.
        if (qEnvironmentVariableIsSet("QUILLOMAR_SHOTS_DARK")) {
            QPalette dark = QApplication::palette();
            dark.setColor(QPalette::Window, Qt::black);
            dark.setColor(QPalette::WindowText, Qt::white);
            QApplication::setPalette(dark);
        }
        ASSERT_NO_FATAL_FAILURE(startApplication());
    }

    void use(const Look &look)
    {
        auto service = LocalizationService::registeredOrFresh();
        runTask(service->changeLanguage(*LocalizationService::languageForCode(QString::fromLatin1(look.language))));
        root->resize(look.size);
        drainEvents(60);
        where_ = QStringLiteral("%1 %2x%3").arg(QString::fromLatin1(look.language)).arg(look.size.width()).arg(look.size.height());
    }

    QString at(const QString &what) const { return what + QStringLiteral(" (") + where_ + QLatin1Char(')'); }

    // With QUILLOMAR_SHOTS_DIR set, a picture of the window for a person to look at.
    void shoot(const QString &what) const
    {
        const QString folder = qEnvironmentVariable("QUILLOMAR_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString name = what + QLatin1Char('_') + where_;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
        root->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    static void expectNone(const QStringList &faults)
    {
        for (const QString &fault : faults)
            ADD_FAILURE() << fault.toStdString();
    }

    void expectScreenFits(const QString &what)
    {
        QWidget *screen = root->navigator().currentScreen();
        ASSERT_NE(screen, nullptr);
        shoot(what);
        expectNone(fitFaults(screen, at(what), tillRules()));
    }

    // Under 1180 wide the sales screen shows one of its panels at a time, chosen by a tab.
    static constexpr const char *kTabs[] = {"pos-products-tab", "pos-invoice-tab", "pos-payment-tab"};

    // A tab's page slides in: the screen is measured once it has come to rest.
    void openTab(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        auto *home = qobject_cast<HomeScreen *>(root->navigator().currentScreen());
        ASSERT_TRUE(spinUntil([&] { return !home || !home->isSwitchingTab(); }, TillDay::kPatienceMs));
        drainEvents(30);
    }

    void reveal(const QString &name)
    {
        auto *wanted = control(name);
        for (const char *tab : kTabs) {
            if (wanted && wanted->isVisible())
                return;
            if (auto *button = control<QAbstractButton>(QString::fromLatin1(tab)))
                openTab(button);
            wanted = control(name);
        }
    }

    // The sales screen, each of its tabs in the tabbed layout.
    void expectSalesScreenFits()
    {
        if (!control(QString::fromLatin1(kTabs[0]))) {
            expectScreenFits(QStringLiteral("sales screen"));
            return;
        }
        for (const char *tab : kTabs) {
            openTab(control<QAbstractButton>(QString::fromLatin1(tab)));
            expectScreenFits(QStringLiteral("sales screen, ") + QString::fromLatin1(tab));
        }
    }

    QDialog *openDialog(const QString &button, const QString &dialogName)
    {
        reveal(button);
        auto *opener = control<QAbstractButton>(button);
        EXPECT_TRUE(opener && opener->isVisible()) << button.toStdString() << " " << shown();
        if (!opener || !opener->isVisible())
            return nullptr;
        QTest::mouseClick(opener, Qt::LeftButton);
        QDialog *dialog = shownDialog(dialogName);
        EXPECT_NE(dialog, nullptr) << dialogName.toStdString() << " " << shown();
        drainEvents(60);
        return dialog;
    }

    void expectDialogFits(QDialog *dialog)
    {
        if (!dialog)
            return;
        shoot(dialog->objectName());
        expectNone(dialogFaults(dialog, at(dialog->objectName()), tillRules()));
    }

    static void close(QDialog *dialog)
    {
        if (!dialog)
            return;
        dialog->reject();
        spinUntil([&] { return !dialog->isVisible(); });
        drainEvents(20);
    }

    void expectKeyboardFits(bool numeric)
    {
        auto keyboard = registry().find<KeyboardController>();
        numeric ? keyboard->initNumeric() : keyboard->initNormal();
        drainEvents(40);
        auto *slot = root->findChild<KeyboardSlot *>();
        ASSERT_NE(slot, nullptr);
        ASSERT_TRUE(slot->isVisible());
        const QString what = at(numeric ? QStringLiteral("numeric keyboard") : QStringLiteral("keyboard"));
        shoot(numeric ? QStringLiteral("numeric_keyboard") : QStringLiteral("keyboard"));
        expectNone(fitFaults(slot, what));
        int keys = 0;
        for (const QAbstractButton *key : slot->findChildren<QAbstractButton *>()) {
            if (!key->objectName().startsWith(QLatin1String("keyboard-key-")))
                continue;
            ++keys;
            EXPECT_TRUE(key->isVisible()) << what.toStdString() << " " << key->objectName().toStdString();
            // Legible: a caption of at least 14 pixels whose glyphs, descenders included, fit the key.
            EXPECT_GE(key->font().pixelSize(), 14) << what.toStdString() << " " << key->objectName().toStdString();
            EXPECT_LE(key->fontMetrics().height(), key->height() - 8)
                << what.toStdString() << " " << key->objectName().toStdString() << " " << key->width() << "x" << key->height();
        }
        EXPECT_EQ(keys, numeric ? 12 : 39) << what.toStdString();
        keyboard->onKeyboardDismissed();
        drainEvents(20);
    }

    QString where_;
};

TEST_F(ScreenFit, EntryAndLogInScreensFitAndOfferTheLanguageButton)
{
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    for (const Look &look : kLooks) {
        use(look);
        for (const QString &route : {QStringLiteral("/entry"), AppPages::login}) {
            if (root->navigator().currentRoute() != route)
                root->navigator().replaceAll(route);
            drainEvents(40);
            auto *language = control<QAbstractButton>(QStringLiteral("sign_in_language"));
            EXPECT_TRUE(language && language->isVisible()) << at(route).toStdString();
            expectScreenFits(route);
            if (route == AppPages::login) {
                QDialog *picker = openDialog(QStringLiteral("sign_in_language"), QStringLiteral("language_picker_dialog"));
                expectDialogFits(picker);
                close(picker);
            }
        }
        root->navigator().replaceAll(QStringLiteral("/entry"));
        drainEvents(40);
    }
}

TEST_F(ScreenFit, TheTillsDialogsAndScreensFitInBothSizesAndLanguages)
{
    // Signing in at the small size with the on-screen keyboard open on the user name: the
    // start-up download's dialog fits, and the keyboard goes with the screen it typed into.
    ASSERT_TRUE(reaches(QStringLiteral("/entry"))) << shown();
    use(kLooks[1]);
    auto *form = root->navigator().currentScreen()->findChild<SignInForm *>();
    ASSERT_NE(form, nullptr);
    // Tapped twice, as a cashier places the caret.
    QTest::mouseClick(form->usernameField()->input(), Qt::LeftButton);
    drainEvents(20);
    QTest::mouseClick(form->usernameField()->input(), Qt::LeftButton);
    drainEvents(20);
    auto *keyboardSlot = root->findChild<KeyboardSlot *>();
    ASSERT_TRUE(keyboardSlot && keyboardSlot->isVisible());
    QTest::keyClicks(form->usernameField()->input(), QString::fromStdString(server->username()));
    QTest::keyClicks(form->passwordField()->input(), QString::fromStdString(server->password()));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    QDialog *syncing = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            syncing = shownDialog(QStringLiteral("syncing_dialog"), 0);
            auto *done = syncing ? syncing->findChild<QPushButton *>(QStringLiteral("done")) : nullptr;
            return done && done->isVisible();
        },
        TillDay::kPatienceMs))
        << shown();
    drainEvents(40);
    expectDialogFits(syncing);
    QTest::mouseClick(syncing->findChild<QPushButton *>(QStringLiteral("done")), Qt::LeftButton);
    ASSERT_TRUE(reaches(AppPages::home)) << shown();
    drainEvents(40);
    EXPECT_FALSE(keyboardSlot->isVisible()) << "the keyboard of the sign-in screen stays over the till";
    EXPECT_FALSE(registry().find<KeyboardController>()->isVisible());
    ASSERT_NO_FATAL_FAILURE(waitForCatalogue());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    // Lines whose payable is no whole amount: the cash dialog offers quick amounts on two rows.
    for (int product : {3, 7, 12, 21, 33})
        ASSERT_NO_FATAL_FAILURE(scanProduct(product));
    // A line with a discount per unit and a note: the name cell shows both.
    use(kLooks[0]);
    QDialog *edit = openDialog(QStringLiteral("cart_line_edit"), QStringLiteral("line_edit_sheet"));
    ASSERT_NE(edit, nullptr);
    auto *discount = edit->findChild<QLineEdit *>(QStringLiteral("cart_line_discount_input"));
    ASSERT_NE(discount, nullptr);
    discount->selectAll();
    QTest::keyClicks(discount, QStringLiteral("0.5"));
    QTest::keyClicks(edit->findChild<QPlainTextEdit *>(QStringLiteral("cart_line_note_input")),
                     QStringLiteral("No sugar, oat milk on the side, please bring it to table four by the window"));
    QTest::mouseClick(edit->findChild<QPushButton *>(QStringLiteral("cart_line_edit_save")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !edit->isVisible(); })) << shown();
    ASSERT_TRUE(spinUntil([&] { return control(QStringLiteral("cart_line_discount_label")) != nullptr; })) << shown();

    for (const Look &look : kLooks) {
        SCOPED_TRACE(where_.toStdString());
        use(look);
        ASSERT_EQ(root->navigator().currentRoute(), AppPages::home);
        expectSalesScreenFits();

        ASSERT_NO_FATAL_FAILURE(expectKeyboardFits(false));
        ASSERT_NO_FATAL_FAILURE(expectKeyboardFits(true));

        QDialog *cash = openDialog(QStringLiteral("quick-cash"), QStringLiteral("tendered-cash-dialog"));
        expectDialogFits(cash);
        if (cash) {
            // The change shows without scrolling, and the keypad reads 7 8 9 from the left.
            auto *change = cash->findChild<QWidget *>(QStringLiteral("tendered-change-amount"));
            ASSERT_NE(change, nullptr);
            const QRect shownChange(change->mapTo(cash, QPoint()), change->size());
            EXPECT_TRUE(cash->rect().contains(shownChange)) << at(QStringLiteral("cash")).toStdString();
            auto *seven = cash->findChild<QWidget *>(QStringLiteral("tendered-key-7"));
            auto *nine = cash->findChild<QWidget *>(QStringLiteral("tendered-key-9"));
            ASSERT_TRUE(seven && nine);
            EXPECT_LT(seven->mapTo(cash, QPoint()).x(), nine->mapTo(cash, QPoint()).x()) << at(QStringLiteral("cash")).toStdString();
            EXPECT_GT(cash->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^tendered-quick-"))).size(), 4);
        }
        close(cash);

        QDialog *suspend = openDialog(QStringLiteral("suspend-sale"), QStringLiteral("suspend-sale-dialog"));
        expectDialogFits(suspend);
        if (suspend) {
            // Enter starts a second line; both stay in view.
            auto *note = suspend->findChild<QPlainTextEdit *>(QStringLiteral("sale-note-input"));
            ASSERT_NE(note, nullptr);
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("Table 4"));
            QTest::keyClick(note, Qt::Key_Return);
            QTest::keyClicks(note, QStringLiteral("pays later"));
            drainEvents(20);
            EXPECT_EQ(note->verticalScrollBar()->value(), 0) << at(QStringLiteral("suspend note")).toStdString();
            EXPECT_EQ(note->verticalScrollBar()->maximum(), 0) << at(QStringLiteral("suspend note")).toStdString();
        }
        close(suspend);

        // The other dialogs of the till, each as it opens (the credit sale's note is the
        // suspend note's dialog; the walk-in customer gets no credit).
        const std::pair<const char *, const char *> others[] = {
            {"cart_line_edit", "line_edit_sheet"},
            {"custom-payment", "multiple-pay-dialog"},
            {"summary_edit_adjustments", "invoice_adjustments_dialog"},
            {"pos-register-chip", "shift-drawer-dialog"},
            {"suspended-sales", "suspended-sales-dialog"},
            {"recent-transaction-button", "recent-transactions-dialog"},
            {"add-product", "add-product-dialog"},
            {"pos-header-expense", "add_expense_dialog"},
        };
        for (const auto &[button, name] : others) {
            QDialog *dialog = openDialog(QString::fromLatin1(button), QString::fromLatin1(name));
            drainEvents(100);
            expectDialogFits(dialog);
            close(dialog);
        }
        // At the wide size the header shows the shortcuts' help inline.
        if (look.size.width() >= 1920) {
            QDialog *shortcuts = openDialog(QStringLiteral("pos-header-shortcuts"), QStringLiteral("shortcuts-dialog"));
            expectDialogFits(shortcuts);
            close(shortcuts);
        }
    }
}

TEST_F(ScreenFit, ReportPagesFitOrScrollTheirWideTablesSideways)
{
    // A register session with a sale: the registers report has its twelve columns to show.
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    ASSERT_NO_FATAL_FAILURE(scanProduct(3));
    ASSERT_NO_FATAL_FAILURE(scanProduct(7));
    ASSERT_FALSE(payCash().isEmpty());
    ASSERT_NO_FATAL_FAILURE(pushNow());
    if (QDialog *receipt = shownDialog(QStringLiteral("print-receipt-prompt"), 2000)) {
        expectDialogFits(receipt);
        close(receipt);
    }
    for (const Look &look : kLooks) {
        use(look);
        for (const char *report : {"registers", "stock", "sales_summary"}) {
            const QString route = QStringLiteral("/reports/") + QString::fromLatin1(report);
            root->navigator().replaceAll(AppPages::home);
            drainEvents(20);
            root->navigator().push(QStringLiteral("/reports"));
            drainEvents(20);
            root->navigator().push(route);
            QWidget *page = root->navigator().currentScreen();
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(spinUntil([&] { return page->findChild<QWidget *>(QStringLiteral("report-table-heading-0")) != nullptr; }, TillDay::kPatienceMs))
                << at(route).toStdString() << " " << shown();
            drainEvents(60);
            expectScreenFits(route);
            // The twelve register columns need more than the page at 1024: they scroll sideways.
            if (QString::fromLatin1(report) == QLatin1String("registers") && look.size.width() == 1024) {
                auto *strip = page->findChild<QScrollArea *>(QStringLiteral("report-table-scroll-0"));
                ASSERT_NE(strip, nullptr) << at(route).toStdString();
                EXPECT_TRUE(strip->horizontalScrollBar()->isVisible());
                EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0);
            }
        }
    }
}

// Amounts in a currency of three places and of two, from nothing to the largest a sale
// carries, at both sizes and in both directions: every label that shows an amount shows its
// whole figure (no ellipsis, its text as wide as its room at most), on the sales screen (bar,
// panels, tiles, rows) and in the payment dialogs, and the screen still fits as a whole.
struct AmountsCurrency {
    const char *code;
    int places;
};

class AmountsFit : public ScreenFit, public ::testing::WithParamInterface<AmountsCurrency> {
protected:
    AmountsFit()
    {
        currency = GetParam().code;
        places = GetParam().places;
    }

    // The open invoice holds one line priced at `amount`, without tax (none at 0).
    void sell(const QString &amount)
    {
        EventBusDispatcher::fire(pos_event::CancelInvoice{});
        ASSERT_TRUE(spinUntil([&] { return cart().orders().empty(); }, TillDay::kPatienceMs)) << shown();
        if (Money::of(QStringView(amount)).value_or(Money()) == Money())
            return;
        const std::vector<ProductUIModel> rows = registry().find<HomeRightController>()->products();
        ASSERT_FALSE(rows.empty());
        ProductUIModel row = rows.front();
        row.defaultSellPrice = amount;
        row.sellPriceIncTax = amount;
        row.taxRateId = std::nullopt;
        row.modifiers = nullptr;
        EventBusDispatcher::fire(pos_event::AddProductToInvoice{std::make_shared<const ProductUIModel>(row)});
        ASSERT_TRUE(spinUntil([&] { return cart().orders().size() == 1; }, TillDay::kPatienceMs)) << shown();
        drainEvents(30);
    }

    // Every amount label under `area` that is shown shows its whole figure; the figure `wanted`
    // is among them.
    void expectWholeAmounts(QWidget *area, const QString &what, const QString &wanted)
    {
        bool found = false;
        for (AmountLabel *label : area->findChildren<AmountLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QString text = label->text();
            found = found || text.contains(wanted);
            const int room = label->contentsRect().width() - 2 * label->margin();
            EXPECT_FALSE(text.contains(QChar(0x2026)) || text.endsWith(QLatin1String("..."))) << at(what).toStdString() << " " << label->objectName().toStdString() << " \"" << text.toStdString() << "\"";
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), room + 1)
                << at(what).toStdString() << " " << label->objectName().toStdString() << " \"" << text.toStdString()
                << "\" in " << room << " px at " << label->font().pixelSize() << " px";
            EXPECT_GE(label->height(), label->fontMetrics().height()) << at(what).toStdString() << " " << label->objectName().toStdString();
        }
        // An amount being typed or read in a field shows whole too.
        for (QLineEdit *field : area->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !Money::of(QStringView(field->text())))
                continue;
            QStyleOptionFrame option;
            option.initFrom(field);
            option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
            const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            const QMargins margins = field->textMargins();
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), contents.width() - margins.left() - margins.right())
                << at(what).toStdString() << " " << field->objectName().toStdString() << " \"" << field->text().toStdString() << "\"";
        }
        EXPECT_TRUE(found) << at(what).toStdString() << ": no label shows " << wanted.toStdString();
    }
};

TEST_P(AmountsFit, EveryAmountShowsItsWholeFigure)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(openRegister(QStringLiteral("150")));
    for (const char *amount : {"0", "0.001", "9999999.999"}) {
        ASSERT_NO_FATAL_FAILURE(sell(QString::fromLatin1(amount)));
        const QString figure = Money::of(QStringView(QString::fromLatin1(amount)))->text(places);
        for (const Look &look : kLooks) {
            use(look);
            SCOPED_TRACE(at(QString::fromLatin1(amount)).toStdString());
            // The figure of the payable: the compact bar's below 1180 wide, the payment panel's
            // above.
            if (control(QString::fromLatin1(kTabs[0]))) {
                openTab(control<QAbstractButton>(QString::fromLatin1(kTabs[0])));
                expectWholeAmounts(root->navigator().currentScreen(), QStringLiteral("bar"), figure);
            }
            reveal(QStringLiteral("payable-amount"));
            expectWholeAmounts(root->navigator().currentScreen(), QStringLiteral("sales screen"), figure);
            expectScreenFits(QStringLiteral("amount ") + QString::fromLatin1(amount));
            if (QString::fromLatin1(amount) == QLatin1String("0") || figure == Money().text(places))
                continue;
            for (const auto &[button, name] : {std::pair{"quick-cash", "tendered-cash-dialog"}, std::pair{"custom-payment", "multiple-pay-dialog"}}) {
                QDialog *dialog = openDialog(QString::fromLatin1(button), QString::fromLatin1(name));
                if (dialog) {
                    expectWholeAmounts(dialog, QString::fromLatin1(name), figure);
                    expectDialogFits(dialog);
                }
                close(dialog);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Currencies, AmountsFit, ::testing::Values(AmountsCurrency{"KWD", 3}, AmountsCurrency{"SAR", 2}),
                         [](const ::testing::TestParamInfo<AmountsCurrency> &info) { return std::string(info.param.code); });

} // namespace
} // namespace quillomar::test
