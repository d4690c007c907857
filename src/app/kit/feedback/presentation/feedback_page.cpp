/*
 * Builds a scrolling feedback form and keeps its widgets in step with a shared FeedbackController.
 * Typed text flows from the fields into the controller, while the sending flag and the attachment
 * path flow back through subscriptions. Submitting starts a detached coroutine on the controller,
 * and its outcome returns as a floating message. The field checks are lent to the controller's
 * form as a callable. Theme colours are applied by restyle, which runs again when the style,
 * parent, direction or palette changes. The destructor has to undo the links to the controller
 * before the widgets go.
 */
#include "kit/feedback/presentation/feedback_page.h"

#include "kit/appearance/vantorelle_appearance_scope.h"
#include "kit/appearance/vantorelle_icons.h"
#include "kit/appearance/vantorelle_title_bar.h"
#include "kit/feedback/feedback_request.h"
#include "kit/feedback/presentation/feedback_controller.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "widgets/progress_spinner.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillomar {

namespace {

constexpr int kFeedbackColumnWidth = 600;
constexpr int kFeedbackMessageMs = 3000;

// The coroutine owns its parameters for as long as it runs: the shared_ptr keeps the controller
// alive until sending ends, even if the page is destroyed first, and the QPointer turns null in
// that case.
QCoro::Task<> runFeedbackSubmission(QPointer<FeedbackPage> page, std::shared_ptr<FeedbackController> controller,
                                    std::function<void(FeedbackPage *, bool)> show)
{
    const std::optional<bool> result = co_await controller->sendFeedback();
    // A page closed meanwhile shows nothing; an invalid form shows its fields' messages.
    if (!page || !result)
        co_return;
    show(page, *result);
}

// One line of text cut with an ellipsis to whatever width the label has.
class FeedbackFileNameLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // The tooltip carries the whole name, so it can still be read while the label shows a
    // shortened one.
    void setFullText(const QString &text)
    {
        full_ = text;
        setToolTip(text);
        elide();
    }
    const QString &fullText() const { return full_; }

protected:
    // Cuts again from full_ rather than from the text on show, so that a label that grows wider
    // gets its lost characters back.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // The width is clamped at zero because margins wider than the label would make contentsRect
    // negative.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()))); }
    QString full_;
};

} // namespace

// Builds the widgets from top to bottom, fills them from the controller, and only then connects
// signals and subscriptions. That order keeps the prefilled texts from being written straight back
// to the controller.
FeedbackPage::FeedbackPage(FeedbackStrings strings, QWidget *parent) : QWidget(parent), strings_(std::move(strings))
{
    setObjectName(QStringLiteral("vantorelle-feedback-page"));
    setAttribute(Qt::WA_StyledBackground);
    // The page shares ownership of the controller with the registry, so controller_ stays valid
    // after the registry drops its entry.
    controller_ = ServiceRegistry::instance().find<FeedbackController>();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new VantorelleTitleBar(strings_.pageTitle, this);
    title_ = titleBar_->title();
    title_->setObjectName(kTitle);
    column->addWidget(titleBar_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget(scroll_);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(20, 24, 20, 32);
    auto *form = new QWidget(canvas);
    form->setMaximumWidth(kFeedbackColumnWidth);
    centre->addStretch(1);
    // The form takes nearly all the width until it reaches its maximum, then the side stretches
    // take the rest. A 1000 pixel canvas leaves 960 inside the margins: the form stops at 600 and
    // each side gets 180. With 320 inside the margins the form gets about 313.
    centre->addWidget(form, 100);
    centre->addStretch(1);
    scroll_->setWidget(canvas);
    WidgetStyle::makeTransparent(scroll_);
    column->addWidget(scroll_, 1);

    auto *fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);

    badge_ = new QWidget(form);
    badge_->setObjectName(kBadge);
    // Margins of 20 on each side leave exactly 40 of the 80 pixels for the icon.
    badge_->setFixedSize(80, 80);
    badge_->setAttribute(Qt::WA_StyledBackground);
    auto *badgeLayout = new QVBoxLayout(badge_);
    badgeLayout->setContentsMargins(20, 20, 20, 20);
    badgeIcon_ = new VantorelleIconView(VantorelleIcon::feedback, QColor(), 40, badge_);
    badgeLayout->addWidget(badgeIcon_);
    fields->addWidget(badge_, 0, Qt::AlignHCenter);
    fields->addSpacing(18);

    // Each label is also remembered in fieldLabels_, since restyle has to recolour it when the
    // theme changes.
    const auto addLabel = [&](const QString &text) {
        QLabel *label = WidgetStyle::label(text, widget_metrics::kBody, widget_metrics::kBoldWeight, form);
        label->setWordWrap(true);
        fieldLabels_.push_back(label);
        fields->addWidget(label);
        return label;
    };
    // Error labels start hidden and then take no room in the layout. Their hidden state is also
    // the record of whether the field is invalid, which restyle reads to choose the border colour.
    const auto addError = [&](const QString &objectName) {
        QLabel *error = WidgetStyle::label(QString(), widget_metrics::kBodySmall, 400, form);
        error->setObjectName(objectName);
        error->setWordWrap(true);
        error->hide();
        fields->addWidget(error);
        return error;
    };

    addLabel(strings_.nameLabel);
    name_ = new QLineEdit(form);
    name_->setObjectName(kName);
    name_->setPlaceholderText(strings_.nameHint);
    name_->setText(controller_->nameController->text.value());
    fields->addWidget(name_);
    fields->addSpacing(12);

    addLabel(strings_.emailLabel);
    email_ = new QLineEdit(form);
    email_->setObjectName(kEmail);
    email_->setPlaceholderText(strings_.emailHint);
    // These hints only steer on-screen keyboards; they reject nothing that is typed or pasted, so
    // validateFields still checks the address.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    email_->setText(controller_->emailController->text.value());
    fields->addWidget(email_);
    emailError_ = addError(kEmailError);
    fields->addSpacing(12);

    addLabel(strings_.feedbackInputLabel);
    content_ = new QPlainTextEdit(form);
    content_->setObjectName(kContent);
    content_->setPlaceholderText(strings_.feedbackInputHint);
    // Tab moves on to the next control instead of entering a tab character, so the form can be
    // walked by keyboard.
    content_->setTabChangesFocus(true);
    content_->setPlainText(controller_->commentController->text.value());
    {
        // Six lines high.
        const QFontMetrics metrics(content_->font());
        // With a line spacing of 17 this gives 6 * 17 + 24 + 4 = 130 pixels. It is measured once,
        // with the font the field has at this point.
        content_->setFixedHeight(metrics.lineSpacing() * 6 + 2 * 12 + 4);
    }
    fields->addWidget(content_);
    contentError_ = addError(kContentError);
    fields->addSpacing(12);

    // Two pages share this row: the button that picks a file and the strip that names the picked
    // one. showAttachment chooses between them.
    attachmentRow_ = new QStackedWidget(form);
    attach_ = new QPushButton(strings_.attachFileLabel, attachmentRow_);
    attach_->setObjectName(kAttach);
    attach_->setCursor(Qt::PointingHandCursor);
    attach_->setFlat(true);
    attachmentRow_->addWidget(attach_);
    attachment_ = new QWidget(attachmentRow_);
    attachment_->setObjectName(kAttachment);
    attachment_->setAttribute(Qt::WA_StyledBackground);
    auto *attachedRow = new QHBoxLayout(attachment_);
    attachedRow->setContentsMargins(12, 6, 6, 6);
    attachedRow->setSpacing(10);
    attachmentIcon_ = new VantorelleIconView(VantorelleIcon::image, QColor(), 22, attachment_);
    attachedRow->addWidget(attachmentIcon_);
    attachmentName_ = new FeedbackFileNameLabel(attachment_);
    WidgetStyle::setFont(attachmentName_, widget_metrics::kBody);
    attachmentName_->setObjectName(kAttachmentName);
    // The Ignored policy stops a long file name from widening the form: the label takes whatever
    // width is left in the row, and the text is cut to fit that.
    attachmentName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    attachedRow->addWidget(attachmentName_, 1);
    removeAttachment_ = new QToolButton(attachment_);
    removeAttachment_->setObjectName(kRemoveAttachment);
    removeAttachment_->setCursor(Qt::PointingHandCursor);
    removeAttachment_->setAutoRaise(true);
    removeAttachment_->setIconSize(QSize(18, 18));
    // The button shows only an icon, so this name is what a screen reader can announce.
    removeAttachment_->setAccessibleName(strings_.removeAttachment);
    attachedRow->addWidget(removeAttachment_);
    attachmentRow_->addWidget(attachment_);
    // The row is as tall as what it shows now.
    attachmentRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    fields->addWidget(attachmentRow_, 0);
    fields->addSpacing(20);

    // The button draws its symbol and label itself, so that both stay centred together in
    // either direction.
    submit_ = new QPushButton(form);
    submit_->setObjectName(kSubmit);
    // The button's own text stays empty because the label is a child widget, so the name has to be
    // given separately.
    submit_->setAccessibleName(strings_.submitButtonLabel);
    submit_->setCursor(Qt::PointingHandCursor);
    submit_->setMinimumHeight(48);
    submit_->setDefault(true);
    auto *submitLayout = new QHBoxLayout(submit_);
    submitLayout->setContentsMargins(16, 8, 16, 8);
    submitLayout->setSpacing(8);
    submitLayout->addStretch(1);
    submitIcon_ = new VantorelleIconView(VantorelleIcon::send, QColor(), 18, submit_);
    submitLayout->addWidget(submitIcon_, 0, Qt::AlignVCenter);
    submitLabel_ = WidgetStyle::label(strings_.submitButtonLabel, widget_metrics::kBodyLarge,
                                      widget_metrics::kBoldWeight, submit_);
    submitLabel_->setObjectName(kSubmitLabel);
    // Mouse events over the label and the spinner go through to the button, which keeps its whole
    // surface clickable.
    submitLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    submitLayout->addWidget(submitLabel_, 0, Qt::AlignVCenter);
    spinner_ = new ProgressSpinner(22, GlyphColour(&ColorScheme::onPrimary), submit_);
    spinner_->setObjectName(kSubmitSpinner);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
    submitLayout->addWidget(spinner_, 0, Qt::AlignVCenter);
    submitLayout->addStretch(1);
    fields->addWidget(submit_);
    fields->addStretch(1);

    // The message is a child of the page but is in no layout, so it floats over the form and
    // placeMessage has to set its size and position by hand.
    message_ = new QWidget(this);
    message_->setObjectName(kMessage);
    message_->setAttribute(Qt::WA_StyledBackground);
    auto *messageRow = new QHBoxLayout(message_);
    messageRow->setContentsMargins(16, 12, 16, 12);
    messageRow->setSpacing(10);
    messageIcon_ = new VantorelleIconView(VantorelleIcon::check, vantorelleOnAccent(vantorelleOutcomeColour(true)), 22, message_);
    messageRow->addWidget(messageIcon_);
    messageText_ = WidgetStyle::label(QString(), widget_metrics::kBody, widget_metrics::kBoldWeight, message_);
    messageText_->setObjectName(kMessageText);
    messageText_->setWordWrap(true);
    messageRow->addWidget(messageText_, 1);
    message_->hide();
    messageTimer_ = new QTimer(this);
    // Starting a running timer again restarts its full interval, so a message that follows another
    // still gets its own 3 seconds.
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, message_, &QWidget::hide);

    // The fields' texts live in the controller.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (controller_->nameController)
            controller_->nameController->text.set(text);
    });
    connect(email_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (controller_->emailController)
            controller_->emailController->text.set(text);
    });
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        if (controller_->commentController)
            controller_->commentController->text.set(content_->toPlainText());
    });
    // The picked path doesn't come back here: it arrives through the attachmentPath subscription
    // below.
    connect(attach_, &QPushButton::clicked, this, [this] { startDetached(controller_->pickAttachment()); });
    connect(removeAttachment_, &QToolButton::clicked, this, [this] { controller_->removeAttachment(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });

    // The callable may be kept by the form longer than the page lives, so it holds a QPointer; a
    // destroyed page counts as not valid.
    controller_->formKey->attach([page = QPointer<FeedbackPage>(this)] { return page && page->validateFields(); });
    // Both callbacks capture a bare this, which is why the destructor drops the subscriptions
    // before anything else.
    subscriptions_.push_back(controller_->sending.subscribe([this](const bool &sending) { showSending(sending); }));
    subscriptions_.push_back(controller_->attachmentPath.subscribe(
        [this](const std::optional<QString> &path) { showAttachment(path); }));
    // Sets the starting look from the controller's present values, which may already include an
    // attachment or a running submission.
    showSending(controller_->sending.value());
    showAttachment(controller_->attachmentPath.value());
    // Comes last because it touches widgets from every part of the form.
    restyle();
}

// Cuts the page off from the controller in both directions before the members are destroyed: first
// the controller's callbacks, then the fields' signals, then the form's check.
FeedbackPage::~FeedbackPage()
{
    subscriptions_.clear();
    // The fields outlive this body by a moment (their parent deletes them); what they say then
    // must not reach the controller through members already gone.
    for (QObject *field : {static_cast<QObject *>(name_), static_cast<QObject *>(email_),
                           static_cast<QObject *>(content_)})
        field->disconnect(this);
    if (controller_ && controller_->formKey)
        controller_->formKey->detach();
    // The page's controller goes with the page; the next page starts with empty fields.
    if (controller_ && ServiceRegistry::instance().existing<FeedbackController>() == controller_.get())
        ServiceRegistry::instance().remove<FeedbackController>();
}

// Both fields are checked before returning, so both messages can show at once. The e-mail address
// is optional: an empty one passes and only a filled one must be well formed. The feedback text is
// required, so an untouched form fails on that field alone.
bool FeedbackPage::validateFields()
{
    bool valid = true;
    const QString email = email_->text();
    if (!email.isEmpty() && !isValidFeedbackEmail(email)) {
        emailError_->setText(strings_.emailValidationError);
        emailError_->show();
        valid = false;
    } else {
        emailError_->hide();
    }
    // Any text passes, blanks included.
    if (content_->toPlainText().isEmpty()) {
        contentError_->setText(strings_.feedbackInputValidationError);
        contentError_->show();
        valid = false;
    } else {
        contentError_->hide();
    }
    // Runs after the error labels are shown or hidden, because the border colours are derived from
    // their state.
    restyle();
    return valid;
}

// Does nothing while a submission is running, whatever triggered the call. The coroutine gets a
// weak page and a shared controller, so closing the page does not pull the controller from under
// it.
void FeedbackPage::submit()
{
    if (controller_->sending.value())
        return;
    startDetached(runFeedbackSubmission(QPointer<FeedbackPage>(this), controller_,
                                        [](FeedbackPage *page, bool sent) { page->showMessage(sent); }));
}

// Text and icon are set before placing, since the height of the message depends on how the text
// wraps.
void FeedbackPage::showMessage(bool success)
{
    messageIcon_->setIcon(success ? VantorelleIcon::check : VantorelleIcon::error);
    messageText_->setText(success ? strings_.sentSuccessfully : strings_.sendError);
    const QColor outcome = vantorelleOutcomeColour(success);
    messageIcon_->setColour(vantorelleOnAccent(outcome));
    message_->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; } QLabel { color: %3; "
                                           "background: transparent; }")
                                .arg(kMessage, WidgetStyle::css(outcome), WidgetStyle::css(vantorelleOnAccent(outcome))));
    placeMessage();
    message_->show();
    // Brings the message in front of the scroll area, which fills the same part of the page.
    message_->raise();
    messageTimer_->start(kFeedbackMessageMs);
}

// Keeps 16 pixels free on each side, up to a width of 560 and never below 120. A page 400 wide
// gives a message of 368 at x = 16; one 800 wide gives 560 at x = 120. The width is fixed first,
// so adjustSize settles only the height.
void FeedbackPage::placeMessage()
{
    const int width = std::min(560, this->width() - 32);
    message_->setFixedWidth(std::max(120, width));
    message_->adjustSize();
    message_->move((this->width() - message_->width()) / 2, this->height() - message_->height() - 24);
}

// The spinner takes the place of the icon and label, and the disabled button accepts no second
// click. The constructor, the subscription and restyle all use this, so repeated calls with the
// same value must stay harmless.
void FeedbackPage::showSending(bool sending)
{
    submit_->setEnabled(!sending);
    spinner_->setVisible(sending);
    submitIcon_->setVisible(!sending);
    submitLabel_->setVisible(!sending);
}

void FeedbackPage::showAttachment(const std::optional<QString> &path)
{
    if (path) {
        // The cast relies on the constructor having made this label a FeedbackFileNameLabel. Only
        // the last part of the path is shown: "/tmp/shot.png" becomes "shot.png".
        static_cast<FeedbackFileNameLabel *>(attachmentName_)->setFullText(QFileInfo(*path).fileName());
        attachmentRow_->setCurrentWidget(attachment_);
    } else {
        attachmentRow_->setCurrentWidget(attach_);
    }
    // A stacked widget asks for the height of its tallest page, so the row is fixed to the page on
    // show; this must follow the page switch.
    attachmentRow_->setFixedHeight(attachmentRow_->currentWidget()->sizeHint().height());
}

// Rebuilds every colour and style sheet from the current theme and the state of the error labels,
// so it can run at any time once the widgets exist.
void FeedbackPage::restyle()
{
    // Setting a style sheet on the page raises a StyleChange, which comes back here through
    // changeEvent; the flag ends that loop.
    if (restyling_)
        return;
    restyling_ = true;
    const WidgetColors &c = WidgetStyle::colors();
    const VantorelleTheme theme = VantorelleAppearanceScope::maybeOf(this);
    const QColor accent = theme.accent(this);
    // The radius loses its fraction here, and the fields halve it in whole numbers: 15.5 becomes
    // 15, and the fields get 7.
    const int radius = int(theme.cornerRadius);
    setStyleSheet(QStringLiteral("#vantorelle-feedback-page { background: %1; }").arg(WidgetStyle::css(c.surface)));
    badge_->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 40px; }")
                              .arg(kBadge, WidgetStyle::css(WidgetStyle::withOpacity(accent, 0.12))));
    badgeIcon_->setColour(accent);
    for (QLabel *label : fieldLabels_)
        WidgetStyle::setTextColour(label, c.onSurface, true);
    // Focus adds one pixel of border and takes one of padding, 1 + 10 = 2 + 9 down and 1 + 12 = 2
    // + 11 across, so the text does not shift when a field gains focus.
    const QString fieldCss = QStringLiteral(
        "QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; "
        "padding: 10px 12px; selection-background-color: %5; }"
        "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %5; padding: 9px 11px; }");
    // An invalid field uses the error colour for both the plain and the focused border, so the
    // mark stays while the user is correcting it.
    const auto styleField = [&](QWidget *field, bool invalid) {
        field->setStyleSheet(fieldCss.arg(WidgetStyle::css(c.surface), WidgetStyle::css(c.onSurface),
                                          WidgetStyle::css(invalid ? c.error : c.outline), QString::number(radius / 2),
                                          WidgetStyle::css(invalid ? c.error : accent)));
    };
    styleField(name_, false);
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // page is not yet on screen, and a failed check would lose its border.
    styleField(email_, !emailError_->isHidden());
    styleField(content_, !contentError_->isHidden());
    const QString errorCss = QStringLiteral("color: %1; background: transparent;").arg(WidgetStyle::css(c.error));
    emailError_->setStyleSheet(errorCss);
    contentError_->setStyleSheet(errorCss);
    attach_->setIcon(vantorelleIcon(VantorelleIcon::image, accent));
    attach_->setIconSize(QSize(20, 20));
    attach_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                          "padding: 8px 4px; font-weight: 600; text-align: left; }"
                                          "QPushButton:hover { background: %2; border-radius: 8px; }")
                               .arg(WidgetStyle::css(accent), WidgetStyle::css(WidgetStyle::withOpacity(accent, 0.08))));
    attachment_->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; } "
                                              "QLabel { color: %5; background: transparent; }")
                                   .arg(kAttachment, WidgetStyle::css(WidgetStyle::withOpacity(accent, 0.06)),
                                        WidgetStyle::css(c.outlineVariant), QString::number(radius / 2),
                                        WidgetStyle::css(c.onSurface)));
    attachmentIcon_->setColour(accent);
    removeAttachment_->setIcon(vantorelleIcon(VantorelleIcon::close, c.onSurfaceVariant));
    const QColor onAccent = vantorelleOnAccent(accent);
    submitIcon_->setColour(onAccent);
    // The equal minimum and maximum keep the button 48 pixels high whether it holds the label or
    // the spinner.
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %4; border: none; border-radius: %2px; "
                                          "padding: 0px; min-height: 48px; max-height: 48px; }"
                                          "QPushButton:disabled { background: %3; }"
                                          "QLabel { color: %4; background: transparent; }")
                               .arg(WidgetStyle::css(accent), QString::number(radius),
                                    WidgetStyle::css(WidgetStyle::withOpacity(accent, 0.6)), WidgetStyle::css(onAccent)));
    showSending(controller_->sending.value());
    // Any new early exit above must clear this flag too, or the page would never be restyled
    // again.
    restyling_ = false;
}

// ParentChange matters because a page may be placed inside its appearance scope only after it was
// built, and the theme is looked up from the page's surroundings.
void FeedbackPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange
        || event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::PaletteChange)
        restyle();
}

// Escape is used up here and closes the page; it arrives when the focused child has not accepted
// the key itself.
void FeedbackPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        VantorelleTitleBar::closePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// No layout moves the floating message, so it is placed again here; a hidden one can wait, as
// showMessage places it before showing.
void FeedbackPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (message_->isVisible())
        placeMessage();
}

// Styles once more on showing, when the page has its final parent and so its final theme.
void FeedbackPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restyle();
}

} // namespace quillomar
