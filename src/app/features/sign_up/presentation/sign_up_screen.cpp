/*
 * Builds the sign-up page as an app bar over a scrolling card and ties its fields to a shared
 * controller. Typing stores the text in the controller and, once a submit was tried, checks that
 * field again; the button or the confirmation's Enter key starts the controller's submission,
 * which checks the form through a callback the screen installs. Busy state and the form message
 * come back through subscriptions. The constructor must create the widgets before restyling,
 * watching and translating, because those steps write to them. Without a controller the page still
 * appears, but its fields and button do nothing.
 */
#include "features/sign_up/presentation/sign_up_screen.h"

#include "features/auth/auth_widgets.h"
#include "features/form_fields/form_fields.h"
#include "features/settings/settings.h"
#include "features/sign_up/domain/sign_up_controller.h"
#include "features/sign_up/domain/sign_up_validators.h"
#include "features/sign_up/sign_up_routes.h"
#include "localization/locale_format.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "utils/service_addresses.h"
#include "widgets/glyph_icons.h"
#include "widgets/reserved_message.h"
#include "widgets/widget_style.h"

#include <QAccessible>
#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Above SignUpScreen::kPairedWidth (560), so a card at its full width has room for fields in
// pairs.
constexpr int kSignUpCardMaxWidth = 720;

// The messages a field may show, its own rule's and the back-end's: the line under each field
// keeps room for the longest, so that no message moves the fields or the button below.
QStringList possibleErrorsOf(const QString &field)
{
    if (field == SignUpController::businessNameField)
        return {QStringLiteral("signup_business_name_required"), QStringLiteral("signup_business_name_invalid")};
    if (field == SignUpController::ownerNameField)
        return {QStringLiteral("signup_owner_name_required"), QStringLiteral("signup_owner_name_invalid")};
    if (field == SignUpController::emailField)
        return {QStringLiteral("signup_email_required"), QStringLiteral("signup_email_invalid"),
                QStringLiteral("signup_email_taken")};
    if (field == SignUpController::usernameField)
        return {QStringLiteral("signup_username_invalid"), QStringLiteral("signup_username_taken")};
    if (field == SignUpController::mobileField)
        return {QStringLiteral("signup_mobile_invalid")};
    if (field == SignUpController::currencyField)
        return {QStringLiteral("signup_currency_invalid")};
    if (field == SignUpController::passwordField)
        return {QStringLiteral("password_empty"), QStringLiteral("signup_password_weak")};
    // Reached for the confirmation field, and for any name that matched none of the cases above.
    return {QStringLiteral("signup_confirm_required"), QStringLiteral("signup_password_mismatch")};
}

// Takes the pointer by value: the coroutine's frame then holds its own share of the controller,
// which lives until submit() ends even if the screen is destroyed meanwhile. A reference parameter
// would not give that.
QCoro::Task<> signUpKeepingAlive(std::shared_ptr<SignUpController> controller)
{
    co_await controller->submit();
}

} // namespace

SignUpScreen::SignUpScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("/sign-up"));
    // May come back empty; the handlers below test for it before they use the controller.
    controller_ = ServiceRegistry::instance().tryFind<SignUpController>();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildAppBar());
    root->addWidget(buildScrollingCard(), 1);

    // buildScrollingCard has set card_ by now; the form's layout and its widgets hang on it, so
    // that call must come first.
    auto *form = new QVBoxLayout(card_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    addHeading(form);
    addFields(form);
    // The message stands under the button: coming or going, it never moves the button.
    addSubmitButton(form);
    addMessageBox(form);
    addLinks(form);
    form->addStretch(1);

    // Comes after the parts are built, since restyle writes to the message box, the links, the
    // subtitle and the password buttons without testing them for null.
    followTheme(this, [this] { restyle(); });
    watchController();
    // The labels and buttons were created without text; this gives them their first one.
    retranslate();
}

// The app bar: title and the language button.
QWidget *SignUpScreen::buildAppBar()
{
    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("sign_up_app_bar"));
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    appBarTitle_ = new QLabel(appBar);
    WidgetStyle::setFont(appBarTitle_, 20, 600);
    // The stretch gives the title all the spare width and so pushes the language button to the end
    // of the bar.
    barLayout->addWidget(appBarTitle_, 1);
    barLayout->addWidget(new SignInLanguageButton(appBar));
    return appBar;
}

// The card, centred and at most kSignUpCardMaxWidth wide, in a scroll area; its width decides
// whether the fields stand in pairs (see eventFilter).
QWidget *SignUpScreen::buildScrollingCard()
{
    auto *scroll = new QScrollArea(this);
    // The body follows the viewport's width. That is what makes the card resize, and so lets the
    // fields change between pairs and a stack.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 24);
    card_ = new QWidget(body);
    card_->setObjectName(QStringLiteral("sign_up_card"));
    card_->setMaximumWidth(kSignUpCardMaxWidth);
    // The screen watches the card's own resizes, as the card's width can differ from the screen's.
    card_->installEventFilter(this);
    bodyLayout->addStretch(1);
    // With stretch 100 between two of 1, the card takes nearly all the width: of 612 pixels inside
    // the margins it gets about 600 and each side about 6. Once it reaches its maximum of 720 the
    // rest is shared by the two sides, which centres it.
    bodyLayout->addWidget(card_, 100);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

void SignUpScreen::addHeading(QVBoxLayout *form)
{
    heading_ = new QLabel(card_);
    heading_->setObjectName(QStringLiteral("sign_up_heading"));
    heading_->setAccessibleDescription(QStringLiteral("heading"));
    WidgetStyle::setFont(heading_, widget_metrics::kHeadline, 700);
    heading_->setWordWrap(true);
    subtitle_ = new QLabel(card_);
    subtitle_->setWordWrap(true);
    form->addWidget(heading_);
    form->addWidget(subtitle_);
}

// The fields in four pairs: business and owner, e-mail and user name, mobile and currency,
// password and its confirmation (which submits).
void SignUpScreen::addFields(QVBoxLayout *form)
{
    // The calls run in reading order, which also matters for the keyboard: Qt's default tab order
    // follows the order in which widgets are created.
    QBoxLayout *first = addPair(form);
    addText(first, SignUpController::businessNameField, QStringLiteral("sign_up_business_name"),
            QStringLiteral("signup_business_name"), std::nullopt, false);
    addText(first, SignUpController::ownerNameField, QStringLiteral("sign_up_owner_name"),
            QStringLiteral("signup_owner_name"), std::nullopt, false);
    QBoxLayout *second = addPair(form);
    addText(second, SignUpController::emailField, QStringLiteral("sign_up_email"), QStringLiteral("signup_email"),
            std::nullopt, true);
    addText(second, SignUpController::usernameField, QStringLiteral("sign_up_username"),
            QStringLiteral("signup_username_optional"), QStringLiteral("signup_username_hint"), true);
    QBoxLayout *third = addPair(form);
    addText(third, SignUpController::mobileField, QStringLiteral("sign_up_mobile"),
            QStringLiteral("signup_mobile_optional"), std::nullopt, true);
    addCurrency(third);
    QBoxLayout *fourth = addPair(form);
    addPassword(fourth, SignUpController::passwordField, QStringLiteral("sign_up_password"), QStringLiteral("password"),
                QStringLiteral("signup_password_hint"), false);
    addPassword(fourth, SignUpController::confirmationField, QStringLiteral("sign_up_confirmation"),
                QStringLiteral("signup_confirm_password"), std::nullopt, true);
}

// A row of two fields; layoutPairs stacks them when the card is narrow.
QBoxLayout *SignUpScreen::addPair(QVBoxLayout *form)
{
    // Starts side by side, in line with paired_ being true at first. The form's layout owns the
    // row; pairs_ only points to it, so that layoutPairs can turn it later.
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight);
    row->setSpacing(16);
    pairs_.push_back(row);
    form->addLayout(row);
    return row;
}

// Adds the currency list. Its values are the currency codes and only the labels are translated, so
// the choice does not depend on the language.
void SignUpScreen::addCurrency(QBoxLayout *pair)
{
    BaseFormDescription currency;
    currency.key = QStringLiteral("sign_up_currency");
    currency.label = QStringLiteral("signup_currency");
    // Without a controller this is the same code that SignUpCurrency::byCode falls back to.
    currency.initialValue = controller_ ? controller_->currencyCode() : QStringLiteral("EGP");
    currency.possibleErrors = possibleErrorsOf(SignUpController::currencyField);
    // The controller must learn the code before the field is checked again, because the validator
    // below reads the controller's code and not the value it is handed.
    currency.onChanged = [this](const QString &code) {
        if (controller_)
            controller_->selectCurrency(code);
        revalidate(SignUpController::currencyField);
    };
    // Gives no message until a submit was tried, so a form just opened shows no errors.
    currency.validator = [this](const QVariant &) -> std::optional<QString> {
        if (!controller_ || !controller_->submitted())
            return std::nullopt;
        return controller_->currencyValidator(controller_->currencyCode());
    };
    QVariantList codes;
    for (const SignUpCurrency &entry : SignUpCurrency::all())
        codes << entry.code;
    auto *field = new DropdownForm(
        currency, codes, [](const QVariant &item) { return item.toString(); },
        [](const QVariant &item) { return translate(SignUpCurrency::byCode(item.toString()).labelKey); }, card_);
    fields_[SignUpController::currencyField] = field;
    // Aligned to the top, so that two fields of a pair start level even when one is taller, for
    // example through its hint.
    pair->addWidget(field, 1, Qt::AlignTop);
}

// The form-level message, shown only while one is set. Its room stays, shown or not, as tall as
// the longest message the form may show, so that the terms and "Sign in" under it stay where
// they are when a message comes or goes.
void SignUpScreen::addMessageBox(QVBoxLayout *form)
{
    messageBox_ = new QWidget(card_);
    messageBox_->setObjectName(QStringLiteral("sign_up_form_error"));
    // Lets the plain widget paint the background and rounded corners that restyle gives it by
    // style sheet.
    messageBox_->setAttribute(Qt::WA_StyledBackground);
    QSizePolicy room = messageBox_->sizePolicy();
    room.setRetainSizeWhenHidden(true);
    messageBox_->setSizePolicy(room);
    auto *messageLayout = new QHBoxLayout(messageBox_);
    messageLayout->setContentsMargins(12, 10, 12, 10);
    messageIcon_ = new QLabel(messageBox_);
    messageIcon_->setFixedSize(24, 24);
    messageText_ = new ReservedMessage(messageBox_);
    // Keeps the icon beside the first line when the message wraps over several.
    messageLayout->addWidget(messageIcon_, 0, Qt::AlignTop);
    messageLayout->addWidget(messageText_, 1);
    messageBox_->hide();
    form->addWidget(messageBox_);
}

// The messages the form may show: the sign-up's refusals and failures, a deleted business with
// the longest date its erasure may fall on.
QStringList SignUpScreen::possibleMessages()
{
    QStringList texts;
    // The texts are translated at the time of the call, so the list holds for the current language
    // only; retranslate asks for it again. A new form-level message key belongs here too, or the
    // room kept may be too small for it.
    for (const char *key : {"signup_fix_fields", "signup_check_details", "signup_connection_failed", "signup_failed",
                            "signup_incomplete", "signup_rate_limited", "signup_registration_closed",
                            "pending_setup_unchanged", "auth_server_incomplete", "auth_failed"})
        texts << translate(QLatin1String(key));
    // This date serves only to measure the room; the one the user reads comes from the
    // controller's formMessageParams.
    texts << translateParams(QStringLiteral("signup_business_deleted"),
                             {{QStringLiteral("date"), LocaleFormat::date(QDate(2026, 9, 30), QLocale::LongFormat)}});
    return texts;
}

// The submit button, with room for a spinner at its start while the sign-up runs.
void SignUpScreen::addSubmitButton(QVBoxLayout *form)
{
    // The call also fills spinner_, which showBusy needs later.
    submit_ = submitButtonWithSpinner(QStringLiteral("sign_up_submit"), spinner_, card_);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    form->addWidget(submit_);
}

// The terms link and the way back to signing in.
void SignUpScreen::addLinks(QVBoxLayout *form)
{
    // addLinkLine creates the button and stores it in terms_, so the connection can only be made
    // after it.
    addLinkLine(form, termsPrefix_, terms_, "sign_up_terms");
    connect(terms_, &QPushButton::clicked, this, [] {
        // Whatever goes wrong opening the browser, the form stays as it is.
        const QUrl address = termsAddress();
        if (address.isValid())
            QDesktopServices::openUrl(address);
    });
    addLinkLine(form, haveAccount_, signIn_, "sign_up_sign_in");
    connect(signIn_, &QPushButton::clicked, this, [] {
        // The routes are looked up at each press, so they may be registered after the screen was
        // built. Without them, or with an empty back, the press does nothing; the result is
        // ignored, as with no screen below there is nowhere to go.
        if (auto routes = ServiceRegistry::instance().tryFind<AccountRoutes>(); routes && routes->back)
            routes->back();
    });
}

// A centred line of a text and a flat link button after it.
void SignUpScreen::addLinkLine(QVBoxLayout *form, QLabel *&prefix, QPushButton *&link, const char *key)
{
    // Prefix and link are references to the caller's member pointers: this method creates both
    // widgets and leaves them there for retranslate and restyle. The equal stretches at both ends
    // centre the line.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    prefix = new QLabel(card_);
    link = new QPushButton(card_);
    link->setObjectName(QString::fromLatin1(key));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    row->addStretch(1);
    row->addWidget(prefix);
    row->addWidget(link);
    row->addStretch(1);
    form->addLayout(row);
}

// The colours that style sheets and icons carry; runs again whenever the theme changes.
void SignUpScreen::restyle()
{
    const auto &c = WidgetStyle::colors();
    // The background rule names the box by its object name, so it does not spread to the labels
    // inside; the second rule colours their text.
    messageBox_->setStyleSheet(QStringLiteral("#sign_up_form_error { background-color: %1; border-radius: 12px; }"
                                              " QLabel { color: %2; }")
                                   .arg(WidgetStyle::css(c.errorContainer), WidgetStyle::css(c.error)));
    messageIcon_->setPixmap(glyphIcon(Glyph::error, GlyphColour(c.error)).pixmap(24, 24));
    // The disabled colour shows on the sign-in link while a sign-up runs, when showBusy turns that
    // link off.
    const QString linkStyle = QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-weight: 600;"
                                                 " padding: 4px; min-height: 0; }"
                                                 " QPushButton:disabled { color: %2; }")
                                  .arg(WidgetStyle::css(c.primary), WidgetStyle::css(c.outlineVariant));
    terms_->setStyleSheet(linkStyle);
    signIn_->setStyleSheet(linkStyle);
    WidgetStyle::setTextColour(subtitle_, c.onSurfaceVariant);
    // The eye icons are made anew for the theme, each from its field's present echo mode, so that
    // a password now visible keeps the matching icon.
    for (auto &[field, toggle] : passwordToggles_) {
        const auto *line = qobject_cast<QLineEdit *>(field->input());
        toggle->setIcon(passwordEyeIcon(line && line->echoMode() == QLineEdit::Normal));
    }
}

// The controller validates through the screen; the screen shows its busy state and message.
void SignUpScreen::watchController()
{
    if (!controller_)
        return;
    // The callback is stored in the controller, which can outlive the screen while a submission
    // runs. The guarded pointer turns null when the screen is destroyed, and the callback then
    // answers false instead of calling into it.
    QPointer<SignUpScreen> self(this);
    controller_->validateForm = [self] { return self && self->validateForm(); };
    busyWatch_ = controller_->busy.subscribe([this](const bool &busy) { showBusy(busy); });
    messageWatch_ = controller_->formMessage.subscribe([this](const std::optional<QString> &key) { showMessage(key); });
    // Brings the screen to the controller's present state, since a shared controller may already
    // be busy or hold a message when the screen opens.
    showBusy(controller_->busy());
    showMessage(controller_->formMessage());
}

// Takes back the callback that watchController installed. The running submission may hold the
// controller beyond this point, but it can no longer ask this screen to validate.
SignUpScreen::~SignUpScreen()
{
    if (controller_)
        controller_->validateForm = nullptr;
}

// Makes one plain text field, wires it to the controller's input of the same name and enters it in
// fields_, where revalidate and validateForm find it. A further field needs a branch in onChanged
// and in the validator, besides its messages in possibleErrorsOf.
TextForm *SignUpScreen::addText(QBoxLayout *pair, const QString &field, const QString &key, const QString &label,
                                std::optional<QString> help, bool ltr)
{
    BaseFormDescription description;
    description.key = key;
    description.label = label;
    description.supportingText = std::move(help);
    description.possibleErrors = possibleErrorsOf(field);
    description.textInputAction = TextInputAction::next;
    description.onChanged = [this, field](const QString &text) {
        if (!controller_)
            return;
        if (field == SignUpController::businessNameField)
            controller_->businessNameInput.set(text);
        else if (field == SignUpController::ownerNameField)
            controller_->ownerNameInput.set(text);
        else if (field == SignUpController::emailField)
            controller_->emailInput.set(text);
        else if (field == SignUpController::usernameField)
            controller_->usernameInput.set(text);
        else if (field == SignUpController::mobileField)
            controller_->mobileInput.set(text);
        // The order matters: the text is stored first, then the controller hears of the change,
        // and only then is the field checked, so that the check works on the new state.
        controller_->onFieldChanged(field);
        revalidate(field);
    };
    // Stays silent until a submit was tried; after that it hands the text to the controller's rule
    // for this field.
    description.validator = [this, field](const QVariant &value) -> std::optional<QString> {
        if (!controller_ || !controller_->submitted())
            return std::nullopt;
        const QString text = value.toString();
        if (field == SignUpController::businessNameField)
            return controller_->businessNameValidator(text);
        if (field == SignUpController::ownerNameField)
            return controller_->ownerNameValidator(text);
        if (field == SignUpController::emailField)
            return controller_->emailValidator(text);
        if (field == SignUpController::usernameField)
            return controller_->usernameValidator(text);
        // The mobile field is the one left; a field added without its own branch above would be
        // judged by this rule.
        return controller_->mobileValidator(text);
    };
    auto *form = new TextForm(description, false, card_);
    // Suggestions are off for all these fields. On a touch keyboard the e-mail field also asks for
    // e-mail characters and the mobile field for dialling keys; the others add nothing.
    if (auto *line = qobject_cast<QLineEdit *>(form->input()))
        line->setInputMethodHints(Qt::ImhNoPredictiveText
                                  | (field == SignUpController::emailField ? Qt::ImhEmailCharactersOnly
                                     : field == SignUpController::mobileField ? Qt::ImhDialableCharactersOnly
                                                                                : Qt::ImhNone));
    // Addresses, user names and phone numbers read from left to right even in an Arabic interface,
    // while the two names follow the language.
    if (ltr)
        readLeftToRight(form);
    fields_[field] = form;
    pair->addWidget(form, 1, Qt::AlignTop);
    return form;
}

// Makes a password field with a button beside it that shows or hides the text. It is wired like
// the fields of addText, and the field marked as submitting also starts the sign-up on Enter.
TextForm *SignUpScreen::addPassword(QBoxLayout *pair, const QString &field, const QString &key, const QString &label,
                                    std::optional<QString> help, bool submits)
{
    BaseFormDescription description;
    description.key = key;
    description.label = label;
    description.supportingText = std::move(help);
    description.possibleErrors = possibleErrorsOf(field);
    description.textInputAction = submits ? TextInputAction::done : TextInputAction::next;
    if (submits)
        description.onFieldSubmitted = [this](const QString &) { submit(); };
    description.onChanged = [this, field](const QString &text) {
        if (!controller_)
            return;
        if (field == SignUpController::passwordField)
            controller_->passwordInput.set(text);
        else
            controller_->confirmationInput.set(text);
        controller_->onFieldChanged(field);
        revalidate(field);
    };
    description.validator = [this, field](const QVariant &value) -> std::optional<QString> {
        if (!controller_ || !controller_->submitted())
            return std::nullopt;
        return field == SignUpController::passwordField ? controller_->passwordValidator(value.toString())
                                                        : controller_->confirmationValidator(value.toString());
    };
    // The field and its button share one cell, so that the pair treats them as a single item and
    // keeps them together when it is stacked.
    auto *cell = new QWidget(card_);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *form = new TextForm(description, false, cell);
    readLeftToRight(form);
    auto *line = qobject_cast<QLineEdit *>(form->input());
    if (line) {
        // Starts hidden; the keyboard hints also ask an input method not to store or suggest what
        // is typed.
        line->setEchoMode(QLineEdit::Password);
        line->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    auto *toggle = new QToolButton(cell);
    toggle->setObjectName(key + QStringLiteral("_visibility"));
    toggle->setFixedSize(48, 48);
    toggle->setIconSize(QSize(24, 24));
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    connect(toggle, &QToolButton::clicked, this, [this, line, toggle] {
        if (!line)
            return;
        // Read before the mode changes, it tells what this press leads to: from Password it is
        // true, so the text becomes visible, the icon follows, and the tooltip offers the next
        // step, hiding it.
        const bool showing = line->echoMode() == QLineEdit::Password;
        line->setEchoMode(showing ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(passwordEyeIcon(showing));
        toggle->setToolTip(translate(showing ? QStringLiteral("hide_password") : QStringLiteral("show_password")));
    });
    row->addWidget(form, 1);
    row->addWidget(toggle, 0, Qt::AlignTop);
    // Kept so that restyle can renew the icon and retranslate the tooltip without losing the
    // present state.
    passwordToggles_.emplace_back(form, toggle);
    fields_[field] = form;
    pair->addWidget(cell, 1, Qt::AlignTop);
    return form;
}

// Once create account was pressed, a field shows its message anew at every change: a mended
// value (or one the back-end's message no longer holds for) loses its message at once.
void SignUpScreen::revalidate(const QString &field)
{
    if (!controller_ || !controller_->submitted())
        return;
    // A new password also rechecks the confirmation, whose rule compares the two: if both were the
    // same and one letter is added to the password, the mismatch appears under the confirmation at
    // once. Other fields add only an empty name, and a name not in fields_ is skipped.
    for (const QString &name : {field, field == SignUpController::passwordField ? SignUpController::confirmationField : QString()}) {
        const auto found = fields_.find(name);
        if (found != fields_.end())
            found->second->validate();
    }
}

// The controller calls this through its validateForm callback. The field validators give no
// message while submitted() is false, so the check means something only once the controller counts
// the form as submitted.
bool SignUpScreen::validateForm()
{
    bool valid = true;
    // validate() stands before "&& valid" on purpose: the other way round, the first failure would
    // short-circuit the rest and leave later fields without their messages.
    for (auto &[name, field] : fields_)
        valid = field->validate() && valid;
    return valid;
}

// Starts the sign-up and returns at once; its progress comes back through the busy and formMessage
// subscriptions. The button and the confirmation's Enter key both end here.
void SignUpScreen::submit()
{
    if (controller_)
        startDetached(signUpKeepingAlive(controller_));
}

// The limit itself counts as wide: at 560 the rows stand side by side, at 559 their two fields are
// stacked.
void SignUpScreen::layoutPairs(int width)
{
    const bool paired = width >= kPairedWidth;
    if (paired == paired_ && !pairs_.empty() && pairs_.front()->direction() == QBoxLayout::LeftToRight)
        return;
    paired_ = paired;
    for (QBoxLayout *pair : pairs_)
        pair->setDirection(paired ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Only looks on: the event goes to the base class, whose answer lets the card handle its own
// resize as usual.
bool SignUpScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == card_ && event->type() == QEvent::Resize)
        layoutPairs(card_->width());
    return QWidget::eventFilter(watched, event);
}

// Qt sends LanguageChange to widgets when the translation changes; the base class still gets the
// event afterwards.
void SignUpScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SignUpScreen::retranslate()
{
    appBarTitle_->setText(translate(QStringLiteral("signup_title")));
    heading_->setText(translate(QStringLiteral("signup_heading")));
    subtitle_->setText(translate(QStringLiteral("signup_subtitle")));
    submit_->setText(translate(QStringLiteral("signup_submit")));
    termsPrefix_->setText(translate(QStringLiteral("signup_terms_prefix")));
    terms_->setText(translate(QStringLiteral("signup_terms_link")));
    haveAccount_->setText(translate(QStringLiteral("signup_have_account")));
    signIn_->setText(translate(QStringLiteral("signup_sign_in")));
    // Text lengths differ between languages, so the room under the button is worked out again.
    messageText_->setPossibleTexts(possibleMessages());
    for (auto &[field, toggle] : passwordToggles_) {
        const auto *line = qobject_cast<QLineEdit *>(field->input());
        // A field without a line edit counts as hidden and offers to show, as at the start.
        const bool hidden = !line || line->echoMode() == QLineEdit::Password;
        toggle->setToolTip(translate(hidden ? QStringLiteral("show_password") : QStringLiteral("hide_password")));
    }
    // The controller keeps the message as a key, so one on display is translated anew here.
    if (controller_)
        showMessage(controller_->formMessage());
}

// While the sign-up runs, the button cannot start a second one and the sign-in link cannot leave
// the page; the terms link stays usable.
void SignUpScreen::showBusy(bool busy)
{
    submit_->setEnabled(!busy);
    signIn_->setEnabled(!busy);
    spinner_->setVisible(busy);
}

// Needs a controller whenever a key is given, as the message's parameters are read from it; the
// callers make sure of that.
void SignUpScreen::showMessage(const std::optional<QString> &key)
{
    // Read before setVisible changes it, to tell a message that appears from one already on
    // display.
    const bool wasShown = messageBox_->isVisible();
    messageBox_->setVisible(key.has_value());
    if (!key)
        return;
    messageText_->showMessage(translateParams(*key, controller_->formMessageParams));
    // Screen readers hear of the message only when the box appears on a visible screen.
    // Translating a shown message again is not announced, nor is one set while the screen is still
    // being built.
    if (!wasShown && isVisible()) {
        QAccessibleEvent announce(messageText_, QAccessible::Alert);
        QAccessible::updateAccessibility(&announce);
    }
}

} // namespace quillomar
