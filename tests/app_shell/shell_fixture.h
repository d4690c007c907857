/*
 * Gives tests of the application shell a clean process-wide state and a way to read the debug log.
 * ShellTest empties the service registry, pins the platform locale and installs an in-memory
 * preference store before each test, then clears them and puts the error hooks back afterwards. A
 * derived fixture with its own TearDown releases its objects first and then calls
 * ShellTest::TearDown. LogCapture stands apart and records for as long as the object lives.
 */
#pragma once

#include "application.h"
#include "localization/localization_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "runtime/service_registry.h"
#include "runtime/uncaught_error.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include <memory>

namespace quillomar::test {

// Collects what the application writes to the debug log while it is alive.
class LogCapture {
public:
    LogCapture()
    {
        // Set before the handler goes in, so the first message already finds its capture. There is
        // one pointer for the process, so two captures must not be alive together.
        self() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        self() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    static LogCapture *&self()
    {
        static LogCapture *current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // A message is kept here and not passed on to the earlier handler.
        if (LogCapture *capture = self()) {
            QMutexLocker lock(&capture->mutex_);
            capture->lines_.append(message);
        }
    }

    mutable QMutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// Leaves the process-wide state as it found it: registry, preference store, interface locale,
// error hooks.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServiceRegistry::instance().reset();
        LocalizationService::resetForTesting();
        LocalizationService::setPlatformLocalesForTesting(QStringList{QStringLiteral("en-US")});
        store_ = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(store_);
        savedFrameworkHook_ = Application::current()->frameworkErrorHook();
        // Setting a hook returns the one before it, so the current hook is read by swapping in an
        // empty one and is put back at once.
        savedEngineHook_ = setUncaughtErrorHook({});
        setUncaughtErrorHook(savedEngineHook_);
    }

    void TearDown() override
    {
        drainEvents();
        ServiceRegistry::instance().reset();
        Application::current()->setFrameworkErrorHook(savedFrameworkHook_);
        setUncaughtErrorHook(savedEngineHook_);
        // Back to English and left to right for every window still open, then nothing registered.
        LocalizationService::resetForTesting();
        LocalizationService::switchInterfaceLocale(AppLocale(QStringLiteral("en"), QStringLiteral("US")));
        drainEvents();
        ServiceRegistry::instance().reset();
        LocaleFormat::resetForTesting();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    std::shared_ptr<InMemoryKeyValueStore> store_;
    FrameworkErrorHook savedFrameworkHook_;
    UncaughtErrorHook savedEngineHook_;
};

} // namespace quillomar::test
