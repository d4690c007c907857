/*
 * Serves the product list, its facets and code lookups for one location, and sends a chosen
 * product to the invoice. Rows and the filter live in the shared list controller; this class adds
 * the location and maps row positions to products when asked. Initialising, changing the location
 * and receiving new rows each ask for the code index again, so that lookups match the current
 * branch and rows. Filter changes are passed straight to the list controller and read back from
 * it.
 */
#include "features/home/home_right_view/home_right_controller.h"

#include "features/home/home_right_view/product_ui_mapping.h"
#include "features/home/home_right_view/variation_list_controller.h"
#include "features/variations/variations.h"
#include "packages/event_handler/core/pos_event_state.h"
#include "packages/event_handler/service/event_bus_dispatcher.h"

#include <QDebug>

namespace quillomar {

// Passes an empty location function, so the location starts empty and onInit leaves it as it is
// until onLocationChanged sets one.
HomeRightController::HomeRightController()
    : HomeRightController(std::make_shared<VariationListController>(
                              VariationListController::Source<BaseVariationRepository>(),
                              VariationListController::Source<BaseProductRepository>(),
                              VariationListController::Source<BrandRepository>(),
                              VariationListController::Source<CategoryRepository>()),
                          {})
{
}

HomeRightController::HomeRightController(std::shared_ptr<VariationListController> variationListController,
                                         std::function<QString()> currentLocation)
    : locationId(currentLocation ? currentLocation() : QString()),
      variationListController_(std::move(variationListController)),
      currentLocation_(std::move(currentLocation))
{
    // Rows read on the pool come after the initialise step: the code index follows them.
    rowsWatch_ = variationListController_->variationRows.subscribe([this](const auto &) {
        // Rows arriving before the first onInit are ignored here, since onInit ends by preparing
        // the index itself.
        if (initialised_)
            prepareScanning();
    });
}

HomeRightController::~HomeRightController() = default;

void HomeRightController::onInit()
{
    // Read again before the rows and the index are handled, because the index is prepared for
    // whatever location is held at that moment.
    if (currentLocation_)
        locationId.set(currentLocation_());
    // The list loads its rows when it is registered, just before this controller is: the first
    // initialise step takes those rows; every later one (after a product was created, after a
    // download) reloads them.
    if (initialised_ || !variationListController_->hasLoaded())
        variationListController_->onInit();
    initialised_ = true;
    prepareScanning();
}

// Sets the location without asking currentLocation_; where that function exists, a later onInit
// replaces this id with its result.
void HomeRightController::onLocationChanged(const QString &id)
{
    locationId.set(id);
    prepareScanning();
}

void HomeRightController::prepareScanning()
{
    // The branch's code index is built on the pool, so that neither the screen nor the first
    // scan after a load or a branch change waits for it.
    variationListController_->prepareCodeIndex(locationId.value());
}

// Returns the list controller's own list by reference. The numbers are row positions for
// productAt, so a view can map just the rows it needs instead of building every product as
// products() does.
const std::vector<std::uint32_t> &HomeRightController::productPositions() const
{
    return variationListController_->productsForLocation(locationId.value());
}

ProductUIModel HomeRightController::productAt(std::uint32_t position) const
{
    return ProductVariationUIExtension::mapRow(variationListController_->row(position), locationId.value());
}

std::vector<ProductUIModel> HomeRightController::products() const
{
    std::vector<ProductUIModel> out;
    for (const std::uint32_t position : productPositions())
        out.push_back(productAt(position));
    return out;
}

// Starts from the sellable rows rather than from productPositions, so its result need not match
// products().
std::vector<ProductUIModel> HomeRightController::scannableProducts() const
{
    std::vector<ProductUIModel> out;
    for (const std::uint32_t position : variationListController_->sellableProductsForLocation(locationId.value()))
        out.push_back(productAt(position));
    return out;
}

// A variation code wins over a product code and gives exactly one product. If a code is the
// variation code of row 7 and also the product code of rows 7, 8 and 9, only row 7 is returned;
// without the variation match all three are. An unknown code gives an empty list.
std::vector<ProductUIModel> HomeRightController::productsWithCode(const QString &code) const
{
    const QString normalized = VariationListController::normalizeCode(code);
    const auto &index = variationListController_->codeIndexForLocation(locationId.value());
    if (const auto found = index.byVariationCode.constFind(normalized); found != index.byVariationCode.cend())
        return {productAt(*found)};
    std::vector<ProductUIModel> out;
    for (const std::uint32_t position : index.productCodeRows(normalized))
        out.push_back(productAt(position));
    return out;
}

std::vector<CatalogFacet> HomeRightController::categories() const
{
    return variationListController_->categoryFacetsForLocation(locationId.value());
}

std::vector<CatalogFacet> HomeRightController::brands() const
{
    return variationListController_->brandFacetsForLocation(locationId.value());
}

std::optional<QString> HomeRightController::selectedCategoryId() const
{
    return variationListController_->filter.value().categoryId();
}

std::optional<QString> HomeRightController::selectedBrandId() const
{
    return variationListController_->filter.value().brandId();
}

// A missing query reads as an empty string, so callers cannot tell the two apart.
QString HomeRightController::searchQuery() const
{
    return variationListController_->filter.value().query().value_or(QString());
}

// Search text does not count: with only a query set this is false.
bool HomeRightController::hasCategoryOrBrandFilter() const
{
    const ProductFilter &filter = variationListController_->filter.value();
    return filter.categoryId() || filter.brandId();
}

void HomeRightController::onProductSearch(const QString &text)
{
    variationListController_->setFilter(text);
}

void HomeRightController::onCategorySelected(std::optional<QString> id)
{
    variationListController_->setCategory(std::move(id));
}

void HomeRightController::onBrandSelected(std::optional<QString> id)
{
    variationListController_->setBrand(std::move(id));
}

void HomeRightController::clearCategoryAndBrand()
{
    variationListController_->clearCategoryAndBrand();
}

// Looks up the product's modifiers at the current location and attaches them to a copy, leaving
// the argument unchanged. The list found here replaces any the product already carried, even when
// it is empty.
void HomeRightController::onAddProduct(const ProductUIModel &product)
{
    auto modifiers = std::make_shared<std::vector<ProductUIModel>>();
    for (const auto &row : variationListController_->getProductModifiers(product.productId, locationId.value())) {
        // The try is inside the loop so that one unreadable row costs only itself: if the second
        // of three modifiers fails, the product is still sent with the other two.
        try {
            modifiers->push_back(ProductVariationUIExtension::mapRow(CatalogueRow::of(*row), locationId.value()));
        } catch (const CatalogueFormatError &error) {
            qWarning().noquote() << "Catalogue: modifier" << row->modelId() << "left out:" << error.what();
        }
    }
    // The copy is shared as const, so receivers of the event can hold the same product without one
    // changing it for another.
    auto withModifiers = std::make_shared<const ProductUIModel>(
        product.copyWith({.modifiers = ProductUIModelList(std::move(modifiers))}));
    EventBusDispatcher::fire(pos_event::AddProductToInvoice{std::move(withModifiers)});
}

} // namespace quillomar
