/*
 * Loads translation tables from JSON files on demand and serves them by registry key. A look-up
 * goes through table(), which has parseTable() filter the file's entries and stores the outcome,
 * found or not. shared() leads callers to the registered state's catalog. Look-ups write to the
 * cache without a lock, so one catalog must not be used from several threads at once.
 */
#include "localization/translation_catalog.h"

#include "localization/localization_state.h"
#include "utils/service_addresses.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtDebug>

namespace quillomar {

TranslationCatalog::TranslationCatalog(std::map<QString, TranslationTable> tables)
{
    for (auto &[key, table] : tables)
        tables_.emplace(key, std::move(table));
}

std::shared_ptr<TranslationCatalog> TranslationCatalog::fromDirectory(const QString &directory,
                                                                     const QString &supportEmail)
{
    std::shared_ptr<TranslationCatalog> catalog(new TranslationCatalog());
    catalog->directory_ = directory;
    catalog->supportEmail_ = supportEmail;
    return catalog;
}

const TranslationTable *TranslationCatalog::table(const QString &registryKey) const
{
    auto it = tables_.find(registryKey);
    if (it == tables_.end()) {
        std::optional<TranslationTable> loaded;
        // A catalog built from given tables has no directory, so an unknown key is answered
        // without touching the disk.
        if (!directory_.isEmpty()) {
            QFile file(directory_ + u'/' + registryKey + QStringLiteral(".json"));
            if (file.open(QIODevice::ReadOnly)) {
                QString error;
                loaded = parseTable(file.readAll(), supportEmail_, &error);
                if (!loaded)
                    qWarning().noquote() << "translation table" << file.fileName() << "unreadable:" << error;
            }
        }
        // A failure is stored too, so a broken file is read and warned about once per catalog.
        // Entries of a std::map do not move, so pointers handed out earlier stay valid while the
        // catalog lives.
        it = tables_.emplace(registryKey, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

const TranslationTable &TranslationCatalog::tableOrEmpty(const QString &registryKey) const
{
    static const TranslationTable empty;
    const TranslationTable *found = table(registryKey);
    return found ? *found : empty;
}

std::optional<TranslationTable> TranslationCatalog::parseTable(const QByteArray &json, const QString &supportEmail,
                                                               QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON such as [] parses without an error, so the object check needs a reason text of
    // its own.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QString marker = QString::fromUtf16(kSupportEmailMarker);
    TranslationTable table;
    table.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            continue;
        QString text = it.value().toString();
        // Leaving the entry out makes the key count as missing, so a look-up can fall back instead
        // of showing a blank.
        if (text.isEmpty())
            continue;
        if (text.contains(marker))
            text.replace(marker, supportEmail);
        table.insert(it.key(), text);
    }
    return table;
}

QString TranslationCatalog::buildSupportEmail()
{
    return supportEmail();
}

std::shared_ptr<const TranslationCatalog> TranslationCatalog::shared()
{
    if (LocalizationState *state = LocalizationState::registered())
        return state->catalog();
    // Only the caller keeps this catalog: without a state, each call starts again with an empty
    // cache.
    return fromDirectory(QStringLiteral(":/translations"));
}

void TranslationCatalog::install(std::shared_ptr<const TranslationCatalog> catalog)
{
    LocalizationState::required().installCatalog(std::move(catalog));
}

} // namespace quillomar
