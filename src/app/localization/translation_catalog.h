#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace quillomar {

// A language's translation table: translation key to text.
using TranslationTable = QHash<QString, QString>;

// The translation tables of the languages, each registered under its language's registry key
// (language and country joined by "_", such as en_US or ar_EG). The compiled-in tables are
// resources/translations/<registry key>.json, one JSON object of key to text per language; a
// language that is not translated yet simply has no table and the look-up falls back to
// English. Tables are read on first use and then kept.
class TranslationCatalog {
public:
    // The marker that stands for the support e-mail address in the tables; filled in with the
    // build's address when a table is read, so no address is written into a table.
    static constexpr const char16_t *kSupportEmailMarker = u"@support_email";

    // Tables given directly (tests, tools); the texts are taken as they are.
    explicit TranslationCatalog(std::map<QString, TranslationTable> tables);
    // Tables read from <directory>/<registry key>.json when first asked for.
    static std::shared_ptr<TranslationCatalog> fromDirectory(const QString &directory,
                                                            const QString &supportEmail = buildSupportEmail());

    // The table registered under the key, or null when there is none.
    const TranslationTable *table(const QString &registryKey) const;
    const TranslationTable &tableOrEmpty(const QString &registryKey) const;

    // Reads one table: a JSON object whose values are texts. The support e-mail marker is
    // replaced by the address; entries that are not texts, and empty texts, are left out.
    // Nothing (with the reason in *error) when the bytes are not a JSON object.
    static std::optional<TranslationTable> parseTable(const QByteArray &json, const QString &supportEmail,
                                                      QString *error = nullptr);

    // The support e-mail address: the build's, unless the run names another.
    static QString buildSupportEmail();

    // The catalog the application reads, kept by the registered LocalizationState: the
    // compiled-in tables unless another was installed (without a state, the compiled-in
    // tables, read afresh).
    static std::shared_ptr<const TranslationCatalog> shared();
    // Replaces the registered state's catalog (tests use small fixture tables); null restores
    // the compiled-in tables.
    static void install(std::shared_ptr<const TranslationCatalog> catalog);

private:
    TranslationCatalog() = default;

    QString directory_;
    QString supportEmail_;
    // Tables read so far; an absent or unreadable file is remembered as nothing.
    mutable std::map<QString, std::optional<TranslationTable>> tables_;
};

} // namespace quillomar
