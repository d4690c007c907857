/*
 * Builds the sign-in form once, in the constructor, and afterwards only changes the state of its
 * widgets. Typing goes out through the binding's callbacks, and submitting the password field and
 * clicking the button both end in onSubmit. State comes back through two optional observables:
 * busy drives the button and the spinner, appVersion the version line. Theme and language changes
 * both pass through setObscured, which owns the toggle's icon and tooltip. The spinner, the button
 * factory and the reading-direction helper do not depend on the form.
 */
#include "features/auth/presentation/sign_in_form.h"

#include "features/form_fields/form_fields.h"
#include "localization/localization_service.h"
#include "styles/theme_controller.h"
#include "widgets/glyph_icons.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

constexpr int kSubmitHeight = 54;
constexpr int kToggleSide = 48;


} // namespace

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
    // Clicks on the arc fall through to the parent, so a spinner lying on a button does not take
    // the button's clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A ninth of the size, but at least 2: size 20 gives about 2.2, and sizes below 18 stay at 2.
    const qreal pen = qMax(2.0, size_ / 9.0);
    p.setPen(QPen(palette().color(QPalette::ButtonText), pen, Qt::SolidLine, Qt::RoundCap));
    // The stroke is centred on the arc's path, so the box is inset to keep its outer half from
    // being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // QPainter counts in sixteenths of a degree, counter-clockwise. The minus sign makes a growing
    // angle_ turn clockwise, and the arc spans three quarters of the circle.
    p.drawArc(box, -angle_ * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent *)
{
    // A second show event without a hide between them must not start another timer: its id would
    // replace the first one, which could then no longer be stopped.
    if (!timer_)
        timer_ = startTimer(40);
}

void BusySpinner::hideEvent(QHideEvent *)
{
    if (timer_)
        killTimer(timer_);
    // Zero means that no timer runs, which lets the next showEvent start one. A hidden spinner
    // therefore causes no wake-ups.
    timer_ = 0;
}

void BusySpinner::timerEvent(QTimerEvent *)
{
    // 24 degrees every 40 ms makes 15 steps, about 0.6 seconds, for a full turn.
    angle_ = (angle_ + 24) % 360;
    update();
}

QIcon passwordEyeIcon(bool crossed)
{
    return glyphIcon(crossed ? Glyph::visibilityOff : Glyph::visibility, &ColorScheme::onSurfaceVariant);
}

// The spinner comes back through the reference parameter and belongs to the button, so it must not
// be used once the button is gone. The layout holds only the spinner; the label is still the
// button's own text.
QPushButton *submitButtonWithSpinner(const QString &objectName, BusySpinner *&spinner, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(kSubmitHeight);
    button->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    spinner = new BusySpinner(20, button);
    spinner->hide();
    layout->addWidget(spinner, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return button;
}

void readLeftToRight(TextForm *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field->input())) {
        line->setLayoutDirection(Qt::LeftToRight);
        // AlignAbsolute stops Qt from swapping left for right in a right-to-left layout.
        line->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
}

SignInForm::SignInForm(SignInFormBinding binding, QWidget *parent) : QWidget(parent), binding_(std::move(binding))
{
    setObjectName(QStringLiteral("sign_in_form"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // The binding parameter has been moved from by now, so everything below reads the member
    // binding_.
    BaseFormDescription user;
    user.key = QStringLiteral("sign_in_username");
    user.label = QStringLiteral("sign_in_username_or_email");
    user.initialValue = binding_.initialUsername;
    user.onChanged = binding_.onUsernameChanged;
    user.textInputAction = TextInputAction::next;
    // The lambda keeps its own copy of the validator, and an unset one accepts any text. The value
    // is turned into a string first, so the validator receives an empty string rather than nullopt
    // when nothing was typed.
    user.validator = [validate = binding_.usernameValidator](const QVariant &value) -> std::optional<QString> {
        return validate ? validate(value.toString()) : std::nullopt;
    };
    username_ = new TextForm(user, false, this);
    readLeftToRight(username_);
    if (auto *line = qobject_cast<QLineEdit *>(username_->input()))
        line->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    layout->addWidget(username_);

    BaseFormDescription pass;
    pass.key = QStringLiteral("sign_in_password");
    pass.label = QStringLiteral("password");
    pass.initialValue = binding_.initialPassword;
    pass.onChanged = binding_.onPasswordChanged;
    pass.textInputAction = TextInputAction::done;
    pass.onFieldSubmitted = [this](const QString &) {
        if (binding_.onSubmit)
            binding_.onSubmit();
    };
    pass.validator = [validate = binding_.passwordValidator](const QVariant &value) -> std::optional<QString> {
        return validate ? validate(value.toString()) : std::nullopt;
    };
    auto *passwordRow = new QHBoxLayout;
    passwordRow->setSpacing(8);
    password_ = new TextForm(pass, false, this);
    readLeftToRight(password_);
    if (auto *line = qobject_cast<QLineEdit *>(password_->input()))
        line->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    passwordRow->addWidget(password_, 1);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("toggle-password-visibility"));
    toggle_->setFixedSize(kToggleSide, kToggleSide);
    toggle_->setIconSize(QSize(24, 24));
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QToolButton::clicked, this, [this] { setObscured(!obscured_); });
    // Level with the field's outline, below the label that sits on its top edge.
    passwordRow->addWidget(toggle_, 0, Qt::AlignTop);
    toggle_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(passwordRow);

    submit_ = submitButtonWithSpinner(QStringLiteral("sign_in_submit"), spinner_, this);
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (binding_.onSubmit)
            binding_.onSubmit();
    });
    layout->addSpacing(4);
    layout->addWidget(submit_);

    // A permanent container keeps the footer's place between the button and the version line, so
    // setFooter can swap the content without touching the outer layout.
    footerSlot_ = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footerSlot_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(footerSlot_);

    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("sign_in_version"));
    copyright_ = new QLabel(this);
    copyright_->setObjectName(QStringLiteral("sign_in_copyright"));
    for (QLabel *label : {version_, copyright_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        WidgetStyle::setFont(label, widget_metrics::kBodySmall);
        layout->addWidget(label);
    }
    layout->setSpacing(16);

    // The toggle is refreshed with its current state, since its icon is drawn in a colour of the
    // theme.
    followTheme(this, [this] {
        const auto &c = WidgetStyle::colors();
        const QString muted = QStringLiteral("color: %1;").arg(WidgetStyle::css(c.onSurfaceVariant));
        version_->setStyleSheet(muted);
        copyright_->setStyleSheet(muted);
        setObscured(obscured_);
    });
    if (binding_.busy)
        busySubscription_ = binding_.busy->subscribe([this](const bool &busy) { showBusy(busy); });
    if (binding_.appVersion)
        versionSubscription_ = binding_.appVersion->subscribe([this](const QString &) { retranslate(); });
    // The starting state is set explicitly once all widgets exist, so it does not depend on
    // whether subscribing reports the current value. Without a busy observable the form starts,
    // and stays, ready.
    setObscured(true);
    retranslate();
    showBusy(binding_.busy && binding_.busy->value());
}

SignInForm::~SignInForm() = default;

// The previous footer is destroyed, so callers must not keep using it. Passing null empties the
// slot and hides it.
void SignInForm::setFooter(QWidget *footer)
{
    auto *layout = footerSlot_->layout();
    // takeAt hands over the layout item but not the widget in it, so the two are disposed of
    // separately. deleteLater lets a footer be replaced from within one of its own signals.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (footer)
        layout->addWidget(footer);
    footerSlot_->setVisible(footer != nullptr);
}

bool SignInForm::validateUsername()
{
    return username_->validate();
}

bool SignInForm::validatePassword()
{
    return password_->validate();
}

// Keeps echo mode, icon and tooltip in step with obscured_. With true the text is masked, the eye
// is plain and the tooltip offers to show the password; with false all three are reversed. Calling
// it with the current value is a plain refresh.
void SignInForm::setObscured(bool obscured)
{
    obscured_ = obscured;
    if (auto *line = qobject_cast<QLineEdit *>(password_->input()))
        line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    toggle_->setIcon(passwordEyeIcon(!obscured));
    toggle_->setToolTip(translate(obscured ? QStringLiteral("show_password") : QStringLiteral("hide_password")));
    toggle_->setAccessibleName(toggle_->toolTip());
}

void SignInForm::showBusy(bool busy)
{
    submit_->setEnabled(!busy);
    spinner_->setVisible(busy);
}

void SignInForm::retranslate()
{
    submit_->setText(translate(QStringLiteral("login_to_quillomar")));
    // The version is read anew on each call, so the observable must live as long as the form.
    // Without one the line shows just the translated word and a blank.
    const QString version = binding_.appVersion ? binding_.appVersion->value() : QString();
    version_->setText(translate(QStringLiteral("version")) + QLatin1Char(' ') + version);
    copyright_->setText(translate(QStringLiteral("all-copyrights-reserved")));
    // The toggle's tooltip and accessible name are translated in there.
    setObscured(obscured_);
}

void SignInForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace quillomar
