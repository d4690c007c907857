// The local back-end with a catalogue of 100,000 products (120,000 variations): making the
// sample file, serving one page of 500 products, and a whole download of the products and
// variations lists in pages of 500 over loopback HTTP (client time included, replies read but
// not decoded).
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   MakeSampleFile      21-23 s (once per data file; building and writing 220,000 JSON rows)
//   ServeProductPage    4.3-6.3 ms a page of 500 products (~2 MB, 310-450 MB/s)
//   DownloadCatalogue   1.3-1.9 s for all 440 pages of products and variations (~590 MB)
// Before the row count became a seek in the key (it walked every row of the list), a page
// took ~272 ms and the whole download ~95 s.
#include "backend/local_backend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

using quillomar::backend::LocalBackend;
using quillomar::backend::LocalBackendOptions;

constexpr int kProducts = 100000;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

LocalBackendOptions optionsFor(const QString &name)
{
    LocalBackendOptions options;
    options.databasePath = folder().filePath(name);
    options.productCount = kProducts;
    return options;
}

// The served back-end, seeded once for the serving benchmarks.
struct Served {
    std::unique_ptr<LocalBackend> backend;
    QNetworkAccessManager network;
    QByteArray authorization;

    QByteArray get(const QString &path)
    {
        QNetworkRequest request(QUrl(backend->origin().toString() + QStringLiteral("/public/") + path));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
};

Served &served()
{
    // Left alive to the end: its network objects must not outlive the application object.
    static Served *instance = [] {
        auto *created = new Served;
        Served &s = *created;
        s.backend = std::make_unique<LocalBackend>(optionsFor(QStringLiteral("served.sqlite")));
        s.backend->listen();
        QNetworkRequest login(QUrl(s.backend->origin().toString() + QStringLiteral("/public/connector/api/pos/login")));
        login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = s.network.post(login, QByteArray("{\"username\":\"cashier\",\"password\":\"")
                                                         + QByteArray(LocalBackend::defaultPassword) + "\"}");
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        const auto at = body.indexOf("\"access_token\":\"") + 16;
        s.authorization = "Bearer " + body.mid(at, body.indexOf('"', at) - at);
        return created;
    }();
    return *instance;
}

void MakeSampleFile(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        LocalBackend backend(optionsFor(QStringLiteral("made%1.sqlite").arg(run++)));
        benchmark::DoNotOptimize(backend.productCount());
    }
}
BENCHMARK(MakeSampleFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ServeProductPage(benchmark::State &state)
{
    Served &s = served();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pages(1, kProducts / 500);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body =
            s.get(QStringLiteral("connector/api/new_product?per_page=500&page=%1").arg(pages(random)));
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(ServeProductPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void DownloadCatalogue(benchmark::State &state)
{
    Served &s = served();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const char *list : {"connector/api/new_product", "connector/api/variation"}) {
            for (int page = 1;; ++page) {
                const QByteArray body = s.get(QStringLiteral("%1?per_page=500&page=%2").arg(QLatin1String(list)).arg(page));
                bytes += body.size();
                if (body.startsWith("{\"data\":[]"))
                    break;
            }
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(DownloadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
