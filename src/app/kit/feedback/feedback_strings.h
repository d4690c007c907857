#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace quillomar {

// The texts of the kit's feedback page, one per key of the kit's text table.
struct FeedbackStrings {
    QString pageTitle;
    QString feedbackInputLabel;
    QString feedbackInputHint;
    QString feedbackInputValidationError;
    QString submitButtonLabel;
    QString sentSuccessfully;
    QString sendError;
    QString nameLabel = QStringLiteral("Name (Optional)");
    QString nameHint = QStringLiteral("Enter your name");
    QString emailLabel = QStringLiteral("Email (Optional)");
    QString emailHint = QStringLiteral("Enter your email");
    QString attachmentLabel = QStringLiteral("Attach an image (Optional)");
    QString attachFileLabel = QStringLiteral("Attach Image");
    QString removeAttachment = QStringLiteral("Remove Attachment");
    QString emailValidationError = QStringLiteral("Please enter a valid email.");

    // The texts of a text map: the seven required keys must be present (a
    // VantorelleStateError names the missing one); an optional key that is absent keeps its
    // English default.
    static FeedbackStrings fromMap(const std::map<QString, QString> &texts);
    // The texts in the kit's language for the interface (vantorelle::LocalizationService).
    // (The design calls this "auto", a word C++ keeps for itself.)
    static FeedbackStrings automatic();

    bool operator==(const FeedbackStrings &) const = default;
};

namespace vantorelle {

// The kit's own table of page texts: 31 languages, each with all fifteen keys.
class Translations {
public:
    // The language codes in table order: en, ar, es, fr, de, zh, ja, ko, pt, ru, it, nl, tr, pl,
    // sv, da, no, fi, el, cs, hu, ro, uk, th, vi, id, he, hi, bn, ms, ur.
    static const std::vector<QString> &languages();
    // The fifteen keys in field order.
    static const std::vector<QString> &keys();
    static std::optional<std::map<QString, QString>> getTranslation(const QString &code);
    static bool isLanguageSupported(const QString &code);
};

// The kit's choice of language for its pages (apart from the application's own translation
// service): the interface language when the kit's table holds it, else the device's, else
// English.
class LocalizationService {
public:
    static QString detectLanguage();
    // The chosen language's texts (English when the table lacks it).
    static std::map<QString, QString> getTranslations();
};

} // namespace vantorelle

} // namespace quillomar
