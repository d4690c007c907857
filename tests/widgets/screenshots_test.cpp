// Pictures of the dialogs, the alert banner, form fields and pagination bar in English and in
// Arabic (right to left), for a person to look at, each in a whole window. Runs only when
// QUILLOMAR_SHOTS_DIR names a folder. With QUILLOMAR_SHOTS_X set as well (and a real X display
// with a window manager), each picture is also taken of the whole X screen with ImageMagick's
// "import", so that the window manager's frame and anything outside the window show too.
#include "widget_test_support.h"

#include "features/form_fields/check_form.h"
#include "features/form_fields/date_form.h"
#include "features/form_fields/dropdown_form.h"
#include "features/form_fields/form_operations.h"
#include "features/form_fields/multiple_items_form.h"
#include "features/form_fields/numeric_form.h"
#include "features/form_fields/responsive_form_fields.h"
#include "features/form_fields/text_form.h"
#include "features/pagination/presentation/pagination_bar.h"
#include "packages/event_handler/service/warning_manager.h"
#include "service/telemetry/startup_services.h"
#include "service/telemetry/telemetry_ui.h"
#include "packages/cache_storage/key_value_store.h"
#include "overlay_host.h"
#include "packages/drop_down_alert/dropdown_alert.h"
#include "widgets/widget_style.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillomar::test {
namespace {

// Both tests run the same series of pictures through allShots and differ only in the locale and in
// the suffix that keeps their files apart. One window serves the whole series, so each step has to
// put away its dialog or banner before the next picture.
class Screenshots : public ShotTest<WidgetTest> {
protected:
    Screenshots() { shotSettleMs_ = 50; }

    // Expects the dialog to be on its way already, and finds it by object name. Rejecting it lets
    // the code that opened it finish and clears the screen for the next picture. If the dialog is
    // missing, the assertion leaves only this helper and the series goes on.
    void dialogShot(const QString &dialogName, const QString &file)
    {
        QDialog *dialog = waitForDialog(dialogName);
        ASSERT_NE(dialog, nullptr) << dialogName.toStdString();
        save(dialog->window(), file);
        dialog->reject();
        drainEvents();
    }

    // A maximised window with the overlay of the root (screens, banner) showing the form page.
    std::unique_ptr<QWidget> makeShotWindow()
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        overlay_ = new OverlayHost(window.get());
        layout->addWidget(overlay_);
        // The stack becomes the page's parent and owner, hence the release.
        overlay_->screens()->addWidget(formPage().release());
        window->setWindowTitle(QStringLiteral("Quillomar POS"));
        window->resize(1280, 800);
        window->showMaximized();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        QTest::qWait(200);
        return window;
    }

    // Each call below opens its dialog and returns with the answer still pending; dialogShot then
    // takes the picture and rejects the dialog. The pending results stay in locals meanwhile.
    void warningDialogs(QWidget *window, const QString &suffix)
    {
        // The register test reads the member when it is called, so changing withRegister_ between
        // calls changes what the same manager sees. The recheck answers false, so asking again
        // finds no register.
        WarningManager manager({.contextProvider = [window] { return window; },
                                .cashRegisterTest = [this] { return withRegister_; },
                                .recheckRegisterAction = [](std::chrono::milliseconds) -> QCoro::Task<bool> {
                                    co_return false;
                                }});
        auto logOut = manager.handleOnUserLogOut();
        dialogShot(WarningManager::dialogName(QStringLiteral("log_out")), QStringLiteral("warning_log_out_") + suffix);
        auto empty = manager.handleNoProductsInInvoice();
        dialogShot(WarningManager::dialogName(QStringLiteral("no_products")), QStringLiteral("warning_no_products_") + suffix);
        // The same call leads to two dialogs: with false here it opens "clock_in", and with true
        // below "register_required_title". The second setting also restores the initial value.
        withRegister_ = false;
        auto clockIn = manager.handleUserNotClockedIn();
        dialogShot(WarningManager::dialogName(QStringLiteral("clock_in")), QStringLiteral("warning_clock_in_") + suffix);
        withRegister_ = true;
        auto reg = manager.handleUserNotClockedIn();
        dialogShot(WarningManager::dialogName(QStringLiteral("register_required_title")),
                   QStringLiteral("warning_register_required_") + suffix);
        auto discard = confirmDiscardChanges(window);
        dialogShot(QStringLiteral("discard_changes_dialog"), QStringLiteral("discard_changes_") + suffix);

        // An in-memory store stands in while consent is asked, so the pictures neither read nor
        // change settings kept on the machine.
        CacheStorageManager::setCacheStorage(std::make_shared<InMemoryKeyValueStore>());
        StartupServices service(nullptr, /*platformSupported=*/true);
        auto consent = TelemetryUi::askConsent(window);
        dialogShot(TelemetryUi::kConsentDialog, QStringLiteral("usage_reports_consent_") + suffix);
        // The dialog was rejected in dialogShot, so the task has its answer and waits for nobody.
        // It is run before the store is taken away below.
        runTask(std::move(consent));
        CacheStorageManager::setCacheStorage(nullptr);
        drainEvents();
    }

    void bannerShot(QWidget *window, const QString &suffix)
    {
        overlay_->alert()->state().show(translate(QStringLiteral("no_products")), translate(QStringLiteral("add_products")),
                                        TypeAlert::error);
        // Time for the banner to come fully into view; the wait after hiding keeps it out of the
        // pictures that follow.
        QTest::qWait(600);
        save(window, QStringLiteral("banner_") + suffix);
        overlay_->alert()->state().hide();
        QTest::qWait(600);
    }

    // The order matters: validation comes first so that the form is pictured with an error, and
    // the dark theme comes last and is set back to light at the end.
    void allShots(const QString &suffix)
    {
        auto window = makeShotWindow();
        QWidget *page = overlay_->screens()->currentWidget();
        validateFormAndFocusFirstError(page);
        save(window.get(), QStringLiteral("form_") + suffix);
        bannerShot(window.get(), suffix);
        warningDialogs(window.get(), suffix);
        // The theme changes under the existing widgets, so the dark picture also shows whether
        // they restyle without being rebuilt.
        themes->setTheme(AppTheme::dark());
        save(window.get(), QStringLiteral("form_dark_") + suffix);
        auto discard = confirmDiscardChanges(page);
        dialogShot(QStringLiteral("discard_changes_dialog"), QStringLiteral("discard_changes_dark_") + suffix);
        themes->setTheme(AppTheme::light());
    }

    // Builds a page with the different kinds of form field and both shapes of the pagination bar.
    // Widgets made without a parent get one when they are added to a layout, so the returned page
    // owns them all.
    std::unique_ptr<QWidget> formPage()
    {
        auto page = std::make_unique<QWidget>();
        page->setObjectName(QStringLiteral("page"));
        auto *column = new QVBoxLayout(page.get());
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(24);

        auto *card = new QFrame;
        card->setProperty("variant", QStringLiteral("card"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 20, 20, 20);
        inner->setSpacing(24);
        auto *heading = new QLabel(translate(QStringLiteral("add_customer")));
        heading->setFont(WidgetStyle::font(22, 700));
        inner->addWidget(heading);

        // The fields are only looked at, so their changes go nowhere.
        const auto noop = [](const QString &) {};
        auto *grid = new ResponsiveFormFields;
        grid->addField(new TextForm({.key = QStringLiteral("first_name"), .label = QStringLiteral("first_name"),
                                     .supportingText = QStringLiteral("required"), .onChanged = noop,
                                     .initialValue = QStringLiteral("Mona"), .isRequired = true}));
        // The one required field left empty: "first_name" is required too but holds "Mona". This
        // is the field that shows the error in the form pictures.
        auto *last = new TextForm({.key = QStringLiteral("last_name"), .label = QStringLiteral("last_name"),
                                   .onChanged = noop, .isRequired = true,
                                   .validator = [](const QVariant &v) -> std::optional<QString> {
                                       // A returned text is the error, here a translation key;
                                       // nullopt means the value is valid.
                                       if (v.toString().isEmpty())
                                           return QStringLiteral("required");
                                       return std::nullopt;
                                   }});
        grid->addField(last);
        // The phone number is given as text, because a number would lose its leading zero; the
        // credit limit below is a real number.
        grid->addField(new NumericForm({.key = QStringLiteral("phone"), .label = QStringLiteral("phone_number"),
                                        .onChanged = noop, .isNumeric = true,
                                        .initialValue = QStringLiteral("0123456789")},
                                       true));
        grid->addField(new DateForm({.key = QStringLiteral("dob"), .label = QStringLiteral("date_of_birth"),
                                     .onChanged = noop, .isDate = true}));
        grid->addField(new NumericForm({.key = QStringLiteral("credit_limit"), .label = QStringLiteral("credit_limit"),
                                        .onChanged = noop, .isNumeric = true, .initialValue = 250.5}));
        // The options are translation keys and the last function turns them into words, so the
        // value stays "individual" in both languages while the shown text changes.
        grid->addField(new DropdownForm({.key = QStringLiteral("customer_type"), .label = QStringLiteral("customer_type"),
                                         .onChanged = noop, .initialValue = QStringLiteral("individual")},
                                        {QStringLiteral("individual"), QStringLiteral("business")}, nullptr,
                                        [](const QVariant &v) { return translate(v.toString()); }));
        inner->addWidget(grid);
        inner->addWidget(new TextForm({.key = QStringLiteral("note"), .label = QStringLiteral("sale_note_optional"),
                                       .onChanged = noop,
                                       .initialValue = QStringLiteral("Deliver after 5 pm.\nCall first.")},
                                      true));
        // Two of the three places are chosen, so the picture holds chosen and unchosen items. The
        // place names are shown as given and stay English in the Arabic pictures.
        inner->addWidget(new MultipleItemsForm(
            translate(QStringLiteral("business_locations")),
            {QStringLiteral("Main branch"), QStringLiteral("Harbour road"), QStringLiteral("Airport kiosk")},
            [](const QVariant &v) { return v.toString(); }, [](const QVariant &v) { return v.toString(); },
            [](const QString &) {}, {QStringLiteral("Main branch"), QStringLiteral("Harbour road")},
            QStringLiteral("locations")));
        inner->addWidget(new CheckForm(QStringLiteral("print_receipt"), true, [](bool) {}, QStringLiteral("auto_print")));
        column->addWidget(card);

        auto *bar = new PaginationBar;
        bar->setPages(5, 12);
        column->addWidget(bar);
        // A bar fixed at 420 pixels is under the 560 limit, so it shows "3 / 12" instead of page
        // buttons. The stretch after it takes the rest of the row.
        auto *narrow = new QWidget;
        auto *narrowRow = new QHBoxLayout(narrow);
        narrowRow->setContentsMargins(0, 0, 0, 0);
        auto *compact = new PaginationBar;
        compact->setPages(3, 12);
        compact->setFixedWidth(420);
        narrowRow->addWidget(compact);
        narrowRow->addStretch(1);
        column->addWidget(narrow);
        // Takes the spare height, so the content stays at the top of a tall window.
        column->addStretch(1);
        return page;
    }

    bool withRegister_ = true;
    // Points into the window from makeShotWindow and is valid only while that window lives, which
    // is until allShots returns.
    OverlayHost *overlay_ = nullptr;
};

TEST_F(Screenshots, English)
{
    allShots(QStringLiteral("en"));
}

TEST_F(Screenshots, ArabicRightToLeft)
{
    // Set before the window is built, because formPage translates texts such as the heading while
    // it creates the widgets.
    useLocale(AppLocale(QStringLiteral("ar"), QStringLiteral("EG")));
    allShots(QStringLiteral("ar"));
}

} // namespace
} // namespace quillomar::test
