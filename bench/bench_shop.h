#pragma once

// What the benchmarks of a large shop share: the local back-end running as a process of its
// own (as the real one is another machine, its work is never counted as the till's), the
// application's start-up download from it, and the box database that such a download writes.
//
// Everything is made once per benchmark program, in a temporary folder. Making the 100,000
// products takes the back-end a while (20 to 60 s), and the download as long again; to keep
// both across runs while measuring by hand, set QUILLOMAR_BENCH_SHOP_DIR to a folder of your
// own: the back-end's data file and the downloaded store are then made once and read again.
// QUILLOMAR_BENCH_BACKEND_PROGRAM names another build's quillomar-backend to run instead of this
// build's (to measure one version against another).

#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/splash/data/startup_download_requests.h"
#include "features/splash/pos_cache_syncer_controller.h"
#include "features/splash/startup_cache_guard.h"
#include "features/splash/startup_download.h"
#include "networking/http_service.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/secure_store/protected_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

namespace quillomar::bench {

constexpr int kShopProducts = 100000;

// The folder that keeps the back-end's data files and the downloaded store for this run.
inline QString shopFolder()
{
    const QString kept = qEnvironmentVariable("QUILLOMAR_BENCH_SHOP_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return kept;
    }
    static QTemporaryDir temporary;
    return temporary.path();
}

// The local back-end in a process of its own, on a free loopback port, ended with this object
// (and, should this program end without it, by its own watch of this program).
class BackendProcess {
public:
    BackendProcess(const QString &dataFile, int products)
    {
        const QString output = dataFile + QStringLiteral(".out");
        QFile::remove(output);
        // Another build's program may be named, to measure one version against another.
        const QString other = qEnvironmentVariable("QUILLOMAR_BENCH_BACKEND_PROGRAM");
        process_.setProgram(other.isEmpty() ? QString::fromUtf8(QUILLOMAR_BACKEND_PROGRAM) : other);
        process_.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), dataFile,
                               QStringLiteral("--products"), QString::number(products), QStringLiteral("--parent-pid"),
                               QString::number(QCoreApplication::applicationPid())});
        // A file, not a pipe: nobody reads the back-end's output once it has started.
        process_.setStandardOutputFile(output);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The back-end stands for another machine: when the benchmark is pinned to a few cores
        // (taskset, as a till on two), it runs on the others, not beside the till it serves;
        // unpinned, on every core. Left free to go anywhere it went to the till's two cores on a
        // busy machine (the others being full) and the interface thread waited behind it.
        process_.setChildProcessModifier([] {
            cpu_set_t own;
            CPU_ZERO(&own);
            sched_getaffinity(0, sizeof own, &own);
            cpu_set_t all;
            cpu_set_t others;
            CPU_ZERO(&all);
            CPU_ZERO(&others);
            const long cores = sysconf(_SC_NPROCESSORS_ONLN);
            for (long core = 0; core < cores && core < CPU_SETSIZE; ++core) {
                CPU_SET(int(core), &all);
                if (!CPU_ISSET(int(core), &own))
                    CPU_SET(int(core), &others);
            }
            sched_setaffinity(0, sizeof all, CPU_COUNT(&others) > 0 ? &others : &all);
        });
        const auto started = std::chrono::steady_clock::now();
        process_.start();
        if (!process_.waitForStarted(30000))
            return;
        // Its first line names its address, printed once the catalogue is made and it listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(15);
        while (std::chrono::steady_clock::now() < deadline && process_.state() == QProcess::Running) {
            QFile file(output);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray first = file.readLine().trimmed();
                const QByteArray prefix = "QUILLOMAR_API_ORIGIN=";
                if (first.startsWith(prefix)) {
                    origin_ = QUrl(QString::fromUtf8(first.mid(prefix.size())));
                    startSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    return;
                }
            }
            QThread::msleep(5);
        }
    }
    ~BackendProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    BackendProcess(const BackendProcess &) = delete;
    BackendProcess &operator=(const BackendProcess &) = delete;

    bool running() const { return origin_.isValid() && process_.state() == QProcess::Running; }

    // The CPU seconds the back-end has used so far (user and system), from /proc: what serving
    // the pages cost it, apart from what the till spent on them.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        // The fields after the program's name, which may hold spaces, end with ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    // How long it took from its start until it listened (its address line came).
    double startSeconds() const { return startSeconds_; }
    // The memory it holds now (its resident set, VmRSS), in megabytes.
    double residentMegabytes() const { return statusMegabytes("VmRSS:"); }
    // The most memory it held at once since it started (its peak resident set, VmHWM), in
    // megabytes.
    double peakMegabytes() const { return statusMegabytes("VmHWM:"); }
    // Its origin ("http://127.0.0.1:<port>"), as the program's QUILLOMAR_API_ORIGIN names it.
    QUrl origin() const { return origin_; }
    // The application's base address for it.
    QUrl baseUrl() const { return QUrl(origin_.toString() + QStringLiteral("/public/")); }

    // The "Authorization" value of a fresh session of the sample cashier, or empty.
    QByteArray signIn() const
    {
        const QByteArray body = post(QStringLiteral("connector/api/pos/login"),
                                     QByteArray("{\"username\":\"cashier\",\"password\":\"quillomar\"}"));
        const auto at = body.indexOf("\"access_token\":\"");
        if (at < 0)
            return {};
        const auto from = at + 16;
        return "Bearer " + body.mid(from, body.indexOf('"', from) - from);
    }

    // A reply body as it came, for the benchmarks of its parts.
    QByteArray get(const QString &path, const QByteArray &authorization) const
    {
        QNetworkRequest request(QUrl(baseUrl().toString() + path));
        request.setRawHeader("Authorization", authorization);
        return finish(network().get(request));
    }

    // A JSON request's reply body as it came (with the session given, when one is).
    QByteArray post(const QString &path, const QByteArray &json, const QByteArray &authorization = {}) const
    {
        return send("POST", path, json, authorization);
    }
    QByteArray send(const QByteArray &method, const QString &path, const QByteArray &json,
                    const QByteArray &authorization) const
    {
        QNetworkRequest request(QUrl(baseUrl().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        return finish(network().sendCustomRequest(request, method, json));
    }

    // A GET sent without waiting for its answer: the reply, finished once it came.
    QNetworkReply *getLater(const QString &path, const QByteArray &authorization) const
    {
        QNetworkRequest request(QUrl(baseUrl().toString() + path));
        request.setRawHeader("Authorization", authorization);
        return network().get(request);
    }

    // The body of a reply once it came.
    static QByteArray finish(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

private:
    // A figure of its memory from /proc (kB there), in megabytes.
    double statusMegabytes(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toDouble() / 1024;
        return 0;
    }
    QNetworkAccessManager &network() const
    {
        if (!network_)
            network_ = std::make_unique<QNetworkAccessManager>();
        return *network_;
    }

    QProcess process_;
    QUrl origin_;
    double startSeconds_ = 0;
    mutable std::unique_ptr<QNetworkAccessManager> network_;
};

inline std::unique_ptr<BackendProcess> &shopBackendSlot()
{
    static std::unique_ptr<BackendProcess> backend;
    return backend;
}

// The back-end of the 100,000-product shop, started once per program.
inline BackendProcess &shopBackend()
{
    auto &backend = shopBackendSlot();
    if (!backend)
        backend = std::make_unique<BackendProcess>(
            QDir(shopFolder()).filePath(QStringLiteral("backend-100k.sqlite")), kShopProducts);
    return *backend;
}

// Ends the shop's back-end, if one was started (before the application object goes).
inline void stopShopBackend()
{
    shopBackendSlot().reset();
}

// A device signed in to the back-end whose box database is open: the preference store holds
// the session's token and the configuration box a device configuration, as after sign-in.
inline void signInDevice(const std::shared_ptr<InMemoryKeyValueStore> &preferences, const QByteArray &authorization)
{
    QCoro::waitFor(preferences->write(PreferenceKeys::token, authorization.toStdString()));
    PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                    std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                  QStringLiteral("TH-"), 0, 0, QDateTime()));
}

// Runs the application's start-up download from the back-end behind http into the open box
// database, to the saved snapshot. True when it was saved.
inline bool downloadToSaved(const std::shared_ptr<HttpService> &http, double *saveSeconds = nullptr)
{
    const auto guard = std::make_shared<StartupCacheGuard>(StartupCacheGuard::standard(http->baseUrl().toString()));
    StartupDownloadContext context;
    PosCacheSyncerController controller(defineCacheableRequests(context), http,
                                        downloadOperations(guard, guard->session(), {}));
    // The save phase: from the end of the fetching to the end.
    std::optional<std::chrono::steady_clock::time_point> fetched;
    const auto watch = controller.isFetchFinished.subscribe([&fetched](bool finished) {
        if (finished && !fetched)
            fetched = std::chrono::steady_clock::now();
    });
    QCoro::waitFor(controller.synchronize());
    if (saveSeconds && fetched)
        *saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *fetched).count();
    return controller.isSaved.value();
}

// The folder of a box database that the start-up download of the 100,000-product shop wrote
// (products and variations as the back-end sends them), made once per run. Made in this
// process: call it before opening a box database of one's own. Empty when it could not be made.
inline QString downloadedShopStore()
{
    static const QString folder = [] {
        const QString store = QDir(shopFolder()).filePath(QStringLiteral("store-100k"));
        const QString done = QDir(store).filePath(QStringLiteral("downloaded"));
        if (QFile::exists(done))
            return store;
        QDir(store).removeRecursively();
        BackendProcess &backend = shopBackend();
        if (!backend.running())
            return QString();
        auto preferences = std::make_shared<InMemoryKeyValueStore>();
        CacheStorageManager::setCacheStorage(preferences);
        QCoro::waitFor(openBoxDatabase(store, std::make_shared<InMemoryProtectedStore>()));
        signInDevice(preferences, backend.signIn());
        auto http = std::make_shared<HttpService>(backend.baseUrl());
        http->onInit();
        const auto start = std::chrono::steady_clock::now();
        const bool saved = downloadToSaved(http);
        std::fprintf(stderr, "the 100k shop's store: download %s in %.1f s, %lld products, %lld variations\n",
                     saved ? "saved" : "FAILED",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                     static_cast<long long>(PosBoxManager::productBox().length()),
                     static_cast<long long>(PosBoxManager::variationBox().length()));
        http.reset();
        PosBoxManager::closeDatabase();
        CacheStorageManager::setCacheStorage(nullptr);
        if (!saved)
            return QString();
        QFile marker(done);
        marker.open(QIODevice::WriteOnly);
        return store;
    }();
    return folder;
}

// A copy of the store that the start-up download of the 100,000-product shop wrote, in `into`
// (made first when this run has none yet). False when it could not be made or copied.
inline bool copyDownloadedShopStore(const QString &into)
{
    const QString from = downloadedShopStore();
    if (from.isEmpty() || !QDir().mkpath(into))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(name), QDir(into).filePath(name)))
            return false;
    return true;
}

} // namespace quillomar::bench
