/*
 * Holds the one language state that static look-ups share through the ServiceRegistry, and swaps
 * Qt's translator when the language changes. Reading with registered() tolerates a missing state,
 * required() does not, and ensureRegistered() keeps one already built, so it can be called
 * repeatedly. The catalog is created only when first asked for.
 */
#include "localization/localization_state.h"

#include "runtime/service_registry.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quillomar {

LocalizationState::LocalizationState() = default;

LocalizationState::~LocalizationState()
{
    if (qtTranslator_ && QCoreApplication::instance())
        QCoreApplication::removeTranslator(qtTranslator_.get());
}

LocalizationState *LocalizationState::registered()
{
    return ServiceRegistry::instance().existing<LocalizationState>();
}

LocalizationState &LocalizationState::required()
{
    return *ServiceRegistry::instance().find<LocalizationState>();
}

std::shared_ptr<LocalizationState> LocalizationState::ensureRegistered()
{
    if (ServiceRegistry::instance().isBuilt<LocalizationState>())
        return ServiceRegistry::instance().find<LocalizationState>();
    return registerFresh();
}

std::shared_ptr<LocalizationState> LocalizationState::registerFresh()
{
    return ServiceRegistry::instance().putPermanent(std::make_shared<LocalizationState>());
}

std::shared_ptr<const TranslationCatalog> LocalizationState::catalog()
{
    if (!catalog_)
        catalog_ = TranslationCatalog::fromDirectory(QStringLiteral(":/translations"));
    return catalog_;
}

void LocalizationState::installCatalog(std::shared_ptr<const TranslationCatalog> catalog)
{
    catalog_ = std::move(catalog);
}

void LocalizationState::installQtTranslations(const AppLocale &locale)
{
    // The old translator goes before anything else is decided: a switch from Arabic to English
    // returns below, and Arabic dialog buttons would otherwise stay.
    if (qtTranslator_) {
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    if (!QCoreApplication::instance() || locale.languageCode() == QStringLiteral("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale.toQLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Qt does not own an installed translator, so the member keeps it alive; after a failed
        // load Qt's texts stay in English.
        qtTranslator_ = std::move(translator);
        QCoreApplication::installTranslator(qtTranslator_.get());
    }
}

} // namespace quillomar
