#pragma once

#include "localization/localization_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "runtime/service_registry.h"

#include <QCoroTask>
#include <QGuiApplication>

#include <exception>

#include <gtest/gtest.h>

namespace quillomar::test {

// Small tables that stand in for the real ones: English complete, Arabic missing one key,
// both Chinese tables, and no table for the other languages (not translated yet).
inline std::shared_ptr<TranslationCatalog> fixtureCatalog()
{
    return std::make_shared<TranslationCatalog>(std::map<QString, TranslationTable>{
        {QStringLiteral("en_US"),
         {{"payment", "Payment"},
          {"only_in_english", "Only in English"},
          {"logout_drafts_pending",
           "You have @count saved drafts on this device. Finish or delete them before signing out."},
          {"receipt_total", "Total"},
          {"page_of", "Page @page of @total"},
          {"visa", " Visa"}}},
        {QStringLiteral("ar_EG"),
         {{"payment", QStringLiteral("الدفع")},
          {"logout_drafts_pending", QStringLiteral("لديك @count مسودات محفوظة على هذا الجهاز.")},
          {"receipt_total", QStringLiteral("الإجمالي")},
          {"page_of", QStringLiteral("صفحة @page من @total")}}},
        {QStringLiteral("zh_CN"), {{"payment", QStringLiteral("付款")}}},
        {QStringLiteral("zh_TW"), {{"payment", QStringLiteral("付款(繁)")}}},
        // Registered under a key that is not a language of the table: never consulted.
        {QStringLiteral("pt_PT"), {{"payment", "Pagamento PT"}}},
    });
}

// Runs a task to its end and rethrows what it threw. (QCoro's waitFor never returns when the
// awaited task throws, so a throwing task is wrapped first.)
struct CaughtFailure {
    std::exception_ptr error;
};

inline QCoro::Task<CaughtFailure> catchFailure(QCoro::Task<> inner)
{
    try {
        co_await std::move(inner);
    } catch (...) {
        co_return CaughtFailure{std::current_exception()};
    }
    co_return CaughtFailure{};
}

inline void runThrowingTask(QCoro::Task<> &&task)
{
    if (const CaughtFailure caught = QCoro::waitFor(catchFailure(std::move(task))); caught.error)
        std::rethrow_exception(caught.error);
}

// Every test starts from a clean state: a fresh registered localization state with the fixture
// tables, an empty in-memory preference store, no interface locale, no formatting locale,
// nothing else registered.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalizationService::resetForTesting();
        LocalizationService::setPlatformLocalesForTesting(QStringList{});
        TranslationCatalog::install(fixtureCatalog());
        store = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store);
    }

    void TearDown() override
    {
        // Takes the shared state (and Qt's translations) with everything else.
        ServiceRegistry::instance().reset();
        CacheStorageManager::setCacheStorage(nullptr);
        LocaleFormat::resetForTesting();
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    QString storedLocale() const { return store->readString(QStringLiteral("app_locale")); }

    std::shared_ptr<InMemoryKeyValueStore> store;
};

} // namespace quillomar::test
