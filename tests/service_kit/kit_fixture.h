/*
 * Points the kit's settings at a listening test back-end before the test body runs, and captures
 * Qt log text on request. No database is open until a test calls openAppDatabase(); box() then
 * reads from that one, and TearDown() closes it while the temporary folder still exists.
 * DebugLines replaces the process-wide message handler for its own lifetime and shares its state
 * with that handler through static accessors.
 */
#pragma once

// A started-afresh service kit over a private box database and the test back-end, with the
// interface in English on an English device.

#include "support/test_backend.h"
#include "kit/core/vantorelle_core.h"
#include "kit/core/vantorelle_settings.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "support/async.h"
#include "widgets/widget_test_support.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillomar::kit_test {

// Collects the debug lines written while it lives.
class DebugLines {
public:
    DebugLines()
    {
        current() = this;
        // A message handler is a plain function pointer, so the lambda can capture nothing and
        // finds its object through current().
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (DebugLines *lines = current())
                lines->lines_.append(text);
            // Debug text stops here; the other kinds are recorded and also passed on to the
            // handler that was installed before.
            if (type != QtDebugMsg && lines_previous())
                lines_previous()(type, context, text);
        });
        lines_previous() = previous_;
    }
    ~DebugLines()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    const QStringList &lines() const { return lines_; }
    bool contains(const QString &text) const { return lines_.contains(text); }

private:
    static DebugLines *&current()
    {
        static DebugLines *lines = nullptr;
        return lines;
    }
    static QtMessageHandler &lines_previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

class KitTest : public test::WidgetTest {
protected:
    static inline const QString kKey =
        QStringLiteral("vk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab");

    void SetUp() override
    {
        test::WidgetTest::SetUp();
        LocalizationService::setPlatformLocalesForTesting(QStringList{QStringLiteral("en-US")});
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(backend.listen());
        backend.setFallback(test::ScriptedReply::json({{"ok", true}}));
        // origin() is read once, here, so the back-end has to be listening already.
        ServiceRegistry::instance().putPermanent(
            std::make_shared<VantorelleSettings>(VantorelleSettings{kKey, backend.origin()}));
    }

    void TearDown() override
    {
        test::WidgetTest::TearDown();
        // Tests that never opened the database skip the close.
        if (PosBoxManager::isInitialized())
            PosBoxManager::closeDatabase();
    }

    // The application's own box database, as it opens it at start.
    void openAppDatabase() { PosBoxManager::openDatabase(dir.filePath(QStringLiteral("db")), BoxTable{}); }
    Box &box(const QString &name) { return PosBoxManager::database().openUntypedBox(name); }

    QTemporaryDir dir;
    test::TestBackend backend;
};

} // namespace quillomar::kit_test
