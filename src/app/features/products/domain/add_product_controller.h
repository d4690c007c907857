#pragma once

#include "features/products/data/barcode_type.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class BaseProductRepository;
class BusinessLocation;
class BusinessLocationRepository;
class CategoryModel;
class CategoryRepository;
class KeyboardController;
class ProductModel;
class TaxModel;
class TaxRepository;
class UnitModel;
class UnitsRepository;
class VariationModel;

// The prices the add-product dialog derives from the purchase price, the margin and the tax
// rate. They are worked out in binary floating point on purpose, step by step, because the
// dialog shows and the product saves exactly those doubles ("14.250000000000002" for 10 with a
// 25 % margin and 14 % tax): exact decimal arithmetic would change the texts sent and stored.
// Every figure of the dialog comes from this one function.
struct ProductPricesInDouble {
    double taxAmount = 0;
    double inclusivePurchasePrice = 0;
    double marginProfitValue = 0;
    double sellingPriceExcTax = 0;
    double sellingPriceIncTax = 0;
};
ProductPricesInDouble productPricesInDouble(double purchasePrice, double marginPercent, double taxRate);

// The add-product dialog's state and its save: a product of type "single" with one variation
// row, stored offline for the next upload. Prices follow from the purchase price, the margin
// and the tax rate.
class AddProductController : public LifecycleController {
    Q_OBJECT
public:
    using Units = std::vector<std::shared_ptr<const UnitModel>>;
    using Categories = std::vector<std::shared_ptr<const CategoryModel>>;
    using Taxes = std::vector<std::shared_ptr<const TaxModel>>;
    using Locations = std::vector<std::shared_ptr<const BusinessLocation>>;

    AddProductController(std::shared_ptr<KeyboardController> keyboard, std::shared_ptr<const UnitsRepository> units,
                         std::shared_ptr<const BusinessLocationRepository> locations,
                         std::shared_ptr<const CategoryRepository> categories, std::shared_ptr<const TaxRepository> taxes,
                         std::shared_ptr<BaseProductRepository> products, std::function<QString()> businessId);
    ~AddProductController() override;

    void onInit() override;
    void onClose() override;

    // Lists loaded at start.
    std::vector<BarcodeType> barcodeTypes;
    Locations businessLocations;
    Units baseUnits;
    Categories categories;
    Taxes taxes;

    // Input.
    std::optional<QString> productName;
    std::optional<QString> sku;
    QString barcodeType = QStringLiteral("C128");
    Observable<std::shared_ptr<const UnitModel>> baseUnit;
    std::optional<QString> unitId;
    Observable<Units> subUnits;
    Observable<Units> selectedSubUnits;
    Observable<std::shared_ptr<const CategoryModel>> selectedCategory;
    std::optional<QString> categoryId;
    // The chosen sub-category's id; kept so that the product stores it.
    std::optional<QString> subCategoryId;
    std::optional<QString> alertQuantity;
    std::optional<QString> weight;
    Observable<Locations> selectedLocations;
    std::optional<QString> productDescription;
    Observable<bool> manageStock{true};
    Observable<bool> notForSelling{false};
    Observable<bool> woocommerceSync{false};
    Observable<bool> enableProductDescription{false};
    Observable<std::shared_ptr<const TaxModel>> selectedTax;
    Observable<QString> taxType{QStringLiteral("Exclusive")};
    Observable<double> purchasePrice{0};
    Observable<double> marginPercent{25};
    Observable<bool> isSaving{false};

    // Derived values, worked out on every read (the prices by productPricesInDouble).
    double taxRate() const;
    ProductPricesInDouble prices() const;
    double taxAmount() const;
    double inclusivePurchasePrice() const;
    double marginProfitValue() const;
    double sellingPriceExcTax() const;
    double sellingPriceIncTax() const;
    double sellingPriceValue() const;
    Categories subCategories() const;
    bool hasUnsavedInput() const;

    void setBaseUnit(const QString &id);
    void setCategory(const QString &id);
    void setSubCategory(const std::optional<QString> &id);
    void setTax(const QString &id);
    void toggleUnitFromSelection(const std::optional<QString> &id);
    void toggleLocationFromSelection(const std::optional<QString> &id);
    // The field texts as the dialog hands them over.
    void setPurchasePriceText(const QString &text);
    void setMarginText(const QString &text);

    std::optional<QString> validateProductName(const std::optional<QString> &value) const;
    std::optional<QString> validateUnit(const std::shared_ptr<const UnitModel> &unit) const;
    // The first rule the input breaks, as a translation key.
    std::optional<QString> rowError() const;

    // The form's check (the dialog's fields; true when no form is on screen).
    std::function<bool()> validateFields;
    // Closes the dialog after a save.
    std::function<void()> closeDialog;

    // The product and its row as the save stores them.
    std::pair<ProductModel, VariationModel> buildProduct() const;
    QCoro::Task<> addProduct();
    void dismissKeyboard();

private:
    void onBaseUnitChanged(const std::shared_ptr<const UnitModel> &unit);

    std::shared_ptr<KeyboardController> keyboard_;
    std::shared_ptr<const UnitsRepository> units_;
    std::shared_ptr<const BusinessLocationRepository> locations_;
    std::shared_ptr<const CategoryRepository> categoriesRepository_;
    std::shared_ptr<const TaxRepository> taxesRepository_;
    std::shared_ptr<BaseProductRepository> products_;
    std::function<QString()> businessId_;
    ObservableSubscription baseUnitWatch_;
};

// The shortest decimal text that reads back to the same number, with ".0" on whole numbers:
// the text of a price from productPricesInDouble, as shown and saved.
QString productNumberText(double value);

} // namespace quillomar
