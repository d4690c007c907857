/*
 * Chooses the interface language, saves it, and carries it to text look-ups, date and number
 * formats, Qt's own texts and the open screens. At start, setUp registers the state, restores the
 * saved or device language and switches the interface to it. A later change goes through
 * changeLocale, which adjusts formats at once, waits for the preference to be written, and only
 * then calls the interface switch. The interface locale is kept in the shared LocalizationState
 * and not in the service, so the free translate functions work without a service object.
 */
#include "localization/localization_service.h"

#include "localization/localization_state.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "runtime/service_registry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace quillomar {

namespace {

// The translation chain, shared by the service and the short forms.
QString lookUp(const QString &key)
{
    LocalizationState *state = LocalizationState::registered();
    // Before an interface locale is set, the key itself is the text.
    if (!state || !state->interfaceLocale)
        return key;
    const std::optional<AppLocale> &locale = state->interfaceLocale;
    const auto catalog = state->catalog();
    const auto &languages = AppLanguage::all();
    const auto isRegistered = [&](const QString &registryKey) {
        return std::any_of(languages.begin(), languages.end(),
                           [&](const AppLanguage &l) { return l.registryKey() == registryKey; });
    };
    // Nothing is returned only when the table or the key is missing. A translation that is present
    // but empty counts as found and ends the search.
    const auto textIn = [&](const QString &registryKey) -> std::optional<QString> {
        if (const TranslationTable *table = catalog->table(registryKey)) {
            if (auto it = table->constFind(key); it != table->constEnd())
                return *it;
        }
        return std::nullopt;
    };

    // First step: the locale's own table, such as "pt_BR", provided a listed language has that
    // key.
    const QString exactKey = locale->languageCode() + u'_' + locale->countryCode();
    if (isRegistered(exactKey)) {
        if (auto text = textIn(exactKey))
            return *text;
    }
    const QString language = locale->languageCode().section(u'_', 0, 0);
    // Second step: the tables of the same language, in the order of the language list. A key
    // missing from "zh_TW" is therefore sought in "zh_CN" before English.
    for (const AppLanguage &entry : languages) {
        if (entry.registryKey().section(u'_', 0, 0) != language)
            continue;
        if (auto text = textIn(entry.registryKey()))
            return *text;
    }
    // Last step: English, and after that the key, so a missing text shows up as its key.
    if (auto text = textIn(QStringLiteral("en_US")))
        return *text;
    return key;
}

} // namespace

// In a right-to-left text, a value such as an invoice number ("3C59-1") or an amount is laid
// out by the bidirectional algorithm together with the words around it and comes out
// scrambled ("1-3C59"). Each value is set apart in an isolate that takes the direction of its
// own first strong letter; the isolate marks are invisible.
TranslationParams isolatedForInterface(const TranslationParams &params)
{
    LocalizationState *state = LocalizationState::registered();
    if (!state || !state->interfaceLocale
        || LocalizationService::directionFor(*state->interfaceLocale) != Qt::RightToLeft)
        return params;
    TranslationParams isolated = params;
    // Only the values are wrapped, because fillPlaceholders still has to match the names. Empty
    // values get no marks. U+2068 opens the isolate and U+2069 closes it.
    for (auto &param : isolated)
        if (!param.second.isEmpty())
            param.second = QChar(0x2068) + param.second + QChar(0x2069);
    return isolated;
}

QString fillPlaceholders(const QString &text, const TranslationParams &params)
{
    // Without parameters or without an "@" there is nothing to fill, and the text is returned as
    // it is.
    if (params.empty() || !text.contains(u'@'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    // Goes through the text once from left to right. A filled-in value is not searched again, so
    // an "@" inside it stays as written.
    while (i < text.size()) {
        const qsizetype at = text.indexOf(u'@', i);
        if (at < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, at - i);
        const QStringView rest = QStringView(text).mid(at + 1);
        const std::pair<QString, QString> *best = nullptr;
        // The longest matching name wins: with "name" and "nameCount" given, "@nameCount" takes
        // the second. Of two equal names the first is kept. No word end is required, so "@names"
        // with only "name" given becomes its value followed by "s".
        for (const auto &param : params) {
            if (!param.first.isEmpty() && rest.startsWith(param.first)
                && (!best || param.first.size() > best->first.size()))
                best = &param;
        }
        if (best) {
            out += best->second;
            i = at + 1 + best->first.size();
        } else {
            // An "@" that starts no known name is copied, and the search goes on right behind it,
            // so an e-mail sign in a text survives.
            out += u'@';
            i = at + 1;
        }
    }
    return out;
}

LocalizationService::LocalizationService(InterfaceLocaleSwitch updateInterfaceLocale, UsageEventRecorder recordUsage)
    : updateInterfaceLocale_(std::move(updateInterfaceLocale))
    , recordUsage_(std::move(recordUsage))
{
}

AppLocale LocalizationService::restoreLocale()
{
    // Stays null when the store is not open; neither look-up below then finds a language, and the
    // device's languages decide.
    QString stored;
    if (CacheStorageManager::isInitialized())
        stored = CacheStorageManager::cacheStorage().readString(PreferenceKeys::appLocale);
    else
        qWarning() << "localization: the preference store is not open; the saved language is not read";

    const std::optional<AppLocale> parsed = AppLocale::parse(stored);
    // An exact saved code is tried first, then the parsed text. An older "iw" is no code in the
    // list, but parses to "he" and so finds Hebrew.
    const AppLanguage *entry = languageForCode(stored);
    if (!entry && parsed)
        entry = languageForLocale(*parsed);
    currentLocale_ = entry ? entry->locale : deviceDefaultLocale();
    // Sets the date and number formats only. The interface locale is left to the caller, as setUp
    // does with switchInterfaceLocale.
    applyIntlLocale(currentLocale_);
    return currentLocale_;
}

QCoro::Task<> LocalizationService::changeLanguage(const AppLanguage &language)
{
    // The locale is passed by value, so the coroutine owns its copy and does not depend on the
    // caller's object while it is suspended.
    return changeLocale(language.locale);
}

QCoro::Task<> LocalizationService::changeLocale(AppLocale locale)
{
    // An unsupported locale ends up as English here. The reference points into the permanent
    // language list, so it can still be used after the wait below.
    const AppLanguage &language = languageOf(locale);
    // Must be worked out before currentLocale_ is overwritten, or a change would never be seen.
    const bool differs = language.locale != currentLocale_;
    currentLocale_ = language.locale;
    applyIntlLocale(currentLocale_);

    // The service may be destroyed while the write is pending. The guarded pointer turns null
    // then, and the coroutine ends without touching its members.
    QPointer<LocalizationService> self(this);
    co_await saveLocale(currentLocale_);
    if (!self)
        co_return;

    // The event is recorded only for a real change, whereas the interface switch below also runs
    // when the same language is chosen again.
    if (differs && recordUsage_)
        recordUsage_(QStringLiteral("language_changed"), QVariantMap{{QStringLiteral("language"), language.code}});
    if (updateInterfaceLocale_)
        updateInterfaceLocale_(currentLocale_);
}

QCoro::Task<> LocalizationService::saveLocale(const AppLocale &locale)
{
    // Saves the list's code, not the locale text, so restoreLocale finds it at the first attempt:
    // a "pt_PT" locale is saved as "pt". The reference is read before the first suspension and not
    // needed afterwards.
    const QString code = languageOf(locale).code;
    co_await CacheStorageManager::cacheStorage().write(PreferenceKeys::appLocale, code.toStdString());
}

std::map<QString, TranslationTable> LocalizationService::keys() const
{
    std::map<QString, TranslationTable> registry;
    const auto catalog = TranslationCatalog::shared();
    for (const AppLanguage &language : AppLanguage::all()) {
        // Languages without a table are left out of the result; the others are copied into it.
        if (const TranslationTable *table = catalog->table(language.registryKey()))
            registry.emplace(language.registryKey(), *table);
    }
    return registry;
}

QString LocalizationService::translate(const QString &key) const
{
    // Follows the interface locale, not currentLocale_. While changeLocale waits for its write,
    // texts still come in the previous language.
    return lookUp(key);
}

QString LocalizationService::translateParams(const QString &key, const TranslationParams &params) const
{
    // Values are isolated before they are filled in, as their bounds can no longer be told once
    // they are part of the text.
    return fillPlaceholders(lookUp(key), isolatedForInterface(params));
}

const std::vector<AppLocale> &LocalizationService::supportedLocales()
{
    static const std::vector<AppLocale> locales = [] {
        std::vector<AppLocale> out;
        for (const AppLanguage &language : AppLanguage::all())
            out.push_back(language.locale);
        return out;
    }();
    return locales;
}

// Gives a language in every case: no locale or an unsupported one yields the first entry, English.
const AppLanguage &LocalizationService::languageOf(const std::optional<AppLocale> &locale)
{
    const auto &languages = AppLanguage::all();
    if (!locale)
        return languages.front();
    const AppLanguage *found = languageForLocale(*locale);
    return found ? *found : languages.front();
}

const AppLanguage *LocalizationService::languageForLocale(const AppLocale &locale)
{
    const QString &language = locale.languageCode();
    // Chinese has two entries with the same language code, so script or region must choose:
    // "zh_HK" leads to "zh_TW", a bare "zh" to "zh_CN".
    if (language == QStringLiteral("zh"))
        return languageForCode(locale.isTraditionalChinese() ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN"));
    // The country plays no part for the other languages: "pt_PT" finds the Portuguese entry, whose
    // locale is "pt_BR". An unknown language gives a null pointer.
    for (const AppLanguage &entry : AppLanguage::all()) {
        if (entry.locale.languageCode() == language)
            return &entry;
    }
    return nullptr;
}

const AppLanguage *LocalizationService::languageForCode(const QString &code)
{
    if (code.isNull())
        return nullptr;
    for (const AppLanguage &entry : AppLanguage::all()) {
        // Exact and case-sensitive, so "PT" is not found here; restoreLocale reaches it through
        // the parsed locale.
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

QString LocalizationService::intlLocaleFor(const std::optional<AppLocale> &locale)
{
    const AppLocale &chosen = languageOf(locale).locale;
    // Only Chinese keeps its region in the formatting tag, giving "zh-TW" or "zh-CN". Brazilian
    // Portuguese is just "pt".
    if (chosen.languageCode() == QStringLiteral("zh"))
        return chosen.languageCode() + u'-' + chosen.countryCode();
    return chosen.languageCode();
}

void LocalizationService::applyIntlLocale(const AppLocale &locale)
{
    useLatinDigits();
    LocaleFormat::setDefaultLocale(intlLocaleFor(locale));
}

void LocalizationService::useLatinDigits()
{
    LocalizationState &state = LocalizationState::required();
    // The flag lives in the state, so the work is done once per state and again after a fresh one
    // is registered.
    if (state.latinDigitsApplied)
        return;
    state.latinDigitsApplied = true;

    QStringList names;
    const auto add = [&](const QString &name) {
        if (!names.contains(name))
            names.append(name);
    };
    // Both forms are listed, such as "ar" and "ar_EG", because hasReplacedSymbols and the symbol
    // tables go by exact name first. The check in add keeps "zh" from being listed twice.
    for (const AppLanguage &language : AppLanguage::all()) {
        add(language.locale.languageCode());
        add(language.locale.languageCode() + u'_' + language.locale.countryCode());
    }
    // The language list only has "he", and LocaleFormat does not resolve aliases, so the old code
    // needs an entry of its own.
    add(QStringLiteral("iw"));

    for (const QString &name : names) {
        // Stands before the data check, so dates are marked even for names Qt has no data for.
        LocaleFormat::setDateNativeDigits(name, false);
        if (!LocaleFormat::hasLocaleData(name))
            continue;
        // An earlier replacement is taken as the starting point, so its other symbols are not lost
        // to Qt's.
        const NumberSymbols symbols = LocaleFormat::hasReplacedSymbols(name) ? LocaleFormat::numberSymbols(name)
                                                                            : LocaleFormat::qtNumberSymbols(name);
        // Tables that already use "0" stay untouched; German therefore keeps "," as its decimal
        // separator.
        if (symbols.zeroDigit != QStringLiteral("0"))
            LocaleFormat::replaceNumberSymbols(latin(symbols));
    }
}

bool LocalizationService::latinDigitsApplied()
{
    const LocalizationState *state = LocalizationState::registered();
    return state && state->latinDigitsApplied;
}

NumberSymbols LocalizationService::latin(const NumberSymbols &symbols)
{
    // Replaces the Arabic decimal, group and percent signs with ".", "," and "%". Other separators
    // pass through unchanged, as do the plus, minus and exponent symbols, which are simply copied.
    const auto westernise = [](QString text) {
        text.replace(QChar(0x066B), u'.');
        text.replace(QChar(0x066C), u',');
        text.replace(QChar(0x066A), u'%');
        return text;
    };
    NumberSymbols out = symbols;
    out.zeroDigit = QStringLiteral("0");
    out.infinity = QStringLiteral("∞");
    out.decimalSeparator = westernise(symbols.decimalSeparator);
    out.groupSeparator = westernise(symbols.groupSeparator);
    out.percentSign = westernise(symbols.percentSign);
    return out;
}

AppLocale LocalizationService::deviceDefaultLocale()
{
    // The first device language that the list supports wins, and its listed locale is returned:
    // for "ca-ES" followed by "fr-CA" the result is "fr_FR".
    for (const AppLocale &device : platformLocales()) {
        if (const AppLanguage *language = languageForLocale(device))
            return language->locale;
    }
    return AppLocale(QStringLiteral("en"), QStringLiteral("US"));
}

QList<AppLocale> LocalizationService::platformLocales()
{
    const LocalizationState *state = LocalizationState::registered();
    // An override counts even when it is an empty list; deviceDefaultLocale then ends at "en_US".
    const QStringList names = state && state->platformLocalesOverride ? *state->platformLocalesOverride
                                                                      : QLocale::system().uiLanguages();
    QList<AppLocale> locales;
    for (const QString &name : names) {
        // Blank names are dropped, and the order of preference is kept.
        if (auto locale = AppLocale::parse(name))
            locales.append(*locale);
    }
    return locales;
}

std::optional<AppLocale> LocalizationService::interfaceLocale()
{
    const LocalizationState *state = LocalizationState::registered();
    return state ? state->interfaceLocale : std::nullopt;
}

void LocalizationService::setInterfaceLookupLocale(const std::optional<AppLocale> &locale)
{
    // Changes only where texts are looked up. Qt's translations, the layout direction and the open
    // screens stay as they are, unlike with switchInterfaceLocale.
    LocalizationState::required().interfaceLocale = locale;
}

void LocalizationService::switchInterfaceLocale(const AppLocale &locale)
{
    LocalizationState &state = LocalizationState::required();
    // The look-up locale, Qt's translations and the direction are set before the event goes out,
    // because screens re-read their texts while handling it.
    state.interfaceLocale = locale;
    state.installQtTranslations(locale);
    // The direction belongs to a GUI application; with a plain core application, or none, this
    // step is skipped.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(directionFor(locale));
    if (QCoreApplication *application = QCoreApplication::instance()) {
        // The application hands the event to every top-level window, and each window to all
        // of its children, so every open screen re-reads its texts.
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(application, &languageChange);
    }
    // Comes last: sendEvent returns only after the event is handled, so observers are told once
    // the switch is complete.
    state.interfaceChanges.set(locale, true);
}

Observable<AppLocale> &LocalizationService::interfaceChanges()
{
    return LocalizationState::required().interfaceChanges;
}

Qt::LayoutDirection LocalizationService::directionFor(const AppLocale &locale)
{
    // Only the language code decides. "iw" needs no entry, since AppLocale has already turned it
    // into "he".
    static const QStringList rightToLeft{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"),
                                         QStringLiteral("ps"), QStringLiteral("ur")};
    return rightToLeft.contains(locale.languageCode()) ? Qt::RightToLeft : Qt::LeftToRight;
}

std::shared_ptr<LocalizationService> LocalizationService::setUp(UsageEventRecorder recordUsage)
{
    // The state must exist first, because restoreLocale sets the formats through
    // LocalizationState::required().
    LocalizationState::ensureRegistered();
    auto service = std::make_shared<LocalizationService>(&LocalizationService::switchInterfaceLocale,
                                                         std::move(recordUsage));
    service->restoreLocale();
    // Registered before the switch below, so code that handles the language change can already
    // find this service.
    ServiceRegistry::instance().putPermanent(service);
    // What the root view does when it is first built: the interface starts in the service's
    // locale, so the very first frame has the saved language and direction.
    switchInterfaceLocale(service->currentLocale());
    return service;
}

std::shared_ptr<LocalizationService> LocalizationService::registeredOrFresh()
{
    if (auto service = ServiceRegistry::instance().tryFind<LocalizationService>())
        return service;
    // The new service is not put into the registry, so a further call makes another one, and no
    // saved locale is restored for it here.
    return std::make_shared<LocalizationService>();
}

void LocalizationService::setPlatformLocalesForTesting(std::optional<QStringList> bcp47Names)
{
    // Passing nothing removes the override and brings back the system's languages.
    LocalizationState::required().platformLocalesOverride = std::move(bcp47Names);
}

void LocalizationService::resetForTesting()
{
    // The old state, if any, takes Qt's translations with it.
    LocalizationState::registerFresh();
    // Clears the new state's format part and, what a fresh state alone would not do, sets Qt's
    // default locale back to the system's.
    LocaleFormat::resetForTesting();
}

QString translate(const QString &key)
{
    // Uses the same chain as the service's method, so both give the same text for a key.
    return lookUp(key);
}

QString translateParams(const QString &key, const TranslationParams &params)
{
    return fillPlaceholders(lookUp(key), isolatedForInterface(params));
}

} // namespace quillomar
