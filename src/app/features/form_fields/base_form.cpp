/*
 * Surrounds an input control with a labelled frame and a helper line beneath it that shows an
 * error or a supporting text. The control is handed over through setInput, and the description
 * supplies the texts, the validator and the callbacks. validate stores its result in error_, from
 * which the frame, the control and the helper line take their look. Texts are kept as keys and
 * translated when shown, so a language change just redraws them.
 */
#include "features/form_fields/base_form.h"

#include "features/form_fields/field_frame.h"
#include "localization/localization_service.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/reserved_message.h"
#include "widgets/widget_style.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quillomar {

BaseForm::BaseForm(BaseFormDescription description, QWidget *parent)
    : QWidget(parent), description_(std::move(description))
{
    if (!description_.key.isEmpty())
        setObjectName(description_.key + QStringLiteral("-field"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    frame_ = new FieldFrame(this);
    column->addWidget(frame_);
    helper_ = new ReservedMessage(this);
    helper_->setObjectName(QStringLiteral("field-helper"));
    followTheme(helper_, [this] { colourHelper(); });
    helper_->setContentsMargins(widget_metrics::kFieldPaddingH, 0, widget_metrics::kFieldPaddingH, 0);
    helper_->setFont(WidgetStyle::font(widget_metrics::kBodySmall));
    column->addWidget(helper_);
    // input_ is null until setInput is called, hence the test. A press on the frame then acts like
    // a tap on the control, focus included.
    connect(frame_, &FieldFrame::pressed, this, [this] {
        if (input_)
            input_->setFocus(Qt::MouseFocusReason);
        onTap();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BaseForm::~BaseForm() = default;

void BaseForm::setInput(QWidget *control, QWidget *trailing)
{
    input_ = control;
    if (!description_.key.isEmpty())
        control->setObjectName(description_.key);
    frame_->setControl(control, trailing);
    // The filter lets the form notice taps on the control without subclassing it; the focus proxy
    // passes focus given to the form on to the control.
    control->installEventFilter(this);
    setFocusProxy(control);
    // A control that may grow in height needs a form that can grow with it; the constructor's
    // fixed height would hold it back.
    if (control->sizePolicy().verticalPolicy() != QSizePolicy::Fixed)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refreshTexts();
    applyDescription();
}

void BaseForm::updateDescription(BaseFormDescription description)
{
    const QString key = description_.key;
    description_ = std::move(description);
    description_.key = key; // the control keeps its name
    refreshTexts();
    applyDescription();
    // A read-only field can't hold typed input, so its text is replaced by the new initial value.
    // An editable field keeps what the user typed.
    if (description_.readOnly) {
        // After the current frame, and only while the field still exists.
        QTimer::singleShot(0, this, [this] { setText(initialText()); });
    }
}

// A required field labelled "Amount" reads "Amount *".
QString BaseForm::labelText() const
{
    QString text = translate(description_.label);
    if (description_.isRequired)
        text += QStringLiteral(" *");
    return text;
}

// Missing and null values give an empty text before valueToText is reached, so that converter
// needn't handle them.
QString BaseForm::initialText() const
{
    const QVariant &value = description_.initialValue;
    if (!value.isValid() || value.isNull())
        return QString();
    if (description_.valueToText)
        return description_.valueToText(value);
    return value.toString();
}

// The old error is dropped first, so a field without a validator passes. The outcome is also set
// as the "error" property of the control, where a style can read it.
bool BaseForm::validate()
{
    error_.reset();
    if (description_.validator)
        error_ = description_.validator(validationValue());
    frame_->setError(error_.has_value());
    if (input_)
        input_->setProperty("error", error_.has_value());
    showHelper();
    return !error_.has_value();
}

// Typing alone doesn't raise a first error; that takes a call to validate. The check runs before
// onChanged, so the validator must not depend on what that callback stores.
void BaseForm::notifyChanged()
{
    // An error on show is judged again as the text changes, so that it leaves once mended.
    if (error_)
        validate();
    if (description_.onChanged)
        description_.onChanged(text());
}

// The on-screen keyboard is an optional service: without one registered, a tap has no further
// effect here.
void BaseForm::onTap()
{
    if (description_.readOnly)
        return;
    auto keyboard = ServiceRegistry::instance().tryFind<FieldKeyboard>();
    if (!keyboard)
        return;
    if (description_.isNumeric)
        keyboard->attachToNumericKeyboard(input_);
    else
        keyboard->attachToNormalKeyboard(input_);
}

bool BaseForm::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on release inside the control, so a press dragged off it doesn't count. The event is
    // passed on afterwards, and the control still handles the click itself.
    if (watched == input_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && input_->rect().contains(mouse->position().toPoint()))
            onTap();
    }
    return QWidget::eventFilter(watched, event);
}

void BaseForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
    QWidget::changeEvent(event);
}

void BaseForm::refreshTexts()
{
    frame_->setLabel(labelText());
    if (input_) {
        input_->setAccessibleName(labelText());
        input_->setAccessibleDescription(description_.isRequired ? translate(QStringLiteral("required")) : QString());
    }
    showHelper();
}

// An error takes precedence over the supporting text.
void BaseForm::showHelper()
{
    QString text;
    if (error_)
        text = translate(*error_);
    else if (showsSupportingText_ && description_.supportingText)
        text = translate(*description_.supportingText);
    QStringList reserved;
    // The supporting text joins the reserved texts when possible errors are listed, since it can
    // appear in the same place.
    if (!description_.possibleErrors.isEmpty()) {
        for (const QString &key : description_.possibleErrors)
            reserved << translate(key);
        if (showsSupportingText_ && description_.supportingText)
            reserved << translate(*description_.supportingText);
    }
    if (reserved != helper_->possibleTexts())
        helper_->setPossibleTexts(reserved);
    helper_->showMessage(text);
    colourHelper();
    // With reserved texts the line stays visible even when empty, which keeps its place in the
    // column; otherwise it is hidden and takes no room.
    helper_->setVisible(!text.isEmpty() || !reserved.isEmpty());
}

// Called on a theme change as well as from showHelper, so it reads error_ afresh each time.
void BaseForm::colourHelper()
{
    const WidgetColors &c = WidgetStyle::colors();
    WidgetStyle::setTextColour(helper_, error_ ? c.error : c.onSurfaceVariant);
}

} // namespace quillomar
