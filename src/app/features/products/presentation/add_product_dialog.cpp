/*
 * Shows the add-product form on an overlay card and passes what is typed or picked to
 * AddProductController, which holds the values. The constructor builds header, form, footer and
 * saving layer, then connects the controller. Input goes from a field to the controller; changes
 * come back through subscriptions kept in watches_, which refill choices, redraw the derived
 * prices and lock the card during a save. Close, cancel and Escape all lead to requestClose, while
 * a successful save closes through the controller's closeDialog. The destructor drops the
 * subscriptions and the registered controller.
 */
#include "features/products/presentation/add_product_dialog.h"

#include "features/business_locations/business_locations.h"
#include "features/category/category.h"
#include "features/form_fields/form_fields.h"
#include "features/products/domain/add_product_controller.h"
#include "features/tax/tax.h"
#include "features/units/units.h"
#include "localization/localization_service.h"
#include "runtime/detached_task.h"
#include "runtime/service_registry.h"
#include "styles/theme_controller.h"
#include "widgets/dialog_header.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_space.h"
#include "widgets/widget_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillomar {

namespace {

// Above and below the header row, a little less than the form's step.
constexpr int kHeaderPaddingV = 14;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel *heading(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(translate(key), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A field whose key and label are given as plain ASCII, handing every change to onChanged.
BaseFormDescription field(const char *key, const char *label, std::function<void(const QString &)> onChanged)
{
    BaseFormDescription d;
    d.key = QString::fromLatin1(key);
    d.label = QString::fromLatin1(label);
    d.onChanged = std::move(onChanged);
    return d;
}

// Keeps what is typed in one of the controller's optional texts.
std::function<void(const QString &)> keepIn(std::optional<QString> &target)
{
    // Captures the member itself by reference, so the controller must outlive the use of this
    // function. Clearing a field stores an empty text, not an unset one; the controller's blank
    // treats both alike.
    return [&target](const QString &value) { target = value; };
}

// Drop-down items are ids or codes held as text: the item is its own text.
QString itemText(const QVariant &item)
{
    return item.toString();
}

// The name of a category or sub-category id; both category drop-downs show names.
DropdownForm::ItemText categoryNames(const AddProductController *c)
{
    // Looks the id up in the controller at the time of the call, so the names follow the current
    // category. An id found in neither list is shown as it is. The names are returned as copies,
    // because the list from subCategories is a temporary.
    return [c](const QVariant &item) {
        for (const auto &category : c->categories)
            if (QString::number(category->id) == item.toString())
                return category->name;
        for (const auto &sub : c->subCategories())
            if (QString::number(sub->id) == item.toString())
                return sub->name;
        return item.toString();
    };
}

} // namespace

AddProductDialog::AddProductDialog(QWidget *context) : OverlayDialog(context)
{
    setObjectName(QStringLiteral("add-product-dialog"));
    // With both built-in ways out turned off, an attempt to leave goes through requestClose, which
    // asks before input is lost and refuses during a save.
    setDismissible(false);
    setClosesOnEscape(false);
    // The rows read the controller's lists while they are built, so these must be loaded by now.
    // The dialog keeps its own shared pointer to the controller until the destructor.
    controller_ = ServiceRegistry::instance().find<AddProductController>();

    QFrame *card = panel();
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Kept apart from the card so that setSaving can disable the content while the saving layer, a
    // child of the card itself, stays enabled above it.
    content_ = new QWidget(card);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addWidget(content_);

    column->addWidget(buildHeader());
    column->addWidget(divider(content_));
    column->addWidget(buildForm(), 1);
    column->addWidget(divider(content_));
    column->addWidget(buildFooter());
    buildSavingLayer();
    // Comes after the build steps, because refreshDerived and setSaving use incTax_,
    // sellingPrice_, the buttons and the saving layer without a null check.
    connectController();
    setInitialFocus(form_);
    resize(context ? context->size() : QSize(1000, 700));
}

QWidget *AddProductDialog::buildHeader()
{
    auto *header = new QWidget(content_);
    DialogHeaderContent heading;
    heading.icon = Glyph::addBox;
    heading.iconSize = widget_metrics::kIconSize;
    heading.title = translate(QStringLiteral("add_product"));
    heading.titleSize = 20;
    heading.closeName = QStringLiteral("product_close");
    heading.closeTipKey = QStringLiteral("cancel");
    heading.closeKind = DialogCloseKind::toolButton;
    heading.closeSize = 0;
    heading.margins = QMargins(space::kXl, kHeaderPaddingV, space::kMd, kHeaderPaddingV);
    const DialogHeader built = buildDialogHeader(heading, header);
    header->setLayout(built.row);
    close_ = built.close;
    // A click handler cannot await, so the closing task is started detached; it may outlive the
    // click and guards itself with a QPointer.
    connect(close_, &QAbstractButton::clicked, this, [this] { startDetached(requestClose()); });
    return header;
}

// The scrolling form, one responsive row of fields after another.
QWidget *AddProductDialog::buildForm()
{
    auto *scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = new QWidget(scroll);
    form_->setObjectName(QStringLiteral("add-product-form"));
    auto *rows = new QVBoxLayout(form_);
    rows->setContentsMargins(space::all(space::kXl));
    rows->setSpacing(space::kXxl);
    scroll->setWidget(form_);

    addNameRow(rows);
    addUnitAndCategoryRows(rows);
    addLocationsRow(rows);
    addDescriptionAndSwitchRows(rows);
    addTaxRow(rows);
    addPriceRows(rows);
    rows->addStretch(1);
    return scroll;
}

// Name, code (empty: the controller makes one) and barcode type.
void AddProductDialog::addNameRow(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    auto name = field("product_name", "product_name", keepIn(c->productName));
    name.isRequired = true;
    name.textInputAction = TextInputAction::next;
    // Applies the rule to the text in the field; rowError later tests the copy that onChanged left
    // in productName.
    name.validator = [c](const QVariant &value) { return c->validateProductName(value.toString()); };
    auto skuField = field("product_sku", "product_sku", keepIn(c->sku));
    skuField.supportingText = QStringLiteral("keep_empty_to_generate");
    QVariantList barcodeItems;
    for (const auto &type : c->barcodeTypes)
        barcodeItems.append(type.code);
    auto barcode = field("barcode_type", "barcode_type", [c](const QString &value) { c->barcodeType = value; });
    auto labelOfBarcode = [c](const QVariant &item) {
        for (const auto &type : c->barcodeTypes)
            if (type.code == item.toString())
                return type.label;
        return item.toString();
    };
    rows->addWidget(new ResponsiveFormFields(
        {new TextForm(name, false, form_), new TextForm(skuField, false, form_),
         new DropdownForm(barcode, barcodeItems, itemText, labelOfBarcode, form_)},
        form_));
}

// Unit, sub-units and category; then the sub-category, which the category decides, beside the
// alert quantity and the weight. The sub-unit and sub-category choices follow the controller.
void AddProductDialog::addUnitAndCategoryRows(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    QVariantList unitItems;
    for (const auto &unit : c->baseUnits)
        unitItems.append(QString::number(unit->id));
    // Serves both the unit and the sub-unit field, hence the two lists. The sub-units are read
    // afresh at each call, as they change with the base unit.
    auto unitName = [c](const QVariant &item) {
        for (const auto &unit : c->baseUnits)
            if (QString::number(unit->id) == item.toString())
                return unit->actualName;
        for (const auto &unit : c->subUnits.value())
            if (QString::number(unit->id) == item.toString())
                return unit->actualName;
        return item.toString();
    };
    auto unit = field("unit", "unit", [c](const QString &id) { c->setBaseUnit(id); });
    unit.isRequired = true;
    // Ignores the field's text and tests the unit the controller found, so an id that matches no
    // loaded unit fails the check.
    unit.validator = [c](const QVariant &) { return c->validateUnit(c->baseUnit.value()); };
    // Starts with no choices; the subUnits watch below fills it once a base unit is picked. This
    // form takes the function for the shown name before the one for the value, the reverse of
    // DropdownForm.
    auto *subUnitsField = new MultipleItemsForm(
        translate(QStringLiteral("sub_unit")), {}, unitName, itemText,
        [c](const QString &id) { c->toggleUnitFromSelection(id); }, {}, QStringLiteral("sub_unit"), form_);
    QVariantList categoryItems;
    for (const auto &category : c->categories)
        categoryItems.append(QString::number(category->id));
    const DropdownForm::ItemText categoryName = categoryNames(c);
    auto category = field("category", "category", [c](const QString &id) { c->setCategory(id); });
    rows->addWidget(new ResponsiveFormFields(
        {new DropdownForm(unit, unitItems, itemText, unitName, form_),
         subUnitsField,
         new DropdownForm(category, categoryItems, itemText, categoryName, form_)},
        form_));
    watches_.push_back(c->subUnits.subscribe([subUnitsField, c](const AddProductController::Units &units) {
        QVariantList items;
        for (const auto &unit : units)
            items.append(QString::number(unit->id));
        QVariantList selected;
        for (const auto &unit : c->selectedSubUnits.value())
            selected.append(QString::number(unit->id));
        subUnitsField->setItems(items);
        subUnitsField->setSelectedItems(selected);
    }));
    // A tick goes to toggleUnitFromSelection and comes back here, so the field shows what the
    // controller accepted.
    watches_.push_back(c->selectedSubUnits.subscribe([subUnitsField](const AddProductController::Units &units) {
        QVariantList selected;
        for (const auto &unit : units)
            selected.append(QString::number(unit->id));
        subUnitsField->setSelectedItems(selected);
    }));

    // An empty pick is stored as no sub-category, so buildProduct skips the lookup.
    auto subCategory = field("sub_category", "sub_category", [c](const QString &id) {
        c->setSubCategory(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    auto *subCategoryField = new DropdownForm(subCategory, {}, itemText, categoryName, form_);
    auto alert = field("alert_quantity", "alert_quantity", keepIn(c->alertQuantity));
    alert.isNumeric = true;
    auto weight = field("weight", "weight", keepIn(c->weight));
    weight.isNumeric = true;
    rows->addWidget(new ResponsiveFormFields(
        {subCategoryField, new NumericForm(alert, false, form_), new NumericForm(weight, false, form_)}, form_));
    // Reads the list through subCategories instead of the argument, so a cleared category or one
    // without a list simply empties the field.
    watches_.push_back(c->selectedCategory.subscribe([subCategoryField, c](const auto &) {
        QVariantList items;
        for (const auto &sub : c->subCategories())
            items.append(QString::number(sub->id));
        subCategoryField->setItems(items);
    }));
}

// The business locations that sell the product, as chips.
void AddProductDialog::addLocationsRow(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    QVariantList locationItems;
    for (const auto &location : c->businessLocations)
        locationItems.append(location->id.value_or(QString()));
    auto locationName = [c](const QVariant &item) {
        for (const auto &location : c->businessLocations)
            if (location->id == item.toString())
                return location->name.value_or(item.toString());
        return item.toString();
    };
    auto *locationsField = new MultipleItemsForm(
        translate(QStringLiteral("business_locations")), locationItems, locationName, itemText,
        [c](const QString &id) { c->toggleLocationFromSelection(id); }, {}, QStringLiteral("business_locations"), form_);
    rows->addWidget(new ResponsiveFormFields({locationsField}, form_));
    watches_.push_back(c->selectedLocations.subscribe([locationsField](const AddProductController::Locations &locations) {
        QVariantList selected;
        for (const auto &location : locations)
            selected.append(location->id.value_or(QString()));
        locationsField->setSelectedItems(selected);
    }));
}

void AddProductDialog::addDescriptionAndSwitchRows(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    rows->addWidget(new ResponsiveFormFields(
        {new TextForm(field("product_description", "product_description", keepIn(c->productDescription)), true, form_)},
        form_));

    // Makes a setter for one switch. The inner capture refers to the controller's observable, not
    // to the parameter, so it stays valid after this method returns, as long as the controller
    // lives.
    auto flag = [](Observable<bool> &value) { return [&value](bool on) { value.set(on); }; };
    rows->addWidget(new ResponsiveFormFields(
        {new CheckForm(QStringLiteral("manage_stock"), c->manageStock.value(), flag(c->manageStock), QStringLiteral("manage_stock"), form_),
         new CheckForm(QStringLiteral("not_for_selling"), c->notForSelling.value(), flag(c->notForSelling), QStringLiteral("not_for_selling"), form_),
         new CheckForm(QStringLiteral("woocommerce_sync"), c->woocommerceSync.value(), flag(c->woocommerceSync), QStringLiteral("woocommerce_sync"), form_),
         new CheckForm(QStringLiteral("enable_product_desc"), c->enableProductDescription.value(), flag(c->enableProductDescription),
                       QStringLiteral("enable_product_desc"), form_)},
        form_));
}

// The tax and whether the selling price includes it (an empty pick keeps the type).
void AddProductDialog::addTaxRow(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    QVariantList taxItems;
    for (const auto &tax : c->taxes)
        taxItems.append(QString::number(tax->id));
    auto taxName = [c](const QVariant &item) {
        for (const auto &tax : c->taxes)
            if (QString::number(tax->id) == item.toString())
                return tax->name;
        return item.toString();
    };
    auto taxType = field("selling_price_tax_type", "selling_price_tax_type", [c](const QString &value) {
        // Without this test an empty text would reach sellingPriceValue, fail its comparison with
        // "Exclusive" and switch the price to the one with tax.
        if (!value.isEmpty())
            c->taxType.set(value);
    });
    taxType.initialValue = QStringLiteral("Exclusive");
    rows->addWidget(new ResponsiveFormFields(
        {new DropdownForm(field("applicable_tax", "applicable_tax", [c](const QString &id) { c->setTax(id); }), taxItems,
                          itemText, taxName, form_),
         new DropdownForm(taxType, {QStringLiteral("Inclusive"), QStringLiteral("Exclusive")}, itemText, itemText, form_)},
        form_));
}

// The purchase price (typed without tax; with tax and the margin derived) and the selling
// price that follows from them. The derived fields are read-only and refreshDerived redraws
// them; Enter in the margin saves.
void AddProductDialog::addPriceRows(QVBoxLayout *rows)
{
    AddProductController *c = controller_.get();
    rows->addWidget(heading(QStringLiteral("default_purchase_price"), form_));
    // A change here recalculates the rest: setPurchasePriceText sets purchasePrice, and the watch
    // on it calls refreshDerived.
    auto exc = field("exc_tax", "exc_tax", [c](const QString &value) { c->setPurchasePriceText(value); });
    exc.isNumeric = true;
    exc.textInputAction = TextInputAction::next;
    // No onChanged here: the value is derived, and redrawing it must not feed back into the
    // controller.
    auto inc = field("inc_tax", "inc_tax", {});
    inc.isNumeric = true;
    inc.readOnly = true;
    inc.initialValue = productNumberText(c->inclusivePurchasePrice());
    incTax_ = new NumericForm(inc, false, form_);
    auto margin = field("margin", "x Margin(%)", [c](const QString &value) { c->setMarginText(value); });
    margin.isNumeric = true;
    margin.initialValue = productNumberText(c->marginPercent.value());
    margin.textInputAction = TextInputAction::done;
    // Takes the same way as the confirm button, so pressing Enter again during a save is stopped
    // by the isSaving test in addProduct.
    margin.onFieldSubmitted = [this](const QString &) { startDetached(controller_->addProduct()); };
    rows->addWidget(new ResponsiveFormFields({new NumericForm(exc, false, form_), incTax_, new NumericForm(margin, false, form_)}, form_));

    rows->addWidget(heading(QStringLiteral("default_selling_price"), form_));
    auto selling = field("selling_price", "exc_tax", {});
    selling.isNumeric = true;
    selling.readOnly = true;
    selling.initialValue = productNumberText(c->sellingPriceValue());
    sellingPrice_ = new NumericForm(selling, false, form_);
    rows->addWidget(new ResponsiveFormFields({sellingPrice_}, form_));
}

QWidget *AddProductDialog::buildFooter()
{
    auto *footer = new QWidget(content_);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(space::sides(space::kXl, space::kMd));
    footerRow->addStretch(1);
    cancel_ = new QPushButton(translate(QStringLiteral("cancel")), footer);
    cancel_->setObjectName(QStringLiteral("product_cancel"));
    cancel_->setProperty("variant", QStringLiteral("outlined"));
    connect(cancel_, &QPushButton::clicked, this, [this] { startDetached(requestClose()); });
    footerRow->addWidget(cancel_);
    save_ = new QPushButton(QStringLiteral("\u2713 ") + translate(QStringLiteral("confirm")), footer);
    save_->setObjectName(QStringLiteral("product_save"));
    // The dialog does not close here; addProduct does that through closeDialog once the product is
    // stored, so a failed save leaves the input in place.
    connect(save_, &QPushButton::clicked, this, [this] { startDetached(controller_->addProduct()); });
    footerRow->addWidget(save_);
    return footer;
}

// The veil with a busy bar that covers the whole card while saving (setSaving shows it).
void AddProductDialog::buildSavingLayer()
{
    // Belongs to the card and to no layout, so its place has to be set by hand, which setSaving
    // does each time.
    savingLayer_ = new QWidget(panel());
    savingLayer_->setObjectName(QStringLiteral("product_saving"));
    savingLayer_->setStyleSheet(QStringLiteral("background: %1;").arg(WidgetStyle::css(QColor::fromRgba(theme::elevation::kBusyVeil))));
    auto *busyLayout = new QVBoxLayout(savingLayer_);
    auto *busy = new QProgressBar(savingLayer_);
    // Equal limits of 0 make Qt show a running bar without a percentage, as the length of a save
    // is not known.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    savingLayer_->hide();
}

// What the controller asks of the dialog (validate, close) and what the dialog redraws when
// the controller's figures or its saving state change.
void AddProductDialog::connectController()
{
    AddProductController *c = controller_.get();
    // A form that is gone or not visible passes, and rowError in addProduct remains as the check.
    // The QPointer matters because the controller may be held elsewhere after the form is
    // destroyed.
    c->validateFields = [form = QPointer<QWidget>(form_)] { return !form || !form->isVisible() || validateFormAndFocusFirstError(form); };
    c->closeDialog = [self = QPointer<AddProductDialog>(this)] {
        if (self)
            self->done(QDialog::Accepted);
    };
    // The derived prices depend on four inputs: purchase price, margin, tax type and tax. Each has
    // a watch here; a further input to the formula needs one too, or the read-only fields would
    // show old amounts.
    for (Observable<double> *value : {&c->purchasePrice, &c->marginPercent})
        watches_.push_back(value->subscribe([this](double) { refreshDerived(); }));
    watches_.push_back(c->taxType.subscribe([this](const QString &) { refreshDerived(); }));
    watches_.push_back(c->selectedTax.subscribe([this](const auto &) { refreshDerived(); }));
    watches_.push_back(c->isSaving.subscribe([this](bool saving) { setSaving(saving); }));
}

AddProductDialog::~AddProductDialog()
{
    // The callbacks hold a bare this and pointers to child widgets, so they go before anything
    // else is torn down.
    watches_.clear();
    if (controller_) {
        controller_->validateFields = {};
        controller_->closeDialog = {};
    }
    controller_.reset();
    // Every opening starts from the defaults: the factory builds a new controller next time.
    ServiceRegistry::instance().remove<AddProductController>();
}

// Redraws the two read-only fields by editing a copy of each description and handing it back. With
// a price of 200, a margin of 50 and a tax of 25, the first shows "250.0"; the second shows
// "300.0" under exc_tax, or "375.0" under inc_tax when the type is Inclusive.
void AddProductDialog::refreshDerived()
{
    const AddProductController &c = *controller_;
    auto incDescription = incTax_->description();
    incDescription.initialValue = productNumberText(c.inclusivePurchasePrice());
    incTax_->updateDescription(incDescription);
    auto sellingDescription = sellingPrice_->description();
    sellingDescription.label = c.taxType.value() == u"Exclusive" ? QStringLiteral("exc_tax") : QStringLiteral("inc_tax");
    sellingDescription.initialValue = productNumberText(c.sellingPriceValue());
    sellingPrice_->updateDescription(sellingDescription);
}

void AddProductDialog::setSaving(bool saving)
{
    content_->setEnabled(!saving);
    // The buttons sit inside content_ and are disabled with it, but a widget disabled by its own
    // call stays so until enabled by one. The calls for true and false must therefore stay paired.
    close_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    // Fits the layer to the card's present size, which may have changed since the last save.
    savingLayer_->setGeometry(panel()->rect());
    savingLayer_->setVisible(saving);
    if (saving)
        savingLayer_->raise();
}

QCoro::Task<> AddProductDialog::requestClose()
{
    if (controller_->isSaving.value())
        co_return;
    QPointer<AddProductDialog> self(this);
    if (controller_->hasUnsavedInput()) {
        // The dialog may be destroyed while the question is open, so self is tested before a
        // member is used again.
        const bool discard = co_await confirmDiscardChanges(this);
        if (!self || !discard)
            co_return;
    }
    // Tested a second time because a save may have begun while the question was open.
    if (self && !controller_->isSaving.value())
        done(QDialog::Rejected);
}

void AddProductDialog::keyPressEvent(QKeyEvent *event)
{
    // Not passed on to the base class, so Escape has no other effect than requestClose with its
    // checks.
    if (event->key() == Qt::Key_Escape) {
        startDetached(requestClose());
        return;
    }
    OverlayDialog::keyPressEvent(event);
}

void AddProductDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap on the dialog's background hides the on-screen keyboard.
    controller_->dismissKeyboard();
    OverlayDialog::mousePressEvent(event);
}

// A dialog 800 by 600 gives a card of 768 by 568; one 1400 wide stops at 1000, and one 340 wide
// gets 320 rather than 308. The fixed size is set before the base class handles the event.
void AddProductDialog::resizeEvent(QResizeEvent *event)
{
    // At most 1000 wide, 16 from the edges, the height of the screen less 32.
    panel()->setFixedSize(std::min(1000, std::max(320, width() - 32)), std::max(320, height() - 32));
    OverlayDialog::resizeEvent(event);
}

// Finishes when execDialog does and passes no result on; a caller can learn of a new product from
// the OnProductCreated event that addProduct fires.
QCoro::Task<> AddProductDialog::open(QWidget *context)
{
    co_await execDialog(new AddProductDialog(context));
}

} // namespace quillomar
