#pragma once

#include "features/home/home_right_view/product_filter.h"
#include "features/order/order.h"
#include "packages/event_handler/core/sales_screen_ports.h"
#include "runtime/lifecycle_controller.h"
#include "runtime/observable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class VariationListController;

// The catalogue controller: binds the catalogue panel to the chosen branch and puts products
// into the invoice through the add-product event. The event-bus manager runs its initialise
// step (onInit) again after a product was created and after a sync: it takes the selected
// branch and reloads all variations.
class HomeRightController : public LifecycleController, public CataloguePort {
    Q_OBJECT
public:
    // An empty catalogue of its own (for stand-ins).
    HomeRightController();
    // currentLocation gives the branch chosen in the header bar at each initialise step.
    HomeRightController(std::shared_ptr<VariationListController> variationListController,
                        std::function<QString()> currentLocation);
    ~HomeRightController() override;

    VariationListController &variationListController() const { return *variationListController_; }
    // The branch whose products the panel shows.
    Observable<QString> locationId;

    void onInit() override;
    void reload() override { onInit(); }
    void onLocationChanged(const QString &locationId);

    // Positions (in the list controller's rows) of the products shown: sellable at the branch,
    // passing the filter, in store order. productAt maps one of them.
    const std::vector<std::uint32_t> &productPositions() const;
    ProductUIModel productAt(std::uint32_t position) const;
    // Every shown product, mapped (productPositions mapped one by one).
    std::vector<ProductUIModel> products() const;
    // Every product sellable at the branch, whatever the filter.
    std::vector<ProductUIModel> scannableProducts() const;
    // The products sellable at the branch whose code, normalised, is the normalised code: the
    // first with that variation code, else every one with that product code.
    std::vector<ProductUIModel> productsWithCode(const QString &code) const;

    std::vector<CatalogFacet> categories() const;
    std::vector<CatalogFacet> brands() const;
    std::optional<QString> selectedCategoryId() const;
    std::optional<QString> selectedBrandId() const;
    QString searchQuery() const;
    bool hasCategoryOrBrandFilter() const;

    void onProductSearch(const QString &text);
    void onCategorySelected(std::optional<QString> id);
    void onBrandSelected(std::optional<QString> id);
    void clearCategoryAndBrand();
    // Attaches the product's modifiers sellable at the branch and posts the add-product event.
    void onAddProduct(const ProductUIModel &product);

private:
    void prepareScanning();

    std::shared_ptr<VariationListController> variationListController_;
    std::function<QString()> currentLocation_;
    bool initialised_ = false;
    ObservableSubscription rowsWatch_;
};

} // namespace quillomar
