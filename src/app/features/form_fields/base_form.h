#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quillomar {

class FieldFrame;
class ReservedMessage;

// The action key of the keyboard for single-line fields.
enum class TextInputAction {
    next, // moves the focus to the next field
    done, // ends the editing (the field gives up the focus)
};

// The common description of a labelled field. The owner keeps its state as text: every field
// hands its current text to onChanged. Texts are translation keys (an already translated text
// shows unchanged, since a text without a table entry translates to itself).
struct BaseFormDescription {
    // Object name of the input control, so that tests and focus find it ("customer_first_name").
    // The field widget itself is named key + "-field".
    QString key;
    QString label;
    // A line of explanation under the field (text fields only).
    std::optional<QString> supportingText;
    std::function<void(const QString &text)> onChanged;
    // A tap opens the numeric on-screen keyboard instead of the normal one.
    bool isNumeric = false;
    // A tap opens the date picker; no on-screen keyboard.
    bool isDate = false;
    // The value shown when the field is created (invalid: none).
    QVariant initialValue;
    // Text and numeric fields cannot be edited and ignore taps. For every field, the text
    // follows initialValue whenever the owner updates the description.
    bool readOnly = false;
    // The label gets " *" and assistive technology hears "required".
    bool isRequired = false;
    // Turns initialValue into the field's text; without it the value's plain text form.
    std::function<QString(const QVariant &value)> valueToText;
    // An error text to show under the field, or nothing when the value is valid. Text fields
    // pass their text; drop-downs pass the chosen item (invalid for none).
    std::function<std::optional<QString>(const QVariant &value)> validator;
    // The error texts (translation keys) the validator may answer: when given, the line under
    // the field keeps the room of the longest of them (and of the supporting text), shown or
    // not, so that an error coming or going moves nothing under the field.
    QStringList possibleErrors;
    std::optional<TextInputAction> textInputAction;
    std::function<void(const QString &text)> onFieldSubmitted;
};

// The on-screen keyboard as the fields see it. A tapped text or numeric field attaches its
// input control to it, and the keyboard's keys edit that control's text at its cursor, as typed
// keys do. The registered implementation (the keyboard controller's) is looked up in the
// ServiceRegistry under this type; without one, a tap only focuses the field.
class FieldKeyboard {
public:
    virtual ~FieldKeyboard() = default;
    virtual void attachToNormalKeyboard(QWidget *input) = 0;
    virtual void attachToNumericKeyboard(QWidget *input) = 0;
};

// The live part of every labelled field: the outline with the label, the input control, the
// line under it (supporting text or error) and the text the field holds.
class BaseForm : public QWidget {
    Q_OBJECT
public:
    ~BaseForm() override;

    const BaseFormDescription &description() const { return description_; }
    // The owner rebuilt the field with a new description. Labels and flags follow at once;
    // a read-only field takes the new initial text right after (editable fields keep what the
    // user typed).
    void updateDescription(BaseFormDescription description);

    // The translated label, with " *" when required.
    QString labelText() const;
    // The text the field was created with: empty without initialValue, else valueToText of it,
    // else its plain text form.
    QString initialText() const;

    // The field's current text.
    virtual QString text() const = 0;
    // Replaces the text (as the owner does); onChanged follows.
    virtual void setText(const QString &text) = 0;

    // Runs the validator and shows or clears the error; true when valid.
    bool validate();
    std::optional<QString> errorText() const { return error_; }

    // The control that takes the keyboard focus.
    QWidget *input() const { return input_; }
    virtual QWidget *focusTarget() const { return input_; }
    FieldFrame *frame() const { return frame_; }

protected:
    BaseForm(BaseFormDescription description, QWidget *parent);

    // Puts the control inside the outline (trailing: an optional icon after it).
    void setInput(QWidget *control, QWidget *trailing = nullptr);
    // What the validator is given: the text, unless a field says otherwise.
    virtual QVariant validationValue() const { return text(); }
    // A change notification of the text: hands the text to onChanged.
    void notifyChanged();
    // A tap on the field (text and numeric fields: the on-screen keyboard).
    virtual void onTap();
    // Applies readOnly and other flags to the control.
    virtual void applyDescription() {}

    // Only text fields show the supporting text.
    void setShowsSupportingText(bool shows) { showsSupportingText_ = shows; }

    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshTexts();
    void showHelper();
    void colourHelper();

    BaseFormDescription description_;
    FieldFrame *frame_ = nullptr;
    QWidget *input_ = nullptr;
    ReservedMessage *helper_ = nullptr;
    std::optional<QString> error_;
    bool showsSupportingText_ = false;
};

} // namespace quillomar
