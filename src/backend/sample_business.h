#pragma once

// The sample business the local back-end serves on its first start: one business with two
// branches (each with its receipt layout: an 80 mm till roll with barcode and QR code, and A4),
// its users, a catalogue with barcodes, categories, brands, taxes, units and variations,
// customers and their groups, payment accounts and expense categories. Also what a business
// signed up through the back-end starts with. Every row is in the form the back-end's list
// endpoints send, so that the application's record builders read it as they read the real
// back-end's.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillomar::backend {

struct SampleBusiness {
    static constexpr std::int64_t businessId = 1;
    // The user the printed sample sign-in belongs to.
    static constexpr std::int64_t ownerUserId = 1;
    // Products of a sample catalogue unless asked for another size.
    static constexpr int defaultProductCount = 300;

    static nlohmann::ordered_json businessDetails();
    // The users of the business; the first is the owner, whose user name is given.
    static std::vector<nlohmann::ordered_json> users(const std::string &ownerUsername);
    static std::vector<nlohmann::ordered_json> locations();
    // Gives a branch row its receipt layout ("invoice_layout" and the layout ids): the till
    // roll ("slim", 80 mm, barcode and QR code on) or the A4 invoice.
    static void addInvoiceLayout(nlohmann::ordered_json &location, bool tillRoll);
    static std::vector<nlohmann::ordered_json> units();
    static std::vector<nlohmann::ordered_json> categories();
    static std::vector<nlohmann::ordered_json> brands();
    static std::vector<nlohmann::ordered_json> taxes();
    static std::vector<nlohmann::ordered_json> customers();
    static std::vector<nlohmann::ordered_json> customerGroups();
    static std::vector<nlohmann::ordered_json> paymentAccounts();
    static std::vector<nlohmann::ordered_json> expenseCategories();

    // Product `index` (0 based) of a catalogue: its product row and its variation rows (one for
    // a single product, three sizes for every tenth one). Ids, barcodes and names follow from
    // the index alone, so a catalogue of any size is made one product at a time.
    struct CatalogueEntry {
        nlohmann::ordered_json product;
        std::vector<nlohmann::ordered_json> variations;
    };
    static CatalogueEntry catalogueEntry(int index);

    // The opening stock of a sample variation at each branch, in ten-thousandths; nothing for an
    // id that is no variation of the sample catalogue of that many products.
    static std::optional<std::int64_t> openingStock(std::int64_t variationId, std::int64_t productCount);

    // Every variation id of the sample catalogue of that many products is below this one.
    static std::int64_t variationIdLimit(std::int64_t productCount);

    // The product a sample variation is of; nothing for an id that is no variation of the sample
    // catalogue of that many products.
    static std::optional<std::int64_t> productOf(std::int64_t variationId, std::int64_t productCount);

    // The unit cost of a sample variation in hundredths, as its row gives it; nothing for an id
    // that is no variation of the sample catalogue of that many products.
    static std::optional<std::int64_t> unitCost(std::int64_t variationId, std::int64_t productCount);

    // A sample variation as its rows give it, made without making them; nothing for an id that
    // is no variation of the sample catalogue of that many products. Money in hundredths, stock
    // (at each branch) in ten-thousandths.
    struct Sellable {
        std::int64_t productId = 0;
        std::string productName;
        std::string variationName; // "DUMMY" for a product of one size
        std::string sku;
        std::string subSku;
        std::string category;
        std::int64_t price = 0;
        std::int64_t priceIncTax = 0;
        std::int64_t cost = 0;
        std::int64_t openingStock = 0;
        std::int64_t alertQuantity = 0;
    };
    static std::optional<Sellable> sellable(std::int64_t variationId, std::int64_t productCount);

    // The EAN-13 barcode (with its check digit) of a variation id.
    static std::string barcode(std::int64_t variationId);

    // A currency a business can sign up with: the business details' "currency" object and how
    // many decimals its money has. Nothing for a code the sign-up does not offer, unless
    // `signUp` is false: the sample business may also be made in a currency of no decimals.
    struct Currency {
        nlohmann::ordered_json object;
        int precision = 2;
    };
    static std::optional<Currency> currency(const std::string &code, bool signUp = true);

    // What a new owner gave when signing up (texts trimmed; the user name is the e-mail when
    // none was given).
    struct SignUp {
        std::string businessName;
        std::string ownerName;
        std::string email;
        std::string username;
        std::string mobile;
        std::string country;
        std::string timeZone;
        std::string language;
        Currency currency;
    };
    // The products a signed-up business starts with: the first ones of the sample catalogue.
    static constexpr int starterProductCount = 12;
    // Everything a signed-up business starts with, each row naming `businessId`: its details,
    // the owner (user id `ownerUserId`), one branch with the till-roll layout and the invoice
    // scheme, the units, categories, brands and taxes, the walk-in customer, the payment
    // accounts, the expense categories and a small catalogue stocked at that branch.
    struct Starter {
        nlohmann::ordered_json details;
        std::vector<nlohmann::ordered_json> users;
        std::vector<nlohmann::ordered_json> locations;
        std::vector<nlohmann::ordered_json> units;
        std::vector<nlohmann::ordered_json> categories;
        std::vector<nlohmann::ordered_json> brands;
        std::vector<nlohmann::ordered_json> taxes;
        std::vector<nlohmann::ordered_json> customers;
        std::vector<nlohmann::ordered_json> paymentAccounts;
        std::vector<nlohmann::ordered_json> expenseCategories;
        std::vector<CatalogueEntry> catalogue;
    };
    static Starter starter(std::int64_t businessId, const SignUp &signUp);
};

} // namespace quillomar::backend
