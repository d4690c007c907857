/*
 * Shows the customer form as a modal overlay and writes each edit straight into the controller's
 * observables, so the widgets hold no state that the controller lacks. The controller's
 * individual/business flag rebuilds the name fields, and its saving flag locks the footer. Saving
 * runs through the controller, which is given a validator that checks the fields on screen.
 * Closing goes through reject(), which either closes at once or hands over to a coroutine that may
 * ask first. Both coroutines watch the dialog through a QPointer, since it can be destroyed while
 * they are suspended.
 */
#include "features/home/home_left_view/presentation/customer/add_customer_dialog.h"

#include "features/customer/customer.h"
#include "features/form_fields/form_fields.h"
#include "features/home/home_left_view/customer/add_customer_dialog/add_customer_controller.h"
#include "features/home/home_left_view/presentation/invoice_view_support.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/dialog_header.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillomar {

namespace {

using OptionalText = AddCustomerController::OptionalText;

// The colour is set inside followTheme so that it can be applied again from the current palette
// when the theme changes.
QFrame *customerDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    followTheme(line, [line] {
        line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(WidgetStyle::css(WidgetStyle::colors().outlineVariant)));
    });
    return line;
}

// An absent text becomes an invalid QVariant, which stays distinct from a QVariant holding an
// empty string.
QVariant textValue(const OptionalText &text)
{
    return text ? QVariant(*text) : QVariant();
}

// A text field that keeps its Observable in step with what is typed.
BaseFormDescription textDescription(const QString &key, const QString &label, Observable<OptionalText> &target)
{
    BaseFormDescription description;
    description.key = key;
    description.label = label;
    description.initialValue = textValue(target());
    description.textInputAction = TextInputAction::next;
    // target is captured by reference, so it must outlive every call of this callback. With an
    // absent value, showing "" changes nothing and the value stays absent; typing "A" stores "A",
    // and clearing it again stores an empty string, not an absent value.
    description.onChanged = [&target](const QString &text) {
        // Only a real change: showing the same text again leaves an absent value absent.
        if (target().value_or(QString()) != text || (!target() && !text.isEmpty()))
            target.set(text);
    };
    return description;
}

} // namespace

AddCustomerDialog::AddCustomerDialog(std::shared_ptr<AddCustomerController> controller, QWidget *context)
    : OverlayDialog(context)
    , controller_(std::move(controller))
{
    using invoice_view::tr;
    setObjectName(QStringLiteral("add_customer_dialog"));
    setDismissible(false);
    // A loaded customer means edit mode; it selects the icon, the title and the text of the save
    // button, so the controller must be loaded before the dialog is built.
    const bool editing = controller_->editedCustomer != nullptr;

    auto *outer = new QVBoxLayout(panel());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The width follows the window between 320 and 960, less 32: a window of 1280 gives 960, one
    // of 800 gives 768 and one of 300 gives 320.
    panel()->setMaximumWidth(960);
    if (context && context->window())
        panel()->setMinimumWidth(std::min(960, std::max(320, context->window()->width() - 32)));

    // Header: icon, title, close; then the individual and business chips.
    auto *header = new QWidget(panel());
    header->setObjectName(QStringLiteral("add_customer_header"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(space::kXxl, space::kLg, space::kLg, space::kMd);
    DialogHeaderContent heading;
    heading.icon = editing ? Glyph::edit : Glyph::add;
    heading.iconSize = widget_metrics::kIconSize;
    heading.title = tr(editing ? "edit_customer" : "add_new_customer");
    heading.titleName = QStringLiteral("customer_dialog_title");
    heading.titleSize = widget_metrics::kHeadline;
    heading.titleWeight = 600;
    heading.closeName = QStringLiteral("customer_close");
    heading.closeTipKey = QStringLiteral("cancel");
    heading.closeKind = DialogCloseKind::toolButton;
    const DialogHeader built = buildDialogHeader(heading, header);
    close_ = built.close;
    connect(close_, &QAbstractButton::clicked, this, [this] { reject(); });
    headerColumn->addLayout(built.row);
    auto *chips = new QHBoxLayout;
    individual_ = new QPushButton(tr("individual"), header);
    individual_->setObjectName(QStringLiteral("customer_individual"));
    business_ = new QPushButton(tr("business"), header);
    business_->setObjectName(QStringLiteral("customer_business"));
    for (QPushButton *chip : {individual_, business_}) {
        chip->setCheckable(true);
        chip->setProperty("variant", QStringLiteral("chip"));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    headerColumn->addLayout(chips);
    // The chips only tell the controller; the name fields change when its isIndividual observable
    // calls rebuildNames.
    connect(individual_, &QPushButton::clicked, this, [this] { controller_->setCustomerIndividualType(); });
    connect(business_, &QPushButton::clicked, this, [this] { controller_->setCustomerBusinessType(); });
    outer->addWidget(header);
    outer->addWidget(customerDivider(panel()));

    auto *scroll = new QScrollArea(panel());
    scroll->setObjectName(QStringLiteral("customer_body"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    scroll->setWidget(body);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(space::sides(space::kXxl, space::kLg));
    bodyLayout->setSpacing(space::kMd);
    buildBody(bodyLayout);
    outer->addWidget(scroll, 1);
    // As tall as the form at the panel's width, where its rows of fields wrap as they will be
    // shown, within the window (16 from its edges); beyond that the form scrolls.
    const int room = context && context->window() ? context->window()->height() - 32 - 200 : 560;
    // The panel's minimum width is the width planned above; the body's own hint stands in when
    // none was set.
    const int bodyWidth = panel()->minimumWidth() > 0 ? panel()->minimumWidth() : body->sizeHint().width();
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(bodyWidth) : body->sizeHint().height();
    scroll->setMinimumHeight(std::max(160, std::min(bodyHeight, room)));
    outer->addWidget(customerDivider(panel()));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(space::kXxl, space::kMd, space::kXxl, space::kLg);
    footer->setSpacing(space::kMd);
    footer->addStretch(1);
    cancel_ = new QPushButton(tr("cancel"), panel());
    cancel_->setObjectName(QStringLiteral("customer_cancel"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    cancel_->setMinimumSize(150, 52);
    save_ = new QPushButton(tr(editing ? "save_customer" : "add_customer"), panel());
    save_->setObjectName(QStringLiteral("customer_save"));
    save_->setMinimumSize(160, 52);
    footer->addWidget(cancel_);
    footer->addWidget(save_);
    outer->addLayout(footer);
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // The save is a coroutine started detached, so the click returns at once and _save decides
    // later whether to close the dialog.
    connect(save_, &QPushButton::clicked, this, [this] { startDetached(_save()); });

    // Subscriptions are stored as shared_ptr<void>, which still destroys the real type, so
    // differently typed observables fit in one vector. They are kept as long as the dialog because
    // the callbacks use its raw this.
    auto track = [this](auto &observable, auto callback) {
        subscriptions_.push_back(std::make_shared<ObservableSubscription>(observable.subscribe(callback)));
    };
    track(controller_->isIndividual, [this](bool) { rebuildNames(); });
    track(controller_->isSaving, [this](bool) { refreshFooter(); });
    // This first run fills what the subscriptions refresh later. It needs the names layout from
    // buildBody and the footer buttons, so both calls must come after those are made.
    rebuildNames();
    refreshFooter();
    // The controller may outlive the dialog, so the validator holds a QPointer and answers false
    // once the dialog is gone.
    controller_->formValidator = [self = QPointer<AddCustomerDialog>(this)] { return self && self->_validateForm(); };
    // With this policy a click on the dialog itself can take the focus away from a field.
    setFocusPolicy(Qt::StrongFocus);
}

AddCustomerDialog::~AddCustomerDialog()
{
    // The controller is shared and may still be in use by a running save, so the callback into
    // this dialog is taken back here.
    if (controller_)
        controller_->formValidator = nullptr;
}

// Creates the fields that stay for the dialog's whole life and an empty host for the name fields,
// which rebuildNames fills. The callbacks refer to the controller directly, and the order of the
// addWidget calls is the order on screen.
void AddCustomerDialog::buildBody(QVBoxLayout *layout)
{
    using invoice_view::tr;
    AddCustomerController &c = *controller_;

    QVariantList kinds;
    for (const auto &kind : c.customerTypes)
        kinds << kind.value;
    BaseFormDescription kind;
    kind.key = QStringLiteral("customer_type");
    kind.label = QStringLiteral("customer_type");
    kind.initialValue = c.type() ? QVariant(*c.type()) : QVariant();
    kind.onChanged = [&c](const QString &value) { c.type.set(value); };
    // The dropdown delivers only a value, so it is matched back to its CustomerType here. An empty
    // choice or an unknown value leaves chosen empty, and the controller judges that case too.
    kind.validator = [&c](const QVariant &item) {
        std::optional<CustomerType> chosen;
        for (const auto &candidate : c.customerTypes)
            if (item.isValid() && candidate.value == item.toString())
                chosen = candidate;
        return c.validateCustomerType(chosen);
    };
    auto *kindField = new DropdownForm(
        kind, kinds, [](const QVariant &item) { return item.toString(); },
        [&c](const QVariant &item) {
            for (const auto &candidate : c.customerTypes)
                if (candidate.value == item.toString())
                    return translate(candidate.label);
            return item.toString();
        });
    QVariantList groups;
    // Groups travel through the dropdown as the text of their id: group 7 is the item "7", and the
    // name is looked up only for display. Two groups with the same name therefore stay distinct.
    for (const auto &group : c.customerGroups())
        groups << QString::number(group->id);
    BaseFormDescription group;
    group.key = QStringLiteral("customer_group");
    group.label = QStringLiteral("customer_group");
    group.initialValue = c.selectedCustomerGroup() ? QVariant(QString::number(c.selectedCustomerGroup()->id)) : QVariant();
    group.onChanged = [&c](const QString &id) { c.customerGroupId.set(id); };
    auto *groupField = new DropdownForm(
        group, groups, [](const QVariant &item) { return item.toString(); },
        [&c](const QVariant &item) {
            for (const auto &candidate : c.customerGroups())
                if (QString::number(candidate->id) == item.toString())
                    return candidate->name;
            return item.toString();
        });
    layout->addWidget(new ResponsiveFormFields({kindField, groupField}));

    namesHost_ = new QWidget;
    namesLayout_ = new QVBoxLayout(namesHost_);
    namesLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(namesHost_);

    BaseFormDescription birth;
    birth.key = QStringLiteral("customer_dob");
    birth.label = QStringLiteral("date_of_birth");
    birth.isDate = true;
    birth.initialValue = textValue(c.dob());
    // Unlike the plain text fields, an emptied date is stored as absent rather than as an empty
    // string.
    birth.onChanged = [&c](const QString &text) {
        if (c.dob().value_or(QString()) != text)
            c.dob.set(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    };
    auto *birthField = new DateForm(birth);
    BaseFormDescription phone = textDescription(QStringLiteral("customer_phone_number"), QStringLiteral("phone_number"), c.mobile);
    phone.isNumeric = true;
    phone.validator = [&c](const QVariant &value) { return c.validatePhone(value.toString()); };
    auto *phoneField = new NumericForm(phone, true);
    auto *emailField = new TextForm(textDescription(QStringLiteral("customer_email"), QStringLiteral("email_address"), c.email));
    layout->addWidget(new ResponsiveFormFields({birthField, phoneField, emailField}));

    BaseFormDescription limit;
    limit.key = QStringLiteral("customer_credit_limit");
    limit.label = QStringLiteral("credit_limit");
    limit.isNumeric = true;
    limit.initialValue = c.creditLimit().text();
    // The limit is held in the controller in parsed form, so each change of the text is parsed
    // before it is stored.
    limit.onChanged = [&c](const QString &text) { c.creditLimit.set(parseCreditLimit(text)); };
    layout->addWidget(new NumericForm(limit, false));
    layout->addStretch(1);
}

// Replaces the name fields by those of the current customer type. What was typed is not lost with
// the old widgets, because each new field takes its initial value from the controller's
// observable.
void AddCustomerDialog::rebuildNames()
{
    AddCustomerController &c = *controller_;
    // setChecked does not emit clicked, so bringing the chips in line cannot call the controller
    // again.
    individual_->setChecked(c.isIndividual());
    business_->setChecked(!c.isIndividual());
    invoice_view::clearLayout(namesLayout_);
    if (c.isIndividual()) {
        BaseFormDescription first = textDescription(QStringLiteral("customer_first_name"), QStringLiteral("first_name"), c.firstName);
        // Only the first name is validated here; prefix, middle name and last name may stay empty.
        first.validator = [&c](const QVariant &value) { return c.validateName(value.toString()); };
        namesLayout_->addWidget(new ResponsiveFormFields(
            {new TextForm(textDescription(QStringLiteral("customer_prefix"), QStringLiteral("prefix"), c.prefix)),
             new TextForm(first),
             new TextForm(textDescription(QStringLiteral("customer_middle_name"), QStringLiteral("middle_name"), c.middleName)),
             new TextForm(textDescription(QStringLiteral("customer_last_name"), QStringLiteral("last_name"), c.lastName))}));
    } else {
        BaseFormDescription name =
            textDescription(QStringLiteral("customer_business_name"), QStringLiteral("business_name"), c.businessName);
        name.validator = [&c](const QVariant &value) { return c.validateName(value.toString()); };
        namesLayout_->addWidget(new TextForm(name));
    }
}

// Buttons are locked during a save, so a second one cannot be started by clicking. Escape is not
// covered by this and is stopped in _onPopBlocked.
void AddCustomerDialog::refreshFooter()
{
    const bool saving = controller_->isSaving();
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    close_->setEnabled(!saving);
    const bool editing = controller_->editedCustomer != nullptr;
    save_->setText(saving ? QStringLiteral("\u231B ") + invoice_view::tr(editing ? "save_customer" : "add_customer")
                          : invoice_view::tr(editing ? "save_customer" : "add_customer"));
}

// Validates the fields on screen and, on failure, moves the focus to the first invalid one in
// reading order. A dialog that is not visible counts as invalid.
bool AddCustomerDialog::_validateForm()
{
    if (!isVisible())
        return false;
    std::vector<BaseForm *> invalid;
    for (BaseForm *field : panel()->findChildren<BaseForm *>()) {
        // Hidden fields are left out, since the user could not correct them.
        if (field->isHidden() || !field->isVisibleTo(panel()))
            continue;
        // There is no early exit: each shown field is validated, so the first one in reading order
        // can be chosen from all the failures.
        if (!field->validate())
            invalid.push_back(field);
    }
    if (invalid.empty())
        return true;
    const bool rtl = invalid.front()->layoutDirection() == Qt::RightToLeft;
    // Fields sit in different parents, so their positions are compared in the window's
    // coordinates.
    auto placeOf = [this](BaseForm *field) { return field->mapTo(window(), QPoint(0, 0)); };
    std::stable_sort(invalid.begin(), invalid.end(), [&](BaseForm *a, BaseForm *b) {
        const QPoint pa = placeOf(a);
        const QPoint pb = placeOf(b);
        // A difference of one pixel still counts as the same row: y 100 and 101 are ordered by x,
        // y 100 and 102 by y. Within a row the rightmost field comes first in a right-to-left
        // layout.
        if (std::abs(pa.y() - pb.y()) > 1)
            return pa.y() < pb.y();
        return rtl ? pa.x() > pb.x() : pa.x() < pb.x();
    });
    BaseForm *first = invalid.front();
    // A composite field is focused through its inner line edit; focusTarget() serves fields that
    // have none.
    QWidget *target = first->findChild<QLineEdit *>();
    if (!target)
        target = first->focusTarget();
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        if (auto *scroll = panel()->findChild<QScrollArea *>(QStringLiteral("customer_body")))
            scroll->ensureWidgetVisible(first);
    }
    return false;
}

QCoro::Task<> AddCustomerDialog::_save()
{
    QPointer<AddCustomerDialog> self(this);
    // This copy keeps the controller alive over the wait, even if the dialog and its member are
    // destroyed meanwhile.
    const auto controller = controller_;
    const bool saved = co_await controller->saveCustomer();
    if (!saved || !self || !self->isVisible())
        co_return;
    // If another overlay lies on top when the save ends, this dialog stays open under it instead
    // of closing out of order.
    if (OverlayDialog::topmostIn(self->window()) != self.data())
        co_return;
    // Set before closing, so that a reject() arriving during the close does nothing.
    self->closing_ = true;
    self->OverlayDialog::accept();
}

void AddCustomerDialog::reject()
{
    if (closing_)
        return;
    if (!controller_->isSaving() && !controller_->isDirty()) {
        closing_ = true;
        OverlayDialog::reject();
        return;
    }
    // Reached when there are changes or a save is running; the coroutine tells the two apart.
    startDetached(_onPopBlocked());
}

QCoro::Task<> AddCustomerDialog::_onPopBlocked()
{
    // asking_ keeps a second Escape or click from opening another question while the first is
    // still open.
    if (controller_->isSaving() || asking_)
        co_return;
    QPointer<AddCustomerDialog> self(this);
    if (controller_->isDirty()) {
        asking_ = true;
        const bool discard = co_await _confirmDiscard();
        // The dialog may be gone after the question, so self is tested before a member is touched.
        if (!self)
            co_return;
        self->asking_ = false;
        if (!discard)
            co_return;
    }
    // The state is read again because a save may have started while the question was open.
    if (self && self->isVisible() && !self->controller_->isSaving()) {
        self->closing_ = true;
        // The base version is called on purpose: this class's reject() would return at once, as
        // closing_ is already true, and the dialog would stay open.
        self->OverlayDialog::reject();
    }
}

QCoro::Task<bool> AddCustomerDialog::_confirmDiscard()
{
    AlertDialogContent content;
    content.objectName = QStringLiteral("customer_discard_dialog");
    content.title = invoice_view::tr("discard_changes_title");
    content.message = invoice_view::tr("discard_changes_message");
    DialogAction keep;
    keep.text = invoice_view::tr("keep_editing");
    keep.objectName = QStringLiteral("customer_keep_editing");
    keep.result = 0;
    DialogAction discard;
    discard.text = invoice_view::tr("discard");
    discard.objectName = QStringLiteral("customer_discard");
    discard.kind = DialogAction::Kind::filled;
    discard.destructive = true;
    discard.result = 1;
    content.actions = {keep, discard};
    const int answer = co_await showAlert(content, this);
    // Only the discard button returns 1; "keep editing" returns 0, and other results also keep the
    // dialog open.
    co_return answer == 1;
}

void AddCustomerDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap on the dialog outside its controls puts the on-screen keyboard away; nothing else.
    OverlayDialog::mousePressEvent(event);
}

QCoro::Task<bool> openAddCustomerDialog(QWidget *context, std::optional<CustomerModel> customer)
{
    auto &registry = ServiceRegistry::instance();
    if (!registry.isRegistered<AddCustomerController>())
        co_return false;
    auto controller = registry.find<AddCustomerController>();
    // Loading comes before the dialog is built, because its constructor reads the edit mode and
    // the initial field values from the controller.
    if (customer)
        controller->loadForEdit(*customer);
    const int result = co_await execDialog(new AddCustomerDialog(controller, context));
    // The factory stays: the next dialog starts from a new controller.
    controller.reset();
    ServiceRegistry::instance().remove<AddCustomerController>();
    co_return result == QDialog::Accepted;
}

} // namespace quillomar
