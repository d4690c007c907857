/*
 * Holds what the user enters for a new product, derives its prices and saves it as a product with
 * one variation row. onInit loads the lists that the setters later search by id, so it has to run
 * before them. Choosing a base unit refills the sub-units on offer through a subscription, and
 * choosing a category decides which sub-categories apply. The price getters go through
 * productPricesInDouble and keep no result, so they follow the inputs at once. addProduct checks
 * the input, has buildProduct assemble the two records, awaits the repository and reports success
 * or failure on the event bus.
 */
#include "features/products/domain/add_product_controller.h"

#include "features/business_locations/business_locations.h"
#include "features/category/category.h"
#include "features/keyboard/keyboard.h"
#include "features/products/data/product_model.h"
#include "features/products/data/repository/product_repository.h"
#include "features/tax/tax.h"
#include "features/units/units.h"
#include "features/variations/variations.h"
#include "localization/localization_service.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"
#include "runtime/detached_task.h"
#include "utils/backend_value.h"
#include "utils/uuid.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <cmath>

namespace quillomar {

namespace {

// A failed load gives an empty list, so the dialog can still open, with nothing to choose from
// there.
template <typename T>
std::vector<std::shared_ptr<const T>> listOr(Outcome<std::vector<std::shared_ptr<const T>>> outcome)
{
    return outcome ? outcome.takeValue() : std::vector<std::shared_ptr<const T>>();
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// NaN compares false with < 0, so the finite check is needed to catch it; 0 passes.
bool invalidNumber(double value)
{
    return !std::isfinite(value) || value < 0;
}

void postError(const QString &key)
{
    EventBusDispatcher::fire(pos_event::OnError{pos_error::Message{key}});
}

} // namespace

QString productNumberText(double value)
{
    return numberText(value);
}

// The keyboard, the four list repositories and businessId may be null, since their uses check
// first. addProduct calls products without such a check, so that one must be set.
AddProductController::AddProductController(std::shared_ptr<KeyboardController> keyboard,
                                           std::shared_ptr<const UnitsRepository> units,
                                           std::shared_ptr<const BusinessLocationRepository> locations,
                                           std::shared_ptr<const CategoryRepository> categories,
                                           std::shared_ptr<const TaxRepository> taxes,
                                           std::shared_ptr<BaseProductRepository> products,
                                           std::function<QString()> businessId)
    : keyboard_(std::move(keyboard)),
      units_(std::move(units)),
      locations_(std::move(locations)),
      categoriesRepository_(std::move(categories)),
      taxesRepository_(std::move(taxes)),
      products_(std::move(products)),
      businessId_(std::move(businessId))
{
}

AddProductController::~AddProductController() = default;

void AddProductController::onInit()
{
    // The callback holds a bare this. baseUnitWatch_ is the last member declared and so the first
    // destroyed, before baseUnit and units_, which the callback relies on.
    baseUnitWatch_ = baseUnit.subscribe([this](const std::shared_ptr<const UnitModel> &unit) { onBaseUnitChanged(unit); });
    barcodeTypes = BarcodeType::all();
    barcodeType = QStringLiteral("C128");
    if (locations_)
        businessLocations = listOr(locations_->getBusinessLocations());
    if (units_)
        baseUnits = listOr(units_->getBaseUnits());
    if (categoriesRepository_)
        categories = listOr(categoriesRepository_->getCategories());
    if (taxesRepository_)
        taxes = listOr(taxesRepository_->getTaxes());
}

void AddProductController::onClose()
{
    dismissKeyboard();
}

void AddProductController::dismissKeyboard()
{
    if (keyboard_)
        keyboard_->onKeyboardDismissed();
}

// With no units repository or a failed lookup the offer becomes empty, and toggleUnitFromSelection
// then finds nothing to add.
void AddProductController::onBaseUnitChanged(const std::shared_ptr<const UnitModel> &unit)
{
    if (!unit)
        return;
    subUnits.set(units_ ? listOr(units_->getSubUnitsByBaseUnitId(QString::number(unit->id))) : Units());
}

// The tax amount is a percentage held as text, for instance "14" for 14 %. No tax, or a text that
// is not a number, counts as 0.
double AddProductController::taxRate() const
{
    const auto &tax = selectedTax.value();
    if (!tax)
        return 0;
    return parseReal(tax->amount).value_or(0);
}

ProductPricesInDouble productPricesInDouble(double purchasePrice, double marginPercent, double taxRate)
{
    // Each step in the order the dialog has always shown and saved it, rounded to double as it
    // goes: 10, 25 % and 14 % give 14.250000000000002 including tax, not 14.25.
    ProductPricesInDouble prices;
    // With a price of 100, a margin of 25 and a rate of 50, the tax is 50, the price with tax 150,
    // the margin 25, the selling price 125 without tax and 125 * 1.5 = 187.5 with it. The margin
    // is taken on the price before tax.
    prices.taxAmount = purchasePrice * taxRate / 100;
    prices.inclusivePurchasePrice = purchasePrice + prices.taxAmount;
    prices.marginProfitValue = marginPercent / 100 * purchasePrice;
    prices.sellingPriceExcTax = purchasePrice + prices.marginProfitValue;
    // The rate is turned into a factor first; multiplying out, or adding a separately rounded tax,
    // could change the last digits of the saved text.
    prices.sellingPriceIncTax = (purchasePrice + prices.marginProfitValue) * (taxRate / 100 + 1);
    return prices;
}

ProductPricesInDouble AddProductController::prices() const
{
    return productPricesInDouble(purchasePrice.value(), marginPercent.value(), taxRate());
}

double AddProductController::taxAmount() const
{
    return prices().taxAmount;
}

double AddProductController::inclusivePurchasePrice() const
{
    return prices().inclusivePurchasePrice;
}

double AddProductController::marginProfitValue() const
{
    return prices().marginProfitValue;
}

double AddProductController::sellingPriceExcTax() const
{
    return prices().sellingPriceExcTax;
}

double AddProductController::sellingPriceIncTax() const
{
    return prices().sellingPriceIncTax;
}

// A tax type other than exactly "Exclusive" gives the price with tax, so the text set in taxType
// must match in case too.
double AddProductController::sellingPriceValue() const
{
    return taxType.value() == u"Exclusive" ? sellingPriceExcTax() : sellingPriceIncTax();
}

AddProductController::Categories AddProductController::subCategories() const
{
    const auto &category = selectedCategory.value();
    if (!category || !category->subCategories)
        return {};
    return *category->subCategories;
}

// The margin, tax type, barcode type and switches start with defaults and are not looked at, so a
// change to those alone closes without a question.
bool AddProductController::hasUnsavedInput() const
{
    return !blank(productName) || !blank(sku) || !blank(alertQuantity) || !blank(weight) || !blank(productDescription)
        || baseUnit.value() || selectedCategory.value() || selectedTax.value() || !selectedSubUnits.value().empty()
        || !selectedLocations.value().empty() || purchasePrice.value() != 0;
}

void AddProductController::setBaseUnit(const QString &id)
{
    std::shared_ptr<const UnitModel> found;
    for (const auto &unit : baseUnits) {
        if (unit && QString::number(unit->id) == id) {
            found = unit;
            break;
        }
    }
    baseUnit.set(found);
    unitId = id;
}

void AddProductController::setCategory(const QString &id)
{
    std::shared_ptr<const CategoryModel> found;
    for (const auto &category : categories) {
        if (category && QString::number(category->id) == id) {
            found = category;
            break;
        }
    }
    // The pointers come from the same loaded list, so picking the same category again compares
    // equal and keeps the sub-category. The reset comes before the set so that an observer of
    // selectedCategory does not find the old sub-category beside the new category.
    if (found != selectedCategory.value())
        subCategoryId.reset(); // a sub-category of another category no longer applies
    selectedCategory.set(found);
    categoryId = id;
}

void AddProductController::setSubCategory(const std::optional<QString> &id)
{
    subCategoryId = id;
}

void AddProductController::setTax(const QString &id)
{
    std::shared_ptr<const TaxModel> found;
    for (const auto &tax : taxes) {
        if (tax && QString::number(tax->id) == id) {
            found = tax;
            break;
        }
    }
    selectedTax.set(found);
}

void AddProductController::toggleUnitFromSelection(const std::optional<QString> &id)
{
    if (!id)
        return;
    // Works on a copy and sets it in one go, so observers get the finished list. The selection is
    // searched before the offer, so a unit that is no longer offered can still be taken out.
    Units selected = selectedSubUnits.value();
    const auto matches = [&](const std::shared_ptr<const UnitModel> &unit) { return unit && QString::number(unit->id) == *id; };
    if (std::any_of(selected.begin(), selected.end(), matches)) {
        selected.erase(std::remove_if(selected.begin(), selected.end(), matches), selected.end());
    } else {
        const auto &offered = subUnits.value();
        const auto found = std::find_if(offered.begin(), offered.end(), matches);
        if (found == offered.end())
            return;
        selected.push_back(*found);
    }
    selectedSubUnits.set(std::move(selected));
}

void AddProductController::toggleLocationFromSelection(const std::optional<QString> &id)
{
    if (!id)
        return;
    // Same steps as for the sub-units, but the offer is the list loaded in onInit, and a location
    // without an id matches nothing.
    Locations selected = selectedLocations.value();
    const auto matches = [&](const std::shared_ptr<const BusinessLocation> &location) {
        return location && location->id == *id;
    };
    if (std::any_of(selected.begin(), selected.end(), matches)) {
        selected.erase(std::remove_if(selected.begin(), selected.end(), matches), selected.end());
    } else {
        const auto found = std::find_if(businessLocations.begin(), businessLocations.end(), matches);
        if (found == businessLocations.end())
            return;
        selected.push_back(*found);
    }
    selectedLocations.set(std::move(selected));
}

void AddProductController::setPurchasePriceText(const QString &text)
{
    // Text without a readable number becomes 0, which rowError accepts and hasUnsavedInput treats
    // as untouched.
    purchasePrice.set(parseReal(text).value_or(0));
}

void AddProductController::setMarginText(const QString &text)
{
    // An emptied field falls back to the starting margin of 25, while text that cannot be read
    // gives 0.
    marginPercent.set(text.isEmpty() ? 25 : parseReal(text).value_or(0));
}

// Returns translated text for the form; rowError gives the bare key instead, since postError sends
// keys.
std::optional<QString> AddProductController::validateProductName(const std::optional<QString> &value) const
{
    if (blank(value))
        return translate(QStringLiteral("product_name_required"));
    return std::nullopt;
}

std::optional<QString> AddProductController::validateUnit(const std::shared_ptr<const UnitModel> &unit) const
{
    if (!unit)
        return translate(QStringLiteral("product_unit_required"));
    return std::nullopt;
}

std::optional<QString> AddProductController::rowError() const
{
    // Repeats the form's checks because validateFields may be unset or pass without a visible
    // form, and adds the price limits.
    if (blank(productName))
        return QStringLiteral("product_name_required");
    if (!unitId)
        return QStringLiteral("product_unit_required");
    if (invalidNumber(purchasePrice.value()) || invalidNumber(marginPercent.value()) || invalidNumber(taxRate()))
        return QStringLiteral("product_price_invalid");
    return std::nullopt;
}

std::pair<ProductModel, VariationModel> AddProductController::buildProduct() const
{
    ProductModel product;
    product.id = uuidV7();
    product.name = productName;
    product.businessId = businessId_ ? businessId_() : QString();
    product.type = QStringLiteral("single");
    product.unitId = unitId;
    product.unit = baseUnit.value();
    product.categoryId = categoryId;
    product.category = selectedCategory.value();
    if (const auto &tax = selectedTax.value())
        product.tax = QString::number(tax->id);
    product.taxType = taxType.value().toLower();
    product.enableStock = manageStock.value() ? QStringLiteral("1") : QStringLiteral("0");
    product.notForSelling = notForSelling.value() ? QStringLiteral("1") : QStringLiteral("0");
    product.sku = sku;
    product.barcodeType = barcodeType;
    product.alertQuantity = alertQuantity;
    product.productDescription = productDescription;
    ProductModel::Locations locations;
    for (const auto &location : selectedLocations.value()) {
        auto entry = std::make_shared<ProductLocation>();
        entry->id = location && location->id ? parseWholeNumber(*location->id) : std::nullopt;
        locations.push_back(std::move(entry));
    }
    product.productLocations = std::move(locations);
    product.profitPercent = productNumberText(marginPercent.value());
    product.singleDpp = productNumberText(purchasePrice.value());
    product.singleDppIncTax = productNumberText(inclusivePurchasePrice());
    product.singleDsp = productNumberText(sellingPriceExcTax());
    product.singleDspIncTax = productNumberText(sellingPriceIncTax());
    // What the dialog collects beyond those goes into the product's own fields rather than
    // being dropped: the sub-units, the sub-category and the weight.
    if (!selectedSubUnits.value().empty()) {
        // The ids go in as JSON strings: units 3 and 7 give the text ["3","7"].
        nlohmann::json ids = nlohmann::json::array();
        for (const auto &unit : selectedSubUnits.value())
            ids.push_back(QString::number(unit->id).toStdString());
        product.subUnitIds = QString::fromStdString(ids.dump());
    }
    if (subCategoryId) {
        // Only an id found under the current category is stored, together with its name; another
        // one is dropped.
        for (const auto &sub : subCategories()) {
            if (sub && QString::number(sub->id) == *subCategoryId) {
                product.subCategoryId = subCategoryId;
                product.subCategory = sub->name;
            }
        }
    }
    if (!blank(weight))
        product.weight = weight;
    product.synced = false;

    // The row points to its product by id and copies the finished price texts, so the two records
    // cannot differ in a price.
    VariationModel row;
    row.localVariationId = uuidV1();
    row.productId = product.id;
    row.productName = product.name;
    row.sku = product.sku;
    row.type = QStringLiteral("single");
    row.productVariationId = uuidV1();
    row.defaultPurchasePrice = product.singleDpp;
    row.dppIncTax = product.singleDppIncTax;
    row.defaultSellPrice = product.singleDsp;
    row.sellPriceIncTax = product.singleDspIncTax;
    return {std::move(product), std::move(row)};
}

QCoro::Task<> AddProductController::addProduct()
{
    // A second click or Enter while a save runs ends here, so the product is not created twice.
    if (isSaving.value())
        co_return;
    if (validateFields && !validateFields())
        co_return;
    if (const auto error = rowError()) {
        postError(*error);
        co_return;
    }
    auto [product, row] = buildProduct();
    isSaving.set(true);
    // The controller can be destroyed while the save is awaited; the pointer turns null then, and
    // no member may be touched.
    QPointer<AddProductController> self(this);
    auto result = BaseProductRepository::Result::failure(QStringLiteral("product_save_failed"));
    try {
        result = co_await products_->createProduct(std::move(product), std::move(row));
    } catch (...) {
        // An exception becomes an ordinary failure; if it escaped, isSaving would stay true and
        // block later saves.
        result = BaseProductRepository::Result::failure(QStringLiteral("product_save_failed"));
    }
    if (!self)
        co_return;
    isSaving.set(false);
    if (result) {
        EventBusDispatcher::fire(pos_event::OnProductCreated{});
        if (closeDialog)
            closeDialog();
    } else {
        postError(result.error());
    }
}

} // namespace quillomar
