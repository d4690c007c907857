// quillomar-receipt --sale sale.json [--paper auto|58|80|a4] [--lang en|ar] --out receipt.pdf
//
// The sale file holds a back-end sale row (with "sell_lines" and "payment_lines"), or an object
// with that row under "sale" and, optionally, "business_name", "cashier", "location" (a
// back-end location object, its "invoice_layout" included), "variations" (objects with
// "variation_id", "product_name", "sub_sku", "sku") and "contacts" (back-end contacts).
// "return": true maps the row as a return instead (the return's own upload map).
#include "features/business_locations/data/model/business_location.h"
#include "features/customer/data/model/customer_model.h"
#include "features/sell/data/model/sells_request.h"
#include "features/sell_return/data/model/sell_return_request.h"
#include "features/variations/data/variation_model.h"
#include "localization/app_locale.h"
#include "localization/localization_service.h"
#include "localization/localization_state.h"
#include "packages/printing/data/mappers/receipt_mapper.h"
#include "packages/printing/printing_pages/receipt_page.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>

using namespace quillomar;

namespace {

// Reads one member of a JSON object as text. A missing key and a JSON null both give a null
// QString, so callers need no check of their own. A string comes back as its plain content and any
// other value as its JSON text: 42 gives "42", true gives "true".
QString textOf(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    // The end check must come first, since the iterator may not be read when the key is absent.
    if (it == object.end() || it->is_null())
        return {};
    // dump() on a string would keep the quotes and escapes, so strings are taken out with get
    // instead.
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Prints the message to stderr and hands back exit code 1, so that main can end with "return
// fail(...)" at any step.
int fail(const QString &message)
{
    std::fprintf(stderr, "quillomar-receipt: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QGuiApplication is constructed, because the constructor loads the platform
    // plugin. The offscreen plugin lets the tool run on a machine without a display; a platform
    // the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a receipt PDF from a sale's JSON."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("sale"), QStringLiteral("The sale's JSON file."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("paper"), QStringLiteral("auto, 58, 80 or a4 (default auto)."),
                      QStringLiteral("paper"), QStringLiteral("auto")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("en or ar (default en)."), QStringLiteral("code"),
                      QStringLiteral("en")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("The PDF file to write."), QStringLiteral("file")});
    // On --help or an unknown option process() ends the program itself, so the code below sees
    // parsed, known options.
    parser.process(app);
    if (!parser.isSet(QStringLiteral("sale")) || !parser.isSet(QStringLiteral("out")))
        return fail(QStringLiteral("--sale and --out are required"));
    const QString paperText = parser.value(QStringLiteral("paper"));
    const ReceiptPaper paper = ReceiptPaperFormat::fromStorage(nlohmann::json(paperText.toStdString()));
    // fromStorage hands back a paper rather than an error, so the paper is turned back into its
    // stored text and compared. Text that does not survive the round trip unchanged is refused
    // instead of printing on some other paper.
    if (ReceiptPaperFormat::storageValue(paper) != paperText)
        return fail(QStringLiteral("unknown paper: ") + paperText);
    const QString lang = parser.value(QStringLiteral("lang"));
    // The match is exact: "AR" or "ar-EG" is refused.
    if (lang != QStringLiteral("en") && lang != QStringLiteral("ar"))
        return fail(QStringLiteral("unknown language: ") + lang);

    // As in the application, whose interface reads right to left in Arabic.
    if (lang == QStringLiteral("ar"))
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    LocalizationState::registerFresh();
    LocalizationService::setInterfaceLookupLocale(lang == QStringLiteral("ar")
                                                      ? AppLocale(QStringLiteral("ar"), QStringLiteral("EG"))
                                                      : AppLocale(QStringLiteral("en"), QStringLiteral("US")));
    // nlohmann::json throws on malformed text, a missing key given to at(), or a value of the
    // wrong type. Those exceptions derive from std::exception, so they end in the handler below as
    // a message and exit code 1.
    try {
        QFile file(parser.value(QStringLiteral("sale")));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read ") + file.fileName());
        const nlohmann::json input = nlohmann::json::parse(file.readAll().toStdString());
        if (!input.is_object())
            return fail(QStringLiteral("the sale file must hold an object"));
        // A reference into input, not a copy, so input must outlive it. Without a "sale" key the
        // whole object is the row, and the optional keys below are then looked up in that same
        // object.
        const nlohmann::json &row = input.contains("sale") ? input.at("sale") : input;

        // Stays null when the input has no "location", and the context is then built with the null
        // pointer.
        std::shared_ptr<const BusinessLocation> location;
        if (input.contains("location"))
            location = BusinessLocation::fromJson(input.at("location"));
        const QString businessName = textOf(input, "business_name");
        // Trimming serves the emptiness test alone: a name of blanks falls back to the default,
        // while " Shop " is passed on with its blanks.
        const ReceiptContext context(businessName.trimmed().isEmpty() ? QStringLiteral("Quillomar") : businessName,
                                     location, textOf(input, "cashier"));
        ReceiptVariations variations;
        // A missing key gives an empty array, so the loop simply does not run.
        for (const auto &entry : input.value("variations", nlohmann::json::array())) {
            auto variation = std::make_shared<VariationModel>();
            // The id is taken from a JSON integer only; "12" in quotes or 12.0 leaves the field at
            // its default.
            if (entry.contains("variation_id") && entry.at("variation_id").is_number_integer())
                variation->variationId = entry.at("variation_id").get<std::int64_t>();
            // Pairs each key with the address of the field it fills. An absent key leaves the
            // field untouched, whereas a key holding null sets it to empty text through textOf.
            for (auto [key, field] : {std::pair{"product_name", &variation->productName},
                                      std::pair{"sub_sku", &variation->subSku}, std::pair{"sku", &variation->sku}})
                if (entry.contains(key))
                    *field = textOf(entry, key);
            variations.push_back(variation);
        }
        ReceiptCustomers customers;
        for (const auto &entry : input.value("contacts", nlohmann::json::array()))
            customers.push_back(CustomerModel::fromApi(entry));

        // "return" is read from the outer object, so beside a "sale" wrapper it must not be put
        // inside the row. It must be a JSON boolean: a string such as "true" throws and ends in
        // the handler.
        const ReceiptModel model = input.value("return", false)
                                       ? ReceiptMapper::fromReturn(*SellReturnRequest::fromJson(row), context,
                                                                   customers, variations)
                                       : ReceiptMapper::fromSale(*SellsRequest::fromApi(row), context, customers,
                                                                 variations);
        // The whole PDF is built in memory before the output is opened, so a sale that fails to
        // map never touches an existing file.
        const QByteArray pdf = ReceiptPageCreator::build(model, std::nullopt, paper).toPdf();
        QSaveFile out(parser.value(QStringLiteral("out")));
        // QSaveFile writes to a temporary file and puts it in place of the target in commit(). A
        // short write or a failed commit therefore leaves an earlier receipt as it was.
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
            return fail(QStringLiteral("cannot write ") + out.fileName());
    } catch (const std::exception &error) {
        return fail(QString::fromUtf8(error.what()));
    }
    return 0;
}
