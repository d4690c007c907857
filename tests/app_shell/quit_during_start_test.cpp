// The program itself over a device that signed in before (a stored session and a catalogue of a
// few thousand products saved as the start-up download saves them), quit at each step of its
// start: it ends with its own exit code and without a fault wherever the start stood.
#include "support/test_backend.h"
#include "backend/sample_business.h"
#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/products/data/product_model.h"
#include "features/splash/data/cacheable_request.h"
#include "features/variations/data/variation_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"
#include "support/async.h"
#include "support/download_backend_fake.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace quillomar {
namespace {

using test::DownloadBackendFake;
using test::ScriptedReply;
using test::TestBackend;
using test::runTask;
using test::spinUntil;
using test::unixMode;

// Enough for the start to take a while: the store opens and the catalogue is read while the
// quit comes.
constexpr int kProducts = 4000;

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        program_ = qEnvironmentVariable("QUILLOMAR_PROGRAM");
        if (program_.isEmpty())
            GTEST_SKIP() << "QUILLOMAR_PROGRAM names the program under test (ctest sets it)";
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(backend_.listen());
        ASSERT_NO_FATAL_FAILURE(prepareSignedInDevice());
    }

    QString path(const char *relative) const { return home_.filePath(QString::fromLatin1(relative)); }

    // A device that signed in before, in the folders the program uses under its home. The
    // folders above the stores are made as any other program would make them (0755).
    void prepareSignedInDevice()
    {
        QDir(home_.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *folder : {"Documents/quillomar", ".local/share/quillomar"})
            ASSERT_TRUE(QDir(home_.path()).mkpath(QString::fromLatin1(folder)));

        ProtectedStoreOptions options;
        options.directory = path(".local/share/quillomar/protected");
        const auto secrets = runTask(ProtectedStoreManager::open(options));
        runTask(CacheStorageManager::init(path("Documents/quillomar/cache"), secrets));
        runTask(CacheStorageManager::cacheStorage().write(PreferenceKeys::token, "Bearer a-stored-session"));
        runTask(openBoxDatabase(path("Documents/quillomar/db"), secrets));

        auto config = std::make_shared<ConfigModel>();
        config->invoiceScheme = QStringLiteral("QDS");
        PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey), config);
        CacheableRecords products;
        CacheableRecords variations;
        for (int i = 0; i < kProducts; ++i) {
            const auto entry = backend::SampleBusiness::catalogueEntry(i);
            products.push_back(ProductModel::fromApi(nlohmann::json(entry.product)));
            for (const auto &row : entry.variations)
                variations.push_back(VariationModel::fromJson(nlohmann::json(row)));
        }
        PosBoxImpl productBox(PosBoxManager::productBox(), true);
        PosBoxImpl variationBox(PosBoxManager::variationBox(), false);
        PosBoxManager::transaction([&] { PosCacheManager().saveSnapshotToBox(products, productBox); });
        PosBoxManager::transaction([&] { PosCacheManager().saveSnapshotToBox(variations, variationBox); });

        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
    }

    // Runs the program until it ends by itself, quitting quitAfterMs after its first frame;
    // the back-end answers from this process meanwhile. Gives what it wrote to its error stream.
    // With a mark, the program writes its marks of the start, and is stopped once one holds it.
    QByteArray run(int quitAfterMs, int *exitCode, QProcess::ExitStatus *status, const char *stopAtMark = nullptr)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(".config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(".local/share"));
        environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), path("Documents"));
        environment.insert(QStringLiteral("QUILLOMAR_API_ORIGIN"), backend_.origin().toString());
        environment.insert(QStringLiteral("QUILLOMAR_QUIT_AFTER_START"), QString::number(quitAfterMs));
        if (stopAtMark)
            environment.insert(QStringLiteral("QUILLOMAR_FIRST_FRAME_MARK"), QStringLiteral("1"));

        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(program_, {});
        QByteArray log;
        if (!child.waitForStarted())
            return "the program did not start";
        const bool ended = spinUntil(
            [&] {
                log += child.readAllStandardError();
                return child.state() == QProcess::NotRunning || (stopAtMark && log.contains(stopAtMark));
            },
            60000);
        if (stopAtMark && child.state() != QProcess::NotRunning) {
            child.terminate();
            child.waitForFinished(10000);
        }
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
            log += "\n(killed: it did not end)";
        }
        log += child.readAllStandardError();
        *exitCode = child.exitCode();
        *status = ended ? child.exitStatus() : QProcess::CrashExit;
        return log;
    }

    QString program_;
    QTemporaryDir home_;
    TestBackend backend_;
    DownloadBackendFake download_{backend_};
};

TEST_F(ProgramRun, QuitAtEachStepOfTheStartEndsWithItsCodeAndNoFault)
{
    // The catalogue the back-end serves has further pages, so that a start can stand between
    // its first and its last page.
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 1200; ++i)
        rows.push_back(DownloadBackendFake::product(i + 1));
    download_.setList(QStringLiteral("connector/api/new_product"), rows);

    struct Step {
        const char *name;
        std::vector<int> quitAfterMs;
        std::function<void()> script; // holds the start at the step
    };
    const Step steps[] = {
        {"as the first frame shows", {0}, [] {}},
        // The splash decides and the download step is set up while the catalogue is read.
        {"while the download step is being set up", {5, 10, 20, 30}, [] {}},
        {"while the first page is awaited", {600},
         [&] { download_.failNext(QStringLiteral("connector/api/business-details"), {ScriptedReply::never()}); }},
        {"while further pages are awaited", {1500},
         [&] { download_.failNext(QStringLiteral("connector/api/new_product"), {ScriptedReply::never()}, 2); }},
        {"with the download failed", {1500},
         [&] { download_.failNext(QStringLiteral("connector/api/business-details"), {ScriptedReply::empty(500)}); }},
        {"after the download, on the sales screen", {3000}, [] {}},
    };
    for (const Step &step : steps) {
        for (const int quitAfterMs : step.quitAfterMs) {
            SCOPED_TRACE(std::string(step.name) + ", quit " + std::to_string(quitAfterMs) + " ms after the first frame");
            download_.clearFailures();
            step.script();
            int code = -1;
            QProcess::ExitStatus status = QProcess::CrashExit;
            const QByteArray log = run(quitAfterMs, &code, &status);
            EXPECT_EQ(status, QProcess::NormalExit) << log.constData();
            EXPECT_EQ(code, 0) << log.constData();
        }
    }
}

// A till that never signed in shows its sign-in page in its first frame, not the splash screen
// replaced a frame later: every whole-window frame is an image the display server takes in while
// the till waits for it.
TEST_F(ProgramRun, AFreshTillsFirstFrameIsItsSignInPage)
{
    ASSERT_TRUE(QDir(path("Documents")).removeRecursively());
    ASSERT_TRUE(QDir(path(".local/share/quillomar")).removeRecursively());
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray log = run(0, &code, &status, "QUILLOMAR_FIRST_FRAME");
    EXPECT_TRUE(log.contains("QUILLOMAR_FIRST_FRAME /entry\n")) << log.constData();
}

// The folders the program keeps its files in are its user's only, and so are its own folders
// above them (also when an earlier version left them open to others).
TEST_F(ProgramRun, ItsFoldersAreTheUsersOnly)
{
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    const QByteArray log = run(200, &code, &status);
    ASSERT_EQ(status, QProcess::NormalExit) << log.constData();
    for (const char *folder : {"Documents/quillomar", "Documents/quillomar/db", "Documents/quillomar/cache",
                               ".local/share/quillomar", ".local/share/quillomar/protected"})
        EXPECT_EQ(unixMode(path(folder)), 0700u) << folder;
}

} // namespace
} // namespace quillomar
