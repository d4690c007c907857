// Pictures of the invoice panel for a person to look at, in English and in Arabic (right to
// left): the empty cart, a cart of three lines, the adjustments dialog with a refusal, the
// customer picker with results and the customer dialog, at 1920x1080 and 1024x768. Runs only
// when QUILLOMAR_SHOTS_DIR names a folder.
#include "panel_fixture.h"

#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/presentation/home_left_view.h"
#include "features/home/home_left_view/presentation/order_container/invoice_order_row.h"
#include "features/home/home_left_view/presentation/order_container/modifiers_drop_down.h"
#include "styles/app_theme.h"
#include "support/screenshots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillomar::test {
namespace {

// Sets up customers, rewards and rights once for both languages, then leaves it to allShots to
// build the windows and step through the states worth a picture.
class InvoiceShots : public ShotTest<PanelTest> {
protected:
    // Set in the constructor, so the value is in place before the base class set-up runs.
    InvoiceShots() { shotSettleMs_ = 80; }
    void SetUp() override
    {
        ShotTest::SetUp();
        // A skip decided in the base set-up does not end this function by itself, so it has to be
        // asked for before more state is built.
        if (skipped())
            return;
        storeUser(true, true);
        auto walkIn = contact(QStringLiteral("w"), QStringLiteral("Walk-In Customer"), QString(), QStringLiteral("1"));
        auto omar = std::make_shared<CustomerModel>(*contact(QStringLiteral("o"), QStringLiteral("Omar Haddad"), QStringLiteral("0501234567")));
        // A balance of 150 over a limit of 100 brings out the warning on the account line, and 320
        // points agree with the reward set below.
        omar->balanceDue = QStringLiteral("150");
        omar->creditLimit = QStringLiteral("100");
        omar->totalRp = QStringLiteral("320");
        customers->contacts.set({walkIn, contact(QStringLiteral("s"), QStringLiteral("Sara Ali"), QStringLiteral("0559876543")),
                                 omar, contact(QStringLiteral("b"), QStringLiteral("Bilal Store"), QStringLiteral("0561112222"))});
        customers->selectContact(omar);
        settings.enableRp = true;
        reward = RewardCustomer{320, false};
        // No repository stands behind the dialog, since allShots presses save only to picture the
        // form's errors.
        ServiceRegistry::instance().lazyPut<AddCustomerController>([] { return std::make_shared<AddCustomerController>(nullptr); });
    }

    // The lines differ on purpose: one with a percentage discount, one with modifiers and one with
    // a note. The latte's tenth off 3 × 11.50 takes 34.50 down to 31.05.
    void fillCart()
    {
        OrderModel latte = sampleLine(QStringLiteral("l1"), QStringLiteral("Caramel Latte"), 3, 10, 11.5, 1)
                               .withLineEdit(QStringLiteral("percentage"), std::nullopt, 10_money, 10_money, 11.5_money);
        OrderModel burger = sampleLine(QStringLiteral("l2"), QStringLiteral("Classic Burger"), 1, 20, 23);
        burger.modifiers = modifierList({modifierRow(QStringLiteral("m1"), QStringLiteral("Extra cheese"), QStringLiteral("2.5")),
                                         modifierRow(QStringLiteral("m2"), QStringLiteral("Bacon"), QStringLiteral("4"))});
        burger = burger.copyWith(modifierList({modifierRow(QStringLiteral("m1"), QStringLiteral("Extra cheese"), QStringLiteral("2.5"))}));
        OrderModel cake = sampleLine(QStringLiteral("l3"), QStringLiteral("Chocolate Cake"), 2, 15, 17.25)
                              .withLineEdit(std::nullopt, QStringLiteral("Write \"Happy 30th\" on top"), 0_money, 15_money, 17.25_money);
        cart->replaceOrders({latte, burger, cake});
        // Called after the cart has changed, so that the quantity and subtotal shown belong to the
        // new lines; allShots does the same after emptying the cart.
        panel->setItemsQuantityAndSubTotal();
    }

    // Builds a window with the panel beside a plain label standing for the catalogue. The window
    // owns the view, so view_ points into the latest window and is valid only while that window
    // lives.
    std::unique_ptr<QWidget> makePanelWindow(QSize size)
    {
        auto window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(window.get());
        row->setContentsMargins(8, 0, 8, 0);
        view_ = new HomeLeftView(window.get());
        // Stretches of 11 and 9 give the panel 55 percent of the shared width, so its layout is
        // pictured at a realistic size.
        row->addWidget(view_, 11);
        auto *catalogue = new QLabel(QStringLiteral("catalogue"), window.get());
        catalogue->setAlignment(Qt::AlignCenter);
        catalogue->setStyleSheet(QStringLiteral("color: #999; border: 1px dashed #ccc;"));
        row->addWidget(catalogue, 9);
        window->setWindowTitle(QStringLiteral("Quillomar POS"));
        window->resize(size);
        window->show();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Keyboard focus needs an active window, and the shots depend on focused fields and key
        // presses.
        QApplication::setActiveWindow(window.get());
        QTest::qWait(200);
        return window;
    }

    // Runs the states in a fixed order, since later pictures build on earlier ones: the cart
    // filled here is still there for the smaller window. The suffix keeps the two languages from
    // writing to the same file names.
    void allShots(const QString &suffix)
    {
        cart->onInvoiceCanceled();
        panel->setItemsQuantityAndSubTotal();
        auto window = makePanelWindow(QSize(1920, 1080));
        save(window.get(), QStringLiteral("panel_empty_") + suffix);
        fillCart();
        save(window.get(), QStringLiteral("panel_cart_1920_") + suffix);

        auto *burger = view_->findChild<InvoiceOrderRow *>(QStringLiteral("cart_line_l2"));
        // A missing row or drop-down leaves this picture out instead of ending the run.
        if (burger && burger->modifiersDropDown()) {
            burger->modifiersDropDown()->setFocus();
            QTest::keyClick(burger->modifiersDropDown(), Qt::Key_Down);
            save(window.get(), QStringLiteral("modifiers_open_") + suffix);
            // Closes the list, so that it does not cover the panel in the pictures that follow.
            QTest::keyClick(burger->modifiersDropDown(), Qt::Key_Escape);
        }

        QLineEdit *field = view_->findChild<QLineEdit *>(QStringLiteral("customer-search-field"));
        field->setFocus();
        // The first press opens the list and the second moves the highlight into it, so the
        // picture shows a highlighted result.
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Down);
        save(window.get(), QStringLiteral("picker_open_") + suffix);
        QTest::keyClick(field, Qt::Key_Escape);

        QTest::mouseClick(view_->findChild<QPushButton *>(QStringLiteral("summary_edit_adjustments")), Qt::LeftButton);
        QDialog *dialog = waitForDialog(QStringLiteral("invoice_adjustments_dialog"));
        if (dialog) {
            // The lines of this cart come to less than 100, so a discount of 500 is refused and
            // the dialog stays open with its error for the picture.
            retype(dialog->findChild<QLineEdit *>(QStringLiteral("invoice_discount_input")), QStringLiteral("500"));
            clickButton(dialog, QStringLiteral("invoice_adjustments_save"));
            save(window.get(), QStringLiteral("adjustments_error_") + suffix);
            clickButton(dialog, QStringLiteral("invoice_adjustments_cancel"));
            drainEvents();
        }

        // Destroys the first panel before the second is built; from here until the next
        // makePanelWindow, view_ must not be used.
        window.reset();

        auto small = makePanelWindow(QSize(1024, 768));
        save(small.get(), QStringLiteral("panel_cart_1024_") + suffix);
        QLineEdit *smallField = view_->findChild<QLineEdit *>(QStringLiteral("customer-search-field"));
        smallField->setFocus();
        QTest::keyClick(smallField, Qt::Key_Down);
        // Sara's row is used because the list has to be open before her edit button can be found;
        // without the button, both dialog pictures are left out.
        auto *edit = small->findChild<QWidget *>(QStringLiteral("edit-customer-s"));
        if (edit) {
            QTest::mouseClick(edit, Qt::LeftButton);
            if (QDialog *customer = waitForDialog(QStringLiteral("add_customer_dialog"))) {
                save(small.get(), QStringLiteral("customer_dialog_") + suffix);
                clickButton(customer, QStringLiteral("customer_save"));
                // Gives the form time to show its errors before the second picture.
                QTest::qWait(50);
                save(small.get(), QStringLiteral("customer_dialog_errors_") + suffix);
                customer->hide();
            }
        }
        drainEvents();
    }

    HomeLeftView *view_ = nullptr;
};

TEST_F(InvoiceShots, English)
{
    allShots(QStringLiteral("en"));
}

TEST_F(InvoiceShots, Arabic)
{
    // Language and theme are set before allShots builds a window, so the panel is created right to
    // left from the start.
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    themes->setTheme(AppTheme::light());
    allShots(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar::test
