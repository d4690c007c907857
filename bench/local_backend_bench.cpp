// The local back-end with a catalogue of 100,000 products (120,000 variations): making the
// sample file, serving one page of 500 products, a whole download of the products and
// variations lists in pages of 500 over loopback HTTP (client time included, replies read but
// not decoded), and serving reports.
//
// Measured on the development machine (RelWithDebInfo, real time, other builds running):
//   MakeSampleFile      21-23 s (once per data file; building and writing 220,000 JSON rows)
//   ServeProductPage    4.3-6.3 ms a page of 500 products (~2 MB, 310-450 MB/s)
//   DownloadCatalogue   1.3-1.9 s for all 440 pages of products and variations (~590 MB)
//   ServeReport (2,000 uploaded sales over 30 days; the first request of a report that names
//   products reads their catalogue figures once and keeps them):
//     SalesSummary30Days   ~31 ms
//     ProfitLoss30Days     ~32 ms
//     TopProducts30Days    ~79 ms (~6,000 products sold)
//     StockOneBranch       ~0.65 s, the first request (all 120,000 variations; ~19 MB). When
//                          the figures were read from the catalogue's rows made anew (JSON), the
//                          first request took ~6.7 s and the profit and loss ~6.1 s.
// Before the row count became a seek in the key (it walked every row of the list), a page
// took ~272 ms and the whole download ~95 s.
//
// 15 December 2026, load average 3.9 to 5.5 (/proc/loadavg), after a page is written from the
// file straight into one reused reply buffer, read through a map of the file and sent without
// a copy:
//   ServeProductPage    8 cores 2.78 ms a page (~2 MB); 2 cores (taskset -c 0,1) 7.50 ms
//   DownloadCatalogue   8 cores 1.11 s; 2 cores 1.33 s
// The program (quillomar-backend --products 100000, a process of its own, a client in another
// process over one kept-alive connection), the 201 product pages and 241 variation pages of
// 500: 1.89 s + 1.30 s, 9.4 ms a product page, longest 33 ms (load 3.8); the same file served
// by the version before: 8.61 s + 1.27 s, 43 ms a product page, longest 154 ms (load 4.3), and
// 82 ms a page at load 9. The cost was memory: every page of text was copied five times, each
// copy into megabytes fresh from the system whose pages this machine faults in slowly; a read
// call for every page of the file came next.
//
// A shop's history: the same file after 30,000 uploaded sales (UploadHistory makes them; the
// reports' 2,000 are the first of them). Goals: a variation page < 20 ms and the whole 100k
// catalogue (products and variations) < 5 s with that history, as without it (one page < 20 ms,
// the whole catalogue < 5 s).
// 15 December 2026, other builds and benchmarks running (load average given from
// /proc/loadavg before and after each run), the version before and this one back to back:
//                                    before (load 21.5 -> 20.4)   now (load 17.8 -> 18.0)
//   ServeVariationPage (no uploads)  7.55 ms                      7.82 ms
//   ServeVariationPageAfterHistory   3,005 ms (one page)          5.27 ms
//   DownloadCatalogue                1.98 s                       2.43 s
//   DownloadCatalogueAfterHistory    491.6 s                      2.12 s
//   ServeSalesPageAfterHistory       290 ms (load 18.4 -> 23.2)   24.3 ms
// and now on 2 cores (taskset -c 0,1, load 24.7 -> 24.7): ServeProductPage 6.20 ms,
// ServeVariationPage 3.24 ms, ServeVariationPageAfterHistory 5.70 ms, DownloadCatalogue 1.46 s,
// DownloadCatalogueAfterHistory 2.40 s, ServeSalesPageAfterHistory 24.9 ms.
// Once every key of a row written in place was checked for repeats, on 8 cores with a full
// build running (load 22.4 -> 23.4): ServeVariationPage 12.7 ms, ServeVariationPageAfterHistory
// 4.80 ms, DownloadCatalogue 3.88 s, DownloadCatalogueAfterHistory 4.01 s (1.95 s of CPU).
// Before, every variation page counted what every sale and return took (reading each upload's
// lines anew) and then read and wrote again each of its 500 rows; now the figures are kept up
// to date as each upload is written, a row of a variation nothing was taken of goes out as
// stored and the others have only their stock figures written in place. A page of sales wrote
// every upload of the business to send 500 of them; now it writes the 500.
//
// 15 December 2026, the reports counting in exact decimals (each line rounded once), against
// the version that summed doubles, run in turns on a machine loaded 19 to 26 (medians of 3 to 5):
//   SalesSummary30Days  49-51 ms (before: 67-73 ms)
//   TopProducts30Days   109-145 ms (before: 122-168 ms)
//   ProfitLoss30Days    29-47 ms (before: 45-67 ms)
//   StockOneBranch      0.93-1.24 s (before: 0.66-1.42 s); the exact arithmetic is under 0.3 %
//                       of a profile of it, the rest is making and writing the rows' JSON.
// Then TopProducts30Days, profiled with perf (a dwarf call graph attached once the file was
// made): a quarter of the report was the ledger, and within it a tenth of everything was reading
// a number's text through a QString; a twentieth was writing every decimal as text to make it a
// double. Now a number's text is read in place (from_chars), a whole JSON number is taken as it
// is, a fraction is written on the stack (to_chars) rather than through the JSON writer, a
// decimal below 2^53 units becomes its double by one division (the nearest double, as reading
// its text gives), and the rows are sorted through pointers (only those the limit keeps are
// written). Run in turns with the version before, medians of 5 (real time, CPU time of the
// serving thread), load 16 to 19:
//   TopProducts30Days   before 65.7 ms (61.8 ms CPU), 122 ms (114 ms CPU)
//                       now    54.8 ms (49.9 ms CPU), 82.1 ms (76.7 ms CPU)
// With a full build running besides (load 18 to 23) both varied two to four times over from run
// to run, and no order showed.
//
// Uploads as tills send them (the push's own batch text of cash sales of three lines), on a
// file synced to the disk before each acknowledgement, measured 16 December 2026 on a machine
// shared with other builds (load average from uptime, before the run):
//                                   8 cores (load 28.2)          2 cores, taskset -c 0,1 (22.8)
//   BM_UploadBatchAfter30000Sales   12.3 ms                      6.38 ms        goal < 20 ms
//   BM_UploadSameProduct10000       9.28 s (load 21.1)           8.19 s
//   BM_UploadRandomProducts10000    8.04 s (load 21.1)           6.49 s         goal: same < 2x random
//   BM_DurableUpload1000Sales       287 ms (load 21.1)           854 ms         goal < 1 s
//   BM_TillsUploading/20            p50 94 ms, p99 268 ms,       p50 87 ms, p99 342 ms,
//                                   1,830 sales/s (load 21.1)    1,820 sales/s  goal p99 < 250 ms,
//                                                                               >= 1,000 sales/s
// (TillsUploading/1: p99 24 ms, 1,160 sales/s; /5: p99 56 ms, 2,330 sales/s, on 8 cores.) Before,
// each upload wrote every stored record again to find the changed ones (a batch of 10 took
// ~190 ms at 30,000 sales), each stock figure was summed anew for every line naming it (10,000
// sales of one product took 15.5 s against 1.7 s for random ones, without the disk sync), and
// each reply's head and body went out in two writes that waited for the client's delayed
// acknowledgement (~40 ms a POST on a kept-alive connection). The sync before each
// acknowledgement costs: TillsUploading/20 with commits left unsynced gave p99 177 ms and
// 2,820 sales/s (load 29.5); syncing each commit on the server's thread, p99 392 ms and 1,150
// sales/s (load 28.2); syncing on a thread of its own, one sync for every request answered
// meanwhile, the figures above. A till pushing alone waits for its own sync (the 10,000 sales in
// 1,000 batches above: about 8 ms a batch, most of it the disk).
//
// 18 December 2026, the uploads kept in the file only (each request reads the records it names,
// stock taken and each day's stock moved kept as records arrive, a map of only the first 64 MiB
// of the file), quiet (taskset -c 2-7) at 30,000 and 200,000 sales:
//   BM_HistoryStored        35.2 s, 26.7 MB at rest / 134.7 s, 26.7 MB (before: 45.6 s, 236 MB /
//                           251 s, 1,359 MB)                                     goal < 150 MB
//   BM_HistoryStart         281 ms, 16.1 MB, 49.8 MB after requests / 290 ms, 16.1 MB, 49.7 MB
//                           (before: 3.38 s, 356 MB / 18.5 s, 2,182 MB)          goal < 3 s, < 150 MB
//   BM_HistorySalesPage     1.42 ms / 1.49 ms;  BM_HistoryRefundCheck 1.41 ms / 1.56 ms
//   historyReport 30 days   SalesSummary 429 / 503 ms, ProfitLoss 488 / 568 ms (before: 311 /
//                           3,264 ms), Tax 454 / 462 ms
//   BM_UploadBatchAfter30000Sales 4.55 ms; BM_TillsUploading/20 3,932 sales/s, p99 77 ms
// The reports at 30,000 cost more than when every row was held parsed (SalesSummary was 137 ms):
// each report now parses the rows of its days. With cores 0-4 busy (busy-machine -c 0-4,
// taskset -c 6,7): start 760 / 726 ms, a page 1.55 / 1.65 ms, ProfitLoss 596 / 752 ms,
// BM_UploadBatchAfter30000Sales 7.40 ms, BM_TillsUploading/20 3,789 sales/s, p99 86 ms.
//
// 18 December 2026, the stock report walking the catalogue and the stock taken one variation at a
// time and writing each row as text (before: every variation's figures made and kept, every
// figure of the stock taken read into a map, the 240,000 rows held as parsed values), the
// program before and after on the same files, means of 3 starts, memory the largest of 3; the
// machine shared with other helpers' builds and tests (load average 12 to 27):
//   BM_HistoryReportStock/0        before 3.55 s, peak 326 MB, 259 MB 5 s after
//                                  after  2.22 s, peak  92 MB,  17 MB 5 s after
//   BM_HistoryReportStock/30000    before 18.2 s, peak 337 MB, 269 MB;  after 4.92 s, 94 MB, 19 MB
//   BM_HistoryReportStock/200000   before 18.8 s, peak 366 MB, 291 MB;  after 4.23 s, 94 MB, 19 MB
// (the reply is the same 37.6 MB, byte for byte). With cores 0-4 busy (busy-machine -c 0-4,
// taskset -c 6,7): /0 before 17.3 s, 326 / 259 MB, after 7.89 s, 92 / 17 MB; /200000 before
// 19.3 s, 366 / 291 MB, after 11.7 s, 94 / 19 MB.
// The first start on the history as an earlier version left it (its uploads unkeyed), brought up
// by the schema's steps in slices, the stock taken counted again in pieces, the file read
// through its map only once brought up:
//   BM_HistoryStartOnEarlierFile/30000    before 3.07-3.65 s, peak 91 MB, 28 MB 5 s after
//                                         after  3.04-3.21 s, peak 83 MB, 21 MB 5 s after
//   BM_HistoryStartOnEarlierFile/200000   before 35.5 s, peak 116 MB, 54 MB 5 s after
//                                         after  34.1 s, peak  84 MB, 21 MB 5 s after
// (one after the other at load 21-25; apart, at other loads, 64.2 s and 71.4 s). With cores 0-4
// busy: /30000 before 16.9 s, 91 / 28 MB, after 17.1 s, 83 / 21 MB.
// A start on a file of this version peaks at some 80 MB too (the password's memory-hard hash)
// and rests at 16 MB.
//
// 18 December 2026, once the reports' figures were worked out at the first start on an earlier
// file and the registers' sums kept, that start rested at 32-33 MB: the figures were worked out
// holding 2,000 sales parsed at once (some 10 MB), the uploads keyed holding the text of 2,000
// rows (3 MB), both on the connection that serves, whose cache and statements, made meanwhile,
// lay among the memory given back and held it. Now one sale is parsed at a time, a slice holds
// its rows' keys only, and the file is brought up on a connection and a thread of their own,
// ended once done. The program before and after on the same files, quiet (load 0.9-1.6):
//   BM_HistoryStartOnEarlierFile/30000    before 3.86-3.91 s, peak 95.6 MB, 32.1-32.3 MB 5 s after
//                                         after  3.70 s,      peak 78.8 MB, 15.9-16.0 MB 5 s after
//   BM_HistoryStartOnEarlierFile/200000   before 27.0 s, peak 96.3 MB, 32.8 MB 5 s after
//                                         after  26.5 s, peak 79.5 MB, 16.6 MB 5 s after
//   (BM_HistoryStart/30000, a file of this version: 16.3 MB after the start.) With cores 0-4
// busy (busy-machine -c 0-4, taskset -c 6,7; load 2.5-6.9): /30000 before 4.86-5.33 s, after
// 4.47-4.58 s; /200000 before 30.8 s, after 31.2 s; the memory as quiet.
#include "bench_main.h"
#include "bench_shop.h"
#include "backend/backend_store.h"
#include "backend/local_backend.h"

#include "offline_sales.h"

#include "packages/pos_online/data/models/sync_manager_compact_request.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

    // The "start_date" and "end_date" of the reports' 30 days.
    QString range;

    QByteArray post(const QString &path, const std::string &json)
    {
        QNetworkRequest request(QUrl(backend->origin().toString() + QStringLiteral("/public/") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", authorization);
        QNetworkReply *reply = network.post(request, QByteArray::fromStdString(json));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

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

// The sample cashier's session on the back-end at origin, as the till signs in.
QByteArray signIn(const QUrl &origin, QNetworkAccessManager &network)
{
    QNetworkRequest login(QUrl(origin.toString() + QStringLiteral("/public/connector/api/pos/login")));
    login.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = network.post(login, QByteArray("{\"username\":\"cashier\",\"password\":\"")
                                                   + QByteArray(LocalBackend::defaultPassword) + "\"}");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const auto at = body.indexOf("\"access_token\":\"") + 16;
    return "Bearer " + body.mid(at, body.indexOf('"', at) - at);
}

Served &served()
{
    // Left alive to the end: its network objects must not outlive the application object.
    static Served *instance = [] {
        auto *created = new Served;
        Served &s = *created;
        s.backend = std::make_unique<LocalBackend>(optionsFor(QStringLiteral("served.sqlite")));
        s.backend->listen();
        s.authorization = signIn(s.backend->origin(), s.network);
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

// Random pages of 500 of a list of `pageCount` full pages, each checked to hold rows.
void servePages(benchmark::State &state, Served &s, const char *list, int pageCount)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> pages(1, pageCount);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body =
            s.get(QStringLiteral("%1?per_page=500&page=%2").arg(QLatin1String(list)).arg(pages(random)));
        if (!body.startsWith("{\"data\":[{")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}

void ServeProductPage(benchmark::State &state)
{
    servePages(state, served(), "connector/api/new_product", kProducts / 500);
}
BENCHMARK(ServeProductPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of 500 of the 120,000 variations, before any upload.
void ServeVariationPage(benchmark::State &state)
{
    servePages(state, served(), "connector/api/variation", 240);
}
BENCHMARK(ServeVariationPage)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A blocking socket from the loopback address `from` to the back-end's `port`, with a receive
// window of `window` bytes when given; -1 when it cannot connect.
int socketFrom(const std::string &from, quint16 port, int window = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (window > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A program at another loopback address (127.0.0.2) guessing sign-ins under ever new names as
// fast as the back-end answers, over 16 kept-alive connections of plain blocking sockets, each
// on a thread of its own, until told to stop (or a million guesses each).
class SignInFlood {
public:
    SignInFlood(quint16 port, int connections)
    {
        for (int i = 0; i < connections; ++i)
            threads_.emplace_back([this, port, i] { run(port, i); });
    }
    ~SignInFlood()
    {
        stop_ = true;
        for (auto &thread : threads_)
            thread.join();
    }
    long answered() const { return answered_; }

private:
    static int connectFrom(quint16 port)
    {
        const int fd = socketFrom("127.0.0.2", port);
        if (fd < 0)
            return -1;
        const timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return fd;
    }

    void run(quint16 port, int index)
    {
        int fd = -1;
        std::string answer;
        char buffer[16384];
        for (long n = 0; !stop_ && n < 1000000; ++n) {
            if (fd < 0 && (fd = connectFrom(port)) < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const std::string body = "{\"username\":\"guess-" + std::to_string(index) + '-' + std::to_string(n)
                                     + "\",\"password\":\"not-it\"}";
            const std::string request = "POST /public/connector/api/pos/login HTTP/1.1\r\nHost: 127.0.0.1:"
                                        + std::to_string(port) + "\r\nContent-Type: application/json\r\nContent-Length: "
                                        + std::to_string(body.size()) + "\r\n\r\n" + body;
            bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
            answer.clear();
            while (ok) {
                const std::size_t head = answer.find("\r\n\r\n");
                if (head != std::string::npos) {
                    const std::size_t at = answer.find("Content-Length: ");
                    const std::size_t length = at < head ? std::stoul(answer.substr(at + 16)) : 0;
                    if (answer.size() >= head + 4 + length)
                        break;
                }
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                ok = got > 0;
                if (ok)
                    answer.append(buffer, std::size_t(got));
            }
            if (!ok) {
                ::close(fd);
                fd = -1;
                continue;
            }
            ++answered_;
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::vector<std::thread> threads_;
};

// A signed-in till reads a page of 50 products of the 100k shop (its own address, 127.0.0.1)
// while the flood above runs: the time of each read, with its 50th and 99th percentiles (goal:
// p99 below 50 ms).
// 16 December 2026, a shared machine running other builds (load 28.6 -> 30.6):
//   8 cores   p50 2.79 ms, p99 11.9 ms, longest 84 ms; 25,227 guesses answered meanwhile
//   2 cores (taskset -c 0,1)   p50 2.88 ms, p99 18.9 ms, longest 331 ms; 27,839 guesses
// The guessing address holds at most two of the four password checks and, after 20 failures,
// waits between its guesses (answered 429 at once); the till's address keeps its own.
// Since a right password is always checked (a held guess waits at most 3 s, then is checked and
// refused; a check waits for its slot instead of being refused "busy"), the flood's guesses are
// answered in turn rather than at once: 16 December 2026, load 39 to 46 (other builds and
// benchmarks), two runs each in turns with the version before, the cashier's reads p50 1.05 and
// 2.02 ms, p99 1.91 and 7.21 ms, longest 7.0 and 37 ms, 0 and 2 guesses answered in the second or
// three the reads took (before: p50 2.43 and 6.26 ms, p99 24.4 and 65.0 ms, longest 215 and
// 261 ms, 31,558 and 27,097 guesses answered "busy" or "too many" at once).
void BM_TillReadDuringSignInFlood(benchmark::State &state)
{
    Served &s = served();
    SignInFlood flood(s.backend->port(), 16);
    std::mt19937 random(23);
    std::uniform_int_distribution<int> pages(1, kProducts / 50);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray body = s.get(QStringLiteral("connector/api/new_product?per_page=50&page=%1").arg(pages(random)));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (!body.startsWith("{\"data\":[{")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
    }
    std::sort(times.begin(), times.end());
    const auto percentile = [&times](double p) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, std::size_t(p * double(times.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = times.empty() ? 0.0 : times.back();
    state.counters["guesses_answered"] = double(flood.answered());
}
BENCHMARK(BM_TillReadDuringSignInFlood)->Unit(benchmark::kMillisecond)->Iterations(1000)->UseRealTime();

// The reports over the same catalogue after 2,000 uploaded sales of three lines each, spread
// over the last 30 days at both branches.
Served &servedWithSales()
{
    static Served *instance = [] {
        Served &s = served();
        const QByteArray catalogue = s.get(QStringLiteral("connector/api/pos/reports"));
        const auto at = catalogue.indexOf("\"today\":\"") + 9;
        const QDate today = QDate::fromString(QString::fromLatin1(catalogue.mid(at, 10)), Qt::ISODate);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> product(1, kProducts);
        for (int batch = 0; batch < 20; ++batch) {
            nlohmann::json sells = nlohmann::json::array();
            for (int i = 0; i < 100; ++i) {
                const int n = batch * 100 + i;
                nlohmann::json lines = nlohmann::json::array();
                for (int l = 0; l < 3; ++l) {
                    const int id = product(random);
                    lines.push_back({{"product_id", std::to_string(id)}, {"variation_id", id * 3}, {"quantity", 1 + l},
                                     {"unit_price", 10}, {"unit_price_inc_tax", 11.5}, {"tax_rate_id", 1}});
                }
                const std::string invoice = "B-" + std::to_string(n);
                sells.push_back({{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", n % 2 ? "1" : "2"},
                                 {"contact_id", std::to_string(2 + n % 40)}, {"status", "final"},
                                 {"transaction_date", today.addDays(-(n % 30)).toString(Qt::ISODate).toStdString() + " 10:00:00"},
                                 {"final_total", 69}, {"products", std::move(lines)},
                                 {"payments", nlohmann::json::array({{{"amount", 69}, {"method", n % 3 ? "cash" : "card"}}})}});
            }
            s.post(QStringLiteral("connector/api/sync-manger"),
                   nlohmann::json{{"sell_requests", nlohmann::json::array({{{"sells", std::move(sells)}}})}}.dump());
        }
        s.range = QStringLiteral("start_date=%1&end_date=%2").arg(today.addDays(-29).toString(Qt::ISODate), today.toString(Qt::ISODate));
        return &s;
    }();
    return *instance;
}

void ServeReport(benchmark::State &state, const char *key, bool dated)
{
    Served &s = servedWithSales();
    const QString path = QStringLiteral("connector/api/pos/reports/") + QLatin1String(key)
        + (dated ? QStringLiteral("?") + s.range : QStringLiteral("?location_id=1"));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray body = s.get(path);
        if (!body.startsWith("{\"data\":")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(ServeReport, SalesSummary30Days, "sales_summary", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ServeReport, TopProducts30Days, "top_products", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ServeReport, ProfitLoss30Days, "profit_loss", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ServeReport, StockOneBranch, "stock", false)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shop's months of trade: the 2,000 sales of the reports and 28,000 more, 30,000 in all, each
// of three lines of any variation of the catalogue (about half the variations end up sold at
// one branch or both), uploaded as devices upload them, in batches of 500 through the
// back-end's own upload path, so that the file holds them as it holds a shop's history.
constexpr int kHistorySales = 30000;

Served &servedWithHistory()
{
    static Served *instance = [] {
        Served &s = servedWithSales();
        std::mt19937 random(13);
        std::uniform_int_distribution<int> product(1, kProducts);
        std::uniform_int_distribution<int> size(0, 2);
        for (int n = 2000; n < kHistorySales;) {
            nlohmann::json sells = nlohmann::json::array();
            for (int i = 0; i < 500 && n < kHistorySales; ++i, ++n) {
                nlohmann::json lines = nlohmann::json::array();
                for (int l = 0; l < 3; ++l) {
                    const int id = product(random);
                    // Every tenth product comes in three sizes.
                    const int variation = id * 3 + (id % 10 == 0 ? size(random) : 0);
                    lines.push_back({{"product_id", std::to_string(id)}, {"variation_id", variation},
                                     {"quantity", 1 + l}, {"unit_price", 10}, {"unit_price_inc_tax", 11.5},
                                     {"tax_rate_id", 1}});
                }
                const std::string invoice = "H-" + std::to_string(n);
                sells.push_back({{"invoice_no", invoice}, {"local_id", invoice}, {"location_id", n % 2 ? "1" : "2"},
                                 {"contact_id", std::to_string(2 + n % 40)}, {"status", "final"},
                                 {"transaction_date", "2026-01-01 10:00:00"}, {"final_total", 69},
                                 {"products", std::move(lines)},
                                 {"payments", nlohmann::json::array({{{"amount", 69}, {"method", "cash"}}})}});
            }
            s.post(QStringLiteral("connector/api/sync-manger"),
                   nlohmann::json{{"sell_requests", nlohmann::json::array({{{"sells", std::move(sells)}}})}}.dump());
        }
        return &s;
    }();
    return *instance;
}

// How long the 28,000 sales take to upload (not a goal; the setting up of the two below).
void UploadHistory(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(&servedWithHistory());
}
BENCHMARK(UploadHistory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void ServeVariationPageAfterHistory(benchmark::State &state)
{
    servePages(state, servedWithHistory(), "connector/api/variation", 240);
}
BENCHMARK(ServeVariationPageAfterHistory)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A page of 500 of the 30,000 sales listed back for the download.
void ServeSalesPageAfterHistory(benchmark::State &state)
{
    servePages(state, servedWithHistory(), "connector/api/new_sell", kHistorySales / 500);
}
BENCHMARK(ServeSalesPageAfterHistory)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void DownloadCatalogueAfterHistory(benchmark::State &state)
{
    servedWithHistory();
    DownloadCatalogue(state);
}
BENCHMARK(DownloadCatalogueAfterHistory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Uploads as tills send them ----------------------------------------------------------------

// A batch of sales as the till's push sends it: cash sales of three lines each (the checkout's
// own records, written by the push's request), the lines' variations chosen by `variation`
// (the catalogue's variation of product p is 3p).
QByteArray tillBatch(const QString &prefix, int first, int count, const std::function<int()> &product,
                     const std::function<QString(int)> &dateOf = {})
{
    quillomar::SyncManagerCompactRequest request;
    for (int i = first; i < first + count; ++i) {
        auto sale = quillomar::bench::offlineCashSale(quillomar::bench::offlineInvoiceNo(prefix, i));
        if (dateOf) {
            sale->transactionDate = dateOf(i);
            for (auto &payment : sale->payments) {
                auto dated = std::make_shared<quillomar::PaymentSellLine>(*payment);
                dated->paidOn = sale->transactionDate;
                payment = std::move(dated);
            }
        }
        for (auto &line : sale->products) {
            const int id = product();
            auto chosen = std::make_shared<quillomar::ProductSellLine>(*line);
            chosen->productId = QString::number(id);
            chosen->variationId = std::int64_t(id) * 3;
            line = std::move(chosen);
        }
        request.sellRequests.push_back(std::move(sale));
    }
    return request.toText();
}

// Whether a batch reply accepted every sale of it.
bool allAccepted(const QByteArray &reply, int count)
{
    const auto parsed = nlohmann::json::parse(reply.constBegin(), reply.constEnd(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("data"))
        return false;
    const auto &rows = parsed["data"]["sell_requests"];
    return rows.is_array() && int(rows.size()) == count
           && std::all_of(rows.begin(), rows.end(), [](const auto &row) { return row.value("status_code", 0) == 200; });
}

// A batch of 10 sales of random products uploaded to the shop of 100,000 products that holds
// 30,000 sales already (each batch adds to them). Goal < 20 ms.
void BM_UploadBatchAfter30000Sales(benchmark::State &state)
{
    Served &s = servedWithHistory();
    std::mt19937 random(29);
    std::uniform_int_distribution<int> product(1, kProducts);
    static int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray body = tillBatch(QStringLiteral("U%1").arg(batch++), 0, 10, [&] { return product(random); });
        state.ResumeTiming();
        const QByteArray reply = s.post(QStringLiteral("connector/api/sync-manger"), body.toStdString());
        if (!allAccepted(reply, 10)) {
            state.SkipWithError(reply.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_UploadBatchAfter30000Sales)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A shop of 1,000 products of its own, made anew for each run, with its session.
struct SmallShop {
    QTemporaryDir dir;
    Served served;

    SmallShop()
    {
        LocalBackendOptions options;
        options.databasePath = dir.filePath(QStringLiteral("shop.sqlite"));
        options.productCount = 1000;
        served.backend = std::make_unique<LocalBackend>(options);
        served.backend->listen();
        served.authorization = signIn(served.backend->origin(), served.network);
    }

};

// 10,000 sales uploaded in batches of 10 (a till pushing as it sells) to a new shop: every line
// of the same product, or of any of the 1,000. The stock a product's sales took is kept up to
// date with each batch; goal: the same product within twice the time of random ones.
void uploadTenThousand(benchmark::State &state, bool sameProduct)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> any(1, 1000);
    const auto product = [&] { return sameProduct ? 7 : any(random); };
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<SmallShop>();
        std::vector<QByteArray> bodies;
        for (int first = 0; first < 10000; first += 10)
            bodies.push_back(tillBatch(QStringLiteral("P"), first, 10, product));
        state.ResumeTiming();
        for (const QByteArray &body : bodies) {
            const QByteArray reply = shop->served.post(QStringLiteral("connector/api/sync-manger"), body.toStdString());
            if (!allAccepted(reply, 10)) {
                state.SkipWithError(reply.left(200).constData());
                break;
            }
        }
        state.PauseTiming();
        shop.reset();
        state.ResumeTiming();
    }
    state.counters["sales_per_s"] = benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UploadSameProduct10000(benchmark::State &state)
{
    uploadTenThousand(state, true);
}
BENCHMARK(BM_UploadSameProduct10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UploadRandomProducts10000(benchmark::State &state)
{
    uploadTenThousand(state, false);
}
BENCHMARK(BM_UploadRandomProducts10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One upload of 1,000 sales (a long day offline), made durable before it is acknowledged: the
// file is synced to the disk at each commit. Goal < 1 s. Put the temporary folder on the disk
// to be measured (TMPDIR): a folder in memory syncs for free.
void BM_DurableUpload1000Sales(benchmark::State &state)
{
    std::mt19937 random(37);
    std::uniform_int_distribution<int> any(1, 1000);
    int batch = 0;
    auto shop = std::make_unique<SmallShop>();
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray body = tillBatch(QStringLiteral("L%1").arg(batch++), 0, 1000, [&] { return any(random); });
        state.ResumeTiming();
        const QByteArray reply = shop->served.post(QStringLiteral("connector/api/sync-manger"), body.toStdString());
        if (!allAccepted(reply, 1000)) {
            state.SkipWithError(reply.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_DurableUpload1000Sales)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The back-end on a thread of its own, as it is a process of its own beside the tills.
class BackendThread : public QThread {
public:
    explicit BackendThread(LocalBackendOptions options) : options_(std::move(options)) {}
    // Starts it and gives its address once it listens.
    QUrl begin()
    {
        auto listening = ready_.get_future();
        start();
        return listening.get();
    }
    ~BackendThread() override
    {
        quit();
        wait();
    }

protected:
    void run() override
    {
        auto backend = std::make_unique<LocalBackend>(options_);
        backend->listen();
        ready_.set_value(backend->origin());
        exec();
    }

private:
    LocalBackendOptions options_;
    std::promise<QUrl> ready_;
};

// `state.range(0)` tills, each on a kept-alive connection of its own (as the till's one network
// manager keeps it), each uploading batches of 10 sales one after the other as fast as they are
// answered, 30 batches each. Gives the time of all, the sales stored a second and the 50th and
// 99th percentiles of a batch's round trip. Goal for 20 tills: p99 < 250 ms and at least 1,000
// sales a second on 8 cores.
void BM_TillsUploading(benchmark::State &state)
{
    const int tills = int(state.range(0));
    constexpr int kBatches = 30;
    std::vector<double> latencies;
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        LocalBackendOptions options;
        options.databasePath = dir.filePath(QStringLiteral("tills.sqlite"));
        options.productCount = 1000;
        auto backend = std::make_unique<BackendThread>(options);
        const QUrl origin = backend->begin();
        struct Till {
            std::unique_ptr<QNetworkAccessManager> network;
            QByteArray authorization;
            std::vector<QByteArray> bodies;
            int sent = 0;
            QElapsedTimer clock;
        };
        std::vector<Till> all(static_cast<std::size_t>(tills));
        std::mt19937 random(41 + run);
        std::uniform_int_distribution<int> any(1, 1000);
        for (int t = 0; t < tills; ++t) {
            Till &till = all[std::size_t(t)];
            till.network = std::make_unique<QNetworkAccessManager>();
            till.authorization = signIn(origin, *till.network);
            for (int b = 0; b < kBatches; ++b)
                till.bodies.push_back(tillBatch(QStringLiteral("T%1-%2-%3").arg(run).arg(t).arg(b), 0, 10,
                                                [&] { return any(random); }));
        }
        ++run;
        QEventLoop loop;
        int finished = 0;
        bool failed = false;
        std::function<void(Till &)> send = [&](Till &till) {
            QNetworkRequest request(QUrl(origin.toString() + QStringLiteral("/public/connector/api/sync-manger")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setRawHeader("Authorization", till.authorization);
            till.clock.start();
            QNetworkReply *reply = till.network->post(request, till.bodies[std::size_t(till.sent)]);
            Till *sender = &till;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, sender] {
                latencies.push_back(double(sender->clock.nsecsElapsed()) / 1e6);
                failed = failed || !allAccepted(reply->readAll(), 10);
                reply->deleteLater();
                if (++sender->sent < kBatches)
                    send(*sender);
                else if (++finished == tills)
                    loop.quit();
            });
        };
        QElapsedTimer wall;
        state.ResumeTiming();
        wall.start();
        for (Till &till : all)
            send(till);
        loop.exec();
        seconds += double(wall.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        all.clear();
        backend.reset();
        state.ResumeTiming();
        if (failed) {
            state.SkipWithError("a batch was not accepted");
            break;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(p * double(latencies.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["sales_per_s"] = seconds > 0 ? double(latencies.size()) * 10 / seconds : 0;
}
BENCHMARK(BM_TillsUploading)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- A shop's history, served by the program itself ------------------------------------------
//
// The 100,000-product shop after `sales` sales: 500 a day, 250 at each of its two branches (the
// till's own batch text, three lines of random products, cash with change), each branch's
// register opened in the morning and closed at night, one sale in a hundred partly returned the
// same day, the last day today. It is made through the program's own paths, day by day, so that
// its file holds them as it holds a shop's history; once for each size (QUILLOMAR_BENCH_SHOP_DIR
// keeps it across runs). The program runs as the process of its own it is for a shop, and what
// it holds is its resident memory (VmRSS). The same measures over 30,000 and 200,000 sales: a
// shop's day is the same size, its history seven times longer.
class History {
public:
    explicit History(int sales) : sales_(sales)
    {
        file_ = QDir(quillomar::bench::shopFolder()).filePath(QStringLiteral("history-%1.sqlite").arg(sales));
        const QString made = file_ + QStringLiteral(".made");
        if (!QFile::exists(made)) {
            QFile::remove(file_);
            QElapsedTimer clock;
            clock.start();
            start();
            if (!fill())
                return;
            madeSeconds_ = double(clock.elapsed()) / 1000;
            // At rest: nothing asked of it for a while.
            QThread::sleep(2);
            restAfterStoringMb_ = backend_->residentMegabytes();
            QFile marker(made);
            marker.open(QIODevice::WriteOnly);
        } else {
            start();
        }
    }

    // Starts the program again on the file.
    void start()
    {
        backend_.reset();
        backend_ = std::make_unique<quillomar::bench::BackendProcess>(file_, kProducts);
        authorization_ = backend_->signIn();
    }

    bool ready() const { return backend_ && backend_->running() && !authorization_.isEmpty(); }
    QByteArray authorization() const { return authorization_; }
    quillomar::bench::BackendProcess &backend() { return *backend_; }
    QByteArray get(const QString &path) const { return backend_->get(path, authorization_); }
    QByteArray post(const QString &path, const QByteArray &json) const
    {
        return backend_->post(path, json, authorization_);
    }
    int sales() const { return sales_; }
    // The program's data file.
    const QString &file() const { return file_; }
    int days() const { return sales_ / kPerDay; }
    QDate today() const { return QDate::currentDate(); }
    // The invoice number of sale n (0 to 249) of a day's branch.
    static QString invoiceOf(const QDate &day, int branch, int n)
    {
        return quillomar::bench::offlineInvoiceNo(QStringLiteral("H%1-%2").arg(day.toString(QStringLiteral("yyyyMMdd"))).arg(branch), n);
    }
    QDate day(int index) const { return today().addDays(index - days() + 1); }
    // When the file was made in this run: how long it took, and the memory held at rest after.
    std::optional<double> madeSeconds() const { return madeSeconds_; }
    std::optional<double> restAfterStoringMb() const { return restAfterStoringMb_; }

    static constexpr int kPerDay = 500;

private:
    bool fill()
    {
        std::mt19937 random(53);
        std::uniform_int_distribution<int> product(1, kProducts);
        for (int index = 0; index < days(); ++index) {
            const QDate date = day(index);
            const QString dayText = date.toString(Qt::ISODate);
            for (int branch = 1; branch <= 2; ++branch) {
                const QString registerId = openRegister(dayText, branch);
                if (registerId.isEmpty())
                    return false;
                const QByteArray body = tillBatch(
                    QStringLiteral("H%1-%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(branch), 0, kPerDay / 2,
                    [&] { return product(random); },
                    [&dayText](int i) {
                        return dayText + QStringLiteral(" %1:%2:00").arg(9 + i / 24, 2, 10, QLatin1Char('0')).arg(i % 24 * 2, 2, 10, QLatin1Char('0'));
                    });
                QByteArray branched = body;
                branched.replace("\"location_id\":\"1\"", "\"location_id\":\"" + QByteArray::number(branch) + "\"");
                const QByteArray reply = post(QStringLiteral("connector/api/sync-manger"), branched);
                const auto parsed = nlohmann::json::parse(reply.constBegin(), reply.constEnd(), nullptr, false);
                if (!allAccepted(reply, kPerDay / 2)) {
                    std::fprintf(stderr, "history: a day's batch was not taken: %s\n", reply.left(300).constData());
                    return false;
                }
                // One sale in a hundred: one unit of its third line back, the same day.
                const auto &rows = parsed["data"]["sell_requests"];
                for (std::size_t i = 0; i < rows.size(); i += 100) {
                    const auto &sale = rows[i]["data"];
                    const nlohmann::json giveBack{
                        {"local_id", "R-" + sale.value("invoice_no", std::string())},
                        {"transaction_id", sale["id"]},
                        {"location_id", std::to_string(branch)},
                        {"transaction_date", dayText.toStdString() + " 20:00:00"},
                        {"products", {{{"sell_line_id", sale["sell_lines"][2]["id"]}, {"quantity", 1}}}}};
                    const QByteArray returned =
                        post(QStringLiteral("connector/api/sell-return"), QByteArray::fromStdString(giveBack.dump()));
                    if (!returned.contains("\"status_code\":200")) {
                        std::fprintf(stderr, "history: a return was not taken: %s\n", returned.left(300).constData());
                        return false;
                    }
                }
                const QByteArray closed = backend_->send(
                    "PUT", QStringLiteral("connector/api/cash-register/") + registerId,
                    QByteArray::fromStdString(nlohmann::json{{"closed_at", dayText.toStdString() + " 22:00:00"},
                                                             {"closing_amount", "100.00"}}
                                                  .dump()),
                    authorization_);
                if (!closed.contains("\"closed\"")) {
                    std::fprintf(stderr, "history: a register was not closed: %s\n", closed.left(300).constData());
                    return false;
                }
            }
            if (index % 20 == 19)
                std::fprintf(stderr, "history of %d: %d of %d days, %.0f MB\n", sales_, index + 1, days(),
                             backend_->residentMegabytes());
        }
        return true;
    }

    QString openRegister(const QString &dayText, int branch)
    {
        const nlohmann::json body{{"local_id", "reg-" + dayText.toStdString() + "-" + std::to_string(branch)},
                                  {"location_id", std::to_string(branch)},
                                  {"created_at", dayText.toStdString() + " 08:00:00"},
                                  {"cash_register_transactions",
                                   {{{"amount", "100.00"}, {"pay_method", "cash"}, {"transaction_type", "initial"}}}}};
        const QByteArray reply = post(QStringLiteral("connector/api/cash-register"), QByteArray::fromStdString(body.dump()));
        const auto parsed = nlohmann::json::parse(reply.constBegin(), reply.constEnd(), nullptr, false);
        if (!parsed.is_object() || !parsed.contains("data") || !parsed["data"].contains("id")) {
            std::fprintf(stderr, "history: a register was not opened: %s\n", reply.left(300).constData());
            return QString();
        }
        return QString::fromStdString(parsed["data"]["id"].dump());
    }

    int sales_;
    QString file_;
    std::unique_ptr<quillomar::bench::BackendProcess> backend_;
    QByteArray authorization_;
    std::optional<double> madeSeconds_;
    std::optional<double> restAfterStoringMb_;
};

History &history(int sales)
{
    // Left alive to the end: its network objects must not outlive the application object.
    static std::map<int, History *> made;
    auto &slot = made[sales];
    if (!slot)
        slot = new History(sales);
    return *slot;
}

// Makes the history (or finds it made): the time it took and the memory the program holds at rest
// after storing it. Goal at 200,000 sales: < 150 MB.
void BM_HistoryStored(benchmark::State &state)
{
    for (auto _ : state) {
        History &h = history(int(state.range(0)));
        if (!h.ready()) {
            state.SkipWithError("the history could not be made");
            return;
        }
    }
    History &h = history(int(state.range(0)));
    state.counters["made_s"] = h.madeSeconds().value_or(0);
    state.counters["rss_mb_at_rest"] = h.restAfterStoringMb().value_or(0);
}
BENCHMARK(BM_HistoryStored)->Arg(30000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The program started again on the file: the time until it listens (goal at 200,000 sales:
// < 3 s), the memory it holds then, and after a first page of sales, a look-up, a report and a
// sign-in were answered (goal: < 150 MB).
void BM_HistoryStart(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double afterStart = 0;
    double afterRequests = 0;
    for (auto _ : state) {
        h.start();
        if (!h.ready()) {
            state.SkipWithError("the program did not start on the history");
            return;
        }
        state.SetIterationTime(h.backend().startSeconds());
        afterStart = std::max(afterStart, h.backend().residentMegabytes());
        h.get(QStringLiteral("connector/api/new_sell?per_page=500&page=1"));
        h.get(QStringLiteral("connector/api/sell/") + History::invoiceOf(h.day(0), 1, 7));
        h.get(QStringLiteral("connector/api/pos/reports/sales_summary?start_date=%1&end_date=%2")
                  .arg(h.today().addDays(-29).toString(Qt::ISODate), h.today().toString(Qt::ISODate)));
        QThread::sleep(1);
        afterRequests = std::max(afterRequests, h.backend().residentMegabytes());
    }
    state.counters["rss_mb_after_start"] = afterStart;
    state.counters["rss_mb_after_requests"] = afterRequests;
}
BENCHMARK(BM_HistoryStart)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A random page of 500 of the sales listed back for a till's download. Goal: at 200,000 sales
// within twice the time at 30,000.
void BM_HistorySalesPage(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    std::mt19937 random(59);
    std::uniform_int_distribution<int> pages(1, h.sales() / 500);
    for (auto _ : state) {
        const QByteArray body = h.get(QStringLiteral("connector/api/new_sell?per_page=500&page=%1").arg(pages(random)));
        if (!body.startsWith("{\"data\":[{")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_HistorySalesPage)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A till looking up a random sale of the history by its invoice number.
void BM_HistoryLookup(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    std::mt19937 random(61);
    std::uniform_int_distribution<int> days(0, h.days() - 1);
    std::uniform_int_distribution<int> sales(0, History::kPerDay / 2 - 1);
    for (auto _ : state) {
        const QByteArray body =
            h.get(QStringLiteral("connector/api/sell/") + History::invoiceOf(h.day(days(random)), 1, sales(random)));
        if (!body.startsWith("{\"data\":[{")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_HistoryLookup)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A return of one unit of a random sale of the history, checked against what that sale was paid
// and what its earlier returns gave back, and stored. Goal: at 200,000 sales within twice the
// time at 30,000.
void BM_HistoryRefundCheck(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    std::mt19937 random(67);
    std::uniform_int_distribution<int> days(0, h.days() - 1);
    std::uniform_int_distribution<int> sales(0, History::kPerDay / 2 - 1);
    static int returns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray found =
            h.get(QStringLiteral("connector/api/sell/") + History::invoiceOf(h.day(days(random)), 2, sales(random)));
        const auto rows = nlohmann::json::parse(found.constBegin(), found.constEnd(), nullptr, false);
        if (!rows.is_object() || rows["data"].empty()) {
            state.SkipWithError(found.left(200).constData());
            break;
        }
        const auto &sale = rows["data"][0];
        const nlohmann::json giveBack{{"local_id", "BR-" + std::to_string(++returns) + "-" + std::to_string(h.sales())},
                                      {"transaction_id", sale["id"]},
                                      {"location_id", "2"},
                                      {"products", {{{"sell_line_id", sale["sell_lines"][1]["id"]}, {"quantity", 1}}}}};
        const QByteArray body = QByteArray::fromStdString(giveBack.dump());
        state.ResumeTiming();
        const QByteArray reply = h.post(QStringLiteral("connector/api/sell-return"), body);
        if (!reply.contains("\"status_code\"")) {
            state.SkipWithError(reply.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_HistoryRefundCheck)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// A report over the last `days` days (30: 15,000 sales of either history; 365: 182,500 of the
// larger one, all 30,000 of the smaller). Goals: 30 days < 200 ms, 365 days < 1 s, at either size.
QString reportPath(const History &h, const char *key, int days, const char *extra = "")
{
    return QStringLiteral("connector/api/pos/reports/%1?start_date=%2&end_date=%3%4")
        .arg(QLatin1String(key), h.today().addDays(1 - days).toString(Qt::ISODate), h.today().toString(Qt::ISODate),
             QLatin1String(extra));
}

void BM_HistoryReport(benchmark::State &state, const char *key, int days)
{
    History &h = history(int(state.range(0)));
    const QString path = reportPath(h, key, days);
    for (auto _ : state) {
        const QByteArray body = h.get(path);
        if (!body.startsWith("{\"data\":")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
    }
}
#define HISTORY_REPORT(name, key)                                                                              \
    BENCHMARK_CAPTURE(BM_HistoryReport, name##30Days, key, 30)                                                 \
        ->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();                               \
    BENCHMARK_CAPTURE(BM_HistoryReport, name##365Days, key, 365)                                               \
        ->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()
HISTORY_REPORT(TopProducts, "top_products");
HISTORY_REPORT(ProductSales, "product_sales");
HISTORY_REPORT(SalesSummary, "sales_summary");
HISTORY_REPORT(ProfitLoss, "profit_loss");
HISTORY_REPORT(PaymentMethods, "payment_methods");
HISTORY_REPORT(TopCustomers, "top_customers");
HISTORY_REPORT(SalesByUser, "sales_by_user");
HISTORY_REPORT(Registers, "registers");
HISTORY_REPORT(Expenses, "expenses");
HISTORY_REPORT(Tax, "tax");
#undef HISTORY_REPORT

// The till's reports page for the last 30 days: its two cards, top products (ten rows) and the
// sales summary, asked one after the other. Goal: < 300 ms.
void BM_HistoryReportTillPage(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    const QString products = reportPath(h, "top_products", 30, "&limit=10");
    const QString summary = reportPath(h, "sales_summary", 30);
    for (auto _ : state) {
        for (const QString &path : {products, summary}) {
            const QByteArray body = h.get(path);
            if (!body.startsWith("{\"data\":")) {
                state.SkipWithError(body.left(200).constData());
                return;
            }
        }
    }
}
BENCHMARK(BM_HistoryReportTillPage)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A till's sale look-up asked while another till's 365-day top products runs: the look-up's own
// time, from its request to its answer (the report is sent first, and the look-up once the
// report had 50 ms to reach the program). Goal: < 100 ms.
void BM_HistoryLookupDuringReport(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    const QString report = reportPath(h, "top_products", 365);
    std::mt19937 random(73);
    std::uniform_int_distribution<int> days(0, h.days() - 1);
    std::uniform_int_distribution<int> sales(0, History::kPerDay / 2 - 1);
    const QByteArray authorization = h.authorization();
    for (auto _ : state) {
        QNetworkReply *running = h.backend().getLater(report, authorization);
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        QElapsedTimer clock;
        clock.start();
        const QByteArray body =
            h.get(QStringLiteral("connector/api/sell/") + History::invoiceOf(h.day(days(random)), 1, sales(random)));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const bool reportStillRunning = !running->isFinished();
        quillomar::bench::BackendProcess::finish(running);
        if (!body.startsWith("{\"data\":[{")) {
            state.SkipWithError(body.left(200).constData());
            break;
        }
        state.counters["report_still_running"] += reportStillRunning ? 1 : 0;
    }
}
BENCHMARK(BM_HistoryLookupDuringReport)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// The program started again on the history, then asked every dated report over 365 days: the
// most it held at once (goal < 300 MB) and what it holds five seconds after the last one (goal
// < 150 MB).
void BM_HistoryReportMemory(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double peak = 0;
    double rest = 0;
    for (auto _ : state) {
        h.start();
        if (!h.ready()) {
            state.SkipWithError("the program did not start on the history");
            return;
        }
        for (const char *key : {"top_products", "product_sales", "sales_summary", "profit_loss", "payment_methods",
                                "top_customers", "sales_by_user", "registers", "expenses", "tax"})
            h.get(reportPath(h, key, 365));
        QThread::sleep(5);
        rest = std::max(rest, h.backend().residentMegabytes());
        peak = std::max(peak, h.backend().peakMegabytes());
    }
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_rest_mb"] = rest;
}
BENCHMARK(BM_HistoryReportMemory)->Arg(30000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A batch of 10 sales uploaded on top of the history (each adds to it), with a register open.
void BM_HistoryUploadBatch(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    std::mt19937 random(71);
    std::uniform_int_distribution<int> product(1, kProducts);
    static int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray body =
            tillBatch(QStringLiteral("HU%1-%2").arg(h.sales()).arg(batch++), 0, 10, [&] { return product(random); });
        state.ResumeTiming();
        const QByteArray reply = h.post(QStringLiteral("connector/api/sync-manger"), body);
        if (!allAccepted(reply, 10)) {
            state.SkipWithError(reply.left(200).constData());
            break;
        }
    }
}
BENCHMARK(BM_HistoryUploadBatch)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The stock report of the 100,000-product shop (120,000 variations at its two branches: 240,000
// rows) after `sales` sales, asked of the program started afresh: the time it takes, the most
// memory the program held while making and sending it (VmHWM; the start itself holds some
// 16 MB) and what it holds five seconds after the answer came. Goals: a peak under 300 MB and
// under 150 MB at rest.
void BM_HistoryReportStock(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    double peak = 0;
    double rest = 0;
    double megabytes = 0;
    for (auto _ : state) {
        h.start();
        if (!h.ready()) {
            state.SkipWithError("the program did not start on the history");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const QByteArray body = h.get(QStringLiteral("connector/api/pos/reports/stock"));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!body.startsWith("{\"data\":")) {
            state.SkipWithError(body.left(200).constData());
            return;
        }
        megabytes = double(body.size()) / (1024 * 1024);
        peak = std::max(peak, h.backend().peakMegabytes());
        QThread::sleep(5);
        rest = std::max(rest, h.backend().residentMegabytes());
    }
    state.counters["rss_mb_peak"] = peak;
    state.counters["rss_mb_5s_after"] = rest;
    state.counters["reply_mb"] = megabytes;
}
BENCHMARK(BM_HistoryReportStock)->Arg(0)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The program's first start on the history as an earlier version left it (its uploads without
// the keys they are found by, nothing counted over them kept, no schema version), a copy made
// anew for each start: the time until it listens, the most memory it held meanwhile (VmHWM) and
// what it holds five seconds after. Goal: it gives back what bringing the file up took (at rest
// as after a start on a file of this version, BM_HistoryStart).
void BM_HistoryStartOnEarlierFile(benchmark::State &state)
{
    History &h = history(int(state.range(0)));
    using quillomar::backend::BackendStore;
    const QString earlier = h.file() + QStringLiteral(".earlier");
    const QString working = h.file() + QStringLiteral(".earlier-start");
    if (!QFile::exists(earlier)) {
        const QString made = earlier + QStringLiteral(".part");
        QFile::remove(made);
        BackendStore(h.file(), 1).run(("VACUUM INTO '" + made.toStdString() + "'").c_str());
        {
            // Opened at this version (no step to run), then left as an earlier one.
            BackendStore copy(made, 1);
            copy.run("UPDATE uploads SET keyed = 0, is_current = 0, invoice_no = NULL, parent = NULL, day = NULL, "
                     "suspended = 0; DELETE FROM stock_taken; DROP TABLE sales_days; DROP TABLE sales_day_groups; "
                     "DELETE FROM business_settings WHERE key = 'report_figures'; PRAGMA user_version = 0");
            copy.checkpoint();
        }
        QFile::rename(made, earlier);
    }
    double peak = 0;
    double rest = 0;
    for (auto _ : state) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(working + QLatin1String(suffix));
        QFile::copy(earlier, working);
        quillomar::bench::BackendProcess backend(working, kProducts);
        if (!backend.running()) {
            state.SkipWithError("the program did not start on the earlier file");
            return;
        }
        state.SetIterationTime(backend.startSeconds());
        peak = std::max(peak, backend.peakMegabytes());
        QThread::sleep(5);
        rest = std::max(rest, backend.residentMegabytes());
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(working + QLatin1String(suffix));
    state.counters["rss_mb_peak"] = peak;
    state.counters["rss_mb_5s_after"] = rest;
}
BENCHMARK(BM_HistoryStartOnEarlierFile)->Arg(30000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Programs on the shop's machine pipelining the largest catalogue page (5,000 products, about
// 20 MB of text) and never reading an answer: 256 connections, 32 from each of eight loopback
// addresses of their own (127.0.0.2 to 127.0.0.9), each sending its request over and over as
// fast as the system takes it, with a small receive window so that the answers stay with the
// back-end. Meanwhile the till (127.0.0.1) signs in, uploads a sale and reads a page of 500
// products. Counters: the back-end's resident memory at rest before (rss_rest_mb), the most
// it held while the pipeliners ran for 10 seconds (rss_peak_mb) and the difference
// (rss_above_rest_mb; goal < 150 MB); the till's three requests together (till_ms) and whether
// each was answered whole (till_served). The back-end is the program, a process of its own, on
// a 5,000-product file made for the run.
// 18 December 2026, other helpers' builds and tests running (load 10 to 12), three runs each in
// turns, the version that made each page whole before it was sent, then pages made in pieces:
//   rss_above_rest_mb   before 1,168 / 1,312 / 1,190   now 115.0 / 114.6 / 114.4 (rest 18.7 MB)
//   till_ms             before 325 / 269 / 341          now 279 / 292 / 312
// On a busy machine (busy-machine -c 0-4, the benchmark on cores 6 and 7, the back-end on the
// busy ones; load 12 to 25), two runs each: before 261 / 270 MB (fewer pages made in the 10 s),
// now 79 / 65 MB; till_ms before 2,049 / 1,731, now 1,478 / 1,971. What a connection holds now
// is its read chunk and what its socket read (128 KiB each) and about two pieces (64 KiB) of
// its answer: 256 of them about 115 MB, however long they pipeline.
void BM_PipelinersOfTheLargestPages(benchmark::State &state)
{
    constexpr int kConnections = 256;
    constexpr int kCatalogue = 5000;
    QTemporaryDir folder;
    quillomar::bench::BackendProcess backend(folder.filePath(QStringLiteral("pipelined.sqlite")), kCatalogue);
    const QByteArray session = backend.signIn();
    if (!backend.running() || session.isEmpty()) {
        state.SkipWithError("the back-end did not start");
        return;
    }
    const quint16 port = quint16(backend.origin().port());
    const std::string page = "GET /public/connector/api/new_product?page=1&per_page=5000 HTTP/1.1\r\nHost: 127.0.0.1:"
                             + std::to_string(port) + "\r\nAuthorization: " + session.toStdString() + "\r\n\r\n";
    std::string stream;
    while (stream.size() < 64 * 1024)
        stream += page;
    for (auto _ : state) {
        QThread::sleep(1);
        const double rest = backend.residentMegabytes();
        std::atomic<bool> stop{false};
        std::atomic<double> peak{rest};
        // A version that makes each page whole can take gigabytes: the pipeliners stop once the
        // back-end holds 2 GB, so that the machine's other work goes on (stopped_at_2gb).
        std::atomic<bool> stopped{false};
        std::thread watch([&] {
            while (!stop) {
                const double now = backend.residentMegabytes();
                if (now > peak)
                    peak = now;
                if (now > 2048)
                    stopped = stop = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::thread pipeliners([&] {
            std::vector<int> fds;
            std::vector<std::size_t> at;
            for (int i = 0; i < kConnections; ++i) {
                const int fd = socketFrom("127.0.0." + std::to_string(2 + i / 32), port, 4096);
                if (fd < 0)
                    continue;
                fds.push_back(fd);
                at.push_back(0);
            }
            while (!stop) {
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    const ssize_t n = ::send(fds[i], stream.data() + at[i], stream.size() - at[i], MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (n > 0)
                        at[i] = (at[i] + std::size_t(n)) % stream.size();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            for (const int fd : fds)
                ::close(fd);
        });
        // The pipeliners' first pages are under way before the till comes.
        QThread::msleep(500);
        QElapsedTimer till;
        till.start();
        const QByteArray signedIn = backend.signIn();
        const std::string invoice = "PIPE-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        const QByteArray sale = QByteArray::fromStdString(
            R"({"sell_requests":[{"sells":[{"invoice_no":")" + invoice + R"(","local_id":")" + invoice
            + R"(","location_id":"1","status":"final","final_total":11.5,"products":[{"product_id":1,"variation_id":3,)"
            + R"("quantity":1,"unit_price":10,"unit_price_inc_tax":11.5}],"payments":[{"amount":11.5,"method":"cash"}]}]}]})");
        const QByteArray uploaded = backend.post(QStringLiteral("connector/api/sync-manger"), sale, signedIn);
        const QByteArray read = backend.get(QStringLiteral("connector/api/new_product?page=2&per_page=500"), signedIn);
        const double tillMs = double(till.nsecsElapsed()) / 1e6;
        const bool served = !signedIn.isEmpty() && uploaded.contains("\"status_code\":200") && read.startsWith("{\"data\":[{")
                            && read.endsWith("}");
        // 10 seconds of the pipeliners: a version that makes each page whole grows all along.
        while (till.elapsed() < 10000 && !stop)
            QThread::msleep(50);
        stop = true;
        pipeliners.join();
        watch.join();
        state.SetIterationTime(tillMs / 1000);
        state.counters["rss_rest_mb"] = rest;
        state.counters["rss_peak_mb"] = peak.load();
        state.counters["rss_above_rest_mb"] = peak.load() - rest;
        state.counters["till_ms"] = tillMs;
        state.counters["till_served"] = served ? 1 : 0;
        state.counters["stopped_at_2gb"] = stopped ? 1 : 0;
    }
}
BENCHMARK(BM_PipelinersOfTheLargestPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    return quillomar::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
