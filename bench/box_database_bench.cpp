// The box database on the paths a cashier waits on: opening a large catalogue box at start,
// one durable put of a sale, listing a box in key order.
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/models/brand_list.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <unistd.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

namespace quillomar {
namespace {

// A record of texts and reals, numbered texts first.
template <int Id, int Texts, int Reals>
struct FlatRecord final : StoredObject {
    static constexpr int kTypeId = Id;
    std::array<std::optional<QString>, Texts> texts;
    std::array<std::optional<double>, Reals> reals;
    int recordTypeId() const override { return Id; }
};

template <typename R>
class FlatAdapter final : public RecordAdapter<R> {
protected:
    void writeRecord(BinaryWriter &writer, const R &r) const override
    {
        auto fields = writer.beginFields();
        for (std::size_t i = 0; i < r.texts.size(); ++i)
            fields.text(std::uint8_t(i), r.texts[i]);
        for (std::size_t i = 0; i < r.reals.size(); ++i)
            fields.real(std::uint8_t(r.texts.size() + i), r.reals[i]);
    }
    std::shared_ptr<R> readRecord(const FieldSet &fields) const override
    {
        auto r = std::make_shared<R>();
        for (std::size_t i = 0; i < r->texts.size(); ++i)
            r->texts[i] = fields.optText(std::uint8_t(i));
        for (std::size_t i = 0; i < r->reals.size(); ++i)
            r->reals[i] = fields.optReal(std::uint8_t(r->texts.size() + i));
        return r;
    }
};

using SmallRecord = FlatRecord<46, 8, 0>;     // unit, category, tax
using LocationRecord = FlatRecord<50, 6, 0>;  // product location
using VariationRecord = FlatRecord<13, 20, 5>;
using SaleLineRecord = FlatRecord<26, 22, 6>;
using PaymentRecord = FlatRecord<27, 12, 2>;

// Shaped like a downloaded product: 43 texts, two variations, brand, unit, category, tax,
// two locations and a flag (52 fields).
struct ProductRecord final : StoredObject {
    static constexpr int kTypeId = 1;
    std::array<std::optional<QString>, 43> texts;
    std::vector<std::shared_ptr<const VariationRecord>> variations;
    std::shared_ptr<const BrandList> brand;
    std::shared_ptr<const SmallRecord> unit, category, tax;
    std::vector<std::shared_ptr<const LocationRecord>> locations;
    bool synced = true;
    int recordTypeId() const override { return kTypeId; }
};

class ProductAdapter final : public RecordAdapter<ProductRecord> {
protected:
    void writeRecord(BinaryWriter &writer, const ProductRecord &r) const override
    {
        auto fields = writer.beginFields();
        for (int i = 0; i < 37; ++i)
            fields.text(std::uint8_t(i), r.texts[std::size_t(i)]);
        fields.records(37, r.variations).record(38, r.brand).record(39, r.unit);
        fields.record(40, r.category).text(41, r.texts[37]).record(42, r.tax);
        fields.records(43, r.locations).absent(44).absent(45);
        for (int i = 46; i <= 50; ++i)
            fields.text(std::uint8_t(i), r.texts[std::size_t(i - 8)]);
        fields.flag(51, r.synced);
    }
    std::shared_ptr<ProductRecord> readRecord(const FieldSet &f) const override
    {
        auto r = std::make_shared<ProductRecord>();
        for (int i = 0; i < 37; ++i)
            r->texts[std::size_t(i)] = f.optText(std::uint8_t(i));
        r->variations = f.optRecordList<VariationRecord>(37).value_or(decltype(r->variations){});
        r->brand = f.optRecord<BrandList>(38);
        r->unit = f.optRecord<SmallRecord>(39);
        r->category = f.optRecord<SmallRecord>(40);
        r->texts[37] = f.optText(41);
        r->tax = f.optRecord<SmallRecord>(42);
        r->locations = f.optRecordList<LocationRecord>(43).value_or(decltype(r->locations){});
        for (int i = 46; i <= 50; ++i)
            r->texts[std::size_t(i - 8)] = f.optText(std::uint8_t(i));
        r->synced = f.flag(51);
        return r;
    }
};

// Shaped like a stored sale: 50 scalar fields, five lines, two payments.
struct SaleRecord final : StoredObject {
    static constexpr int kTypeId = 39;
    std::array<std::optional<QString>, 40> texts;
    std::array<std::optional<double>, 10> reals;
    std::vector<std::shared_ptr<const SaleLineRecord>> lines;
    std::vector<std::shared_ptr<const PaymentRecord>> payments;
    int recordTypeId() const override { return kTypeId; }
};

class SaleAdapter final : public RecordAdapter<SaleRecord> {
protected:
    void writeRecord(BinaryWriter &writer, const SaleRecord &r) const override
    {
        auto fields = writer.beginFields();
        for (std::size_t i = 0; i < 40; ++i)
            fields.text(std::uint8_t(i), r.texts[i]);
        fields.records(40, r.lines).records(41, r.payments).flag(42, false);
        for (std::size_t i = 0; i < 10; ++i)
            fields.real(std::uint8_t(43 + i), r.reals[i]);
    }
    std::shared_ptr<SaleRecord> readRecord(const FieldSet &) const override
    {
        return std::make_shared<SaleRecord>();
    }
};

QString word(std::mt19937 &random, int minLength, int maxLength)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz شاي قهوة");
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter(0, int(letters.size()) - 1);
    QString out;
    for (int i = length(random); i > 0; --i)
        out += letters[letter(random)];
    return out;
}

template <typename R>
std::shared_ptr<R> flat(std::mt19937 &random)
{
    auto r = std::make_shared<R>();
    std::bernoulli_distribution present(0.75);
    for (auto &text : r->texts)
        if (present(random))
            text = word(random, 1, 14);
    for (auto &real : r->reals)
        real = std::uniform_real_distribution<double>(0, 500)(random);
    return r;
}

std::shared_ptr<const ProductRecord> makeProduct(std::mt19937 &random, int id)
{
    auto p = std::make_shared<ProductRecord>();
    std::bernoulli_distribution present(0.7);
    for (auto &text : p->texts)
        if (present(random))
            text = word(random, 1, 16);
    p->texts[0] = QString::number(id);
    p->texts[1] = word(random, 8, 40);
    p->texts[25] = word(random, 40, 160); // description
    p->variations = {flat<VariationRecord>(random), flat<VariationRecord>(random)};
    auto brand = std::make_shared<BrandList>();
    brand->id = QString::number(id % 50);
    brand->name = word(random, 3, 12);
    p->brand = brand;
    p->unit = flat<SmallRecord>(random);
    p->category = flat<SmallRecord>(random);
    p->tax = flat<SmallRecord>(random);
    p->locations = {flat<LocationRecord>(random), flat<LocationRecord>(random)};
    return p;
}

std::shared_ptr<const SaleRecord> makeSale(std::mt19937 &random)
{
    auto sale = std::make_shared<SaleRecord>();
    for (auto &text : sale->texts)
        text = word(random, 1, 12);
    for (auto &real : sale->reals)
        real = std::uniform_real_distribution<double>(0, 500)(random);
    for (int i = 0; i < 5; ++i)
        sale->lines.push_back(flat<SaleLineRecord>(random));
    for (int i = 0; i < 2; ++i)
        sale->payments.push_back(flat<PaymentRecord>(random));
    return sale;
}

std::shared_ptr<AdapterRegistry> benchRegistry()
{
    auto registry = std::make_shared<AdapterRegistry>();
    registry->registerAdapter<BrandListAdapter>();
    registry->registerAdapter<FlatAdapter<SmallRecord>>();
    registry->registerAdapter<FlatAdapter<LocationRecord>>();
    registry->registerAdapter<FlatAdapter<VariationRecord>>();
    registry->registerAdapter<FlatAdapter<SaleLineRecord>>();
    registry->registerAdapter<FlatAdapter<PaymentRecord>>();
    registry->registerAdapter<ProductAdapter>();
    registry->registerAdapter<SaleAdapter>();
    return registry;
}

constexpr int kListSizes[] = {25000, 50000, 100000};

QString productBoxName(int size)
{
    return size == 100000 ? QStringLiteral("products") : QStringLiteral("products_%1").arg(size);
}

// Writes the benchmark's database: the box "products" with 100,000 products and boxes
// "products_<n>" of smaller sizes for the listing. Runs in a process of its own (see main).
int generate(const QString &file)
{
    auto registry = benchRegistry();
    auto db = BoxDatabase::open(file, registry);
    std::mt19937 random(7);
    for (int size : kListSizes) {
        Box &box = db->openBox(productBoxName(size), ProductRecord::kTypeId);
        std::vector<int> ids(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            ids[std::size_t(i)] = i + 1;
        std::shuffle(ids.begin(), ids.end(), random);
        db->transaction([&] {
            for (int id : ids)
                box.put(QString::number(id), makeProduct(random, id));
        });
    }
    db->openBox(QStringLiteral("SellsRequest"), SaleRecord::kTypeId);
    return 0;
}

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Opens the box "products" once, as a start-up does, and prints the wall and CPU seconds and
// the resident memory. With "serial", decoding stays on this thread.
int openOnce(const QString &file, bool serial, bool prefault)
{
    if (serial)
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    if (prefault) {
        // Hands this process its memory before the clock starts (blocks from the heap, touched,
        // freed and kept), so that the opening measures reading and decoding alone and not the
        // cost of new pages, which on a loaded virtual machine dwarfs everything else. Threads
        // that end leave their allocator arenas, filled the same way, to the pool's threads.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        mallopt(M_TOP_PAD, 64 * 1024 * 1024);
        const auto fill = [](int megabytes) {
            std::vector<char *> blocks;
            for (int i = 0; i < megabytes / 4; ++i) {
                blocks.push_back(static_cast<char *>(std::malloc(4 * 1024 * 1024)));
                std::memset(blocks.back(), 1, 4 * 1024 * 1024);
            }
            for (char *block : blocks)
                std::free(block);
        };
        const int threads = serial ? 0 : QThreadPool::globalInstance()->maxThreadCount();
        fill(threads ? 400 : 1440);
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&] { fill(1200 / threads + 40); });
        for (auto &worker : workers)
            worker.join();
    }
    auto registry = benchRegistry();
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto db = BoxDatabase::open(file, registry);
    Box &box = db->openBox(QStringLiteral("products"), ProductRecord::kTypeId);
    const auto end = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds() - cpuBefore;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %.6f %lld %ld\n", std::chrono::duration<double>(end - start).count(), cpu,
                static_cast<long long>(box.length()), usage.ru_maxrss);
    std::fflush(stdout);
    std::_Exit(0); // the records need not be freed one by one
}

std::string selfPath;

struct Fixture {
    QTemporaryDir dir;
    QString file;
    std::shared_ptr<AdapterRegistry> registry = benchRegistry();
    std::unique_ptr<BoxDatabase> db;

    static Fixture &instance()
    {
        static Fixture fixture;
        return fixture;
    }
    Fixture()
    {
        file = dir.filePath(QStringLiteral("boxes.sqlite3"));
        const std::string command =
            "'" + selfPath + "' --generate '" + file.toStdString() + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    BoxDatabase &open()
    {
        if (!db) {
            db = BoxDatabase::open(file, registry);
            db->openBox(QStringLiteral("SellsRequest"), SaleRecord::kTypeId);
        }
        return *db;
    }
};

// Opening the box in a freshly started process, as at start-up. Argument: 0 decodes on the
// thread pool, 1 on one thread; 2 and 3 the same with the memory handed over beforehand.
void BM_OpenProductBox(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    double cpuTotal = 0;
    long long records = 0;
    long maxRssKb = 0;
    for (auto _ : state) {
        const std::string command = "'" + selfPath + "' --open-once '"
            + fixture.file.toStdString() + "' "
            + std::array{"parallel", "serial", "parallel-prefaulted",
                         "serial-prefaulted"}[std::size_t(state.range(0))];
        FILE *child = popen(command.c_str(), "r");
        double wall = 0, cpu = 0;
        if (!child
            || std::fscanf(child, "%lf %lf %lld %ld", &wall, &cpu, &records, &maxRssKb) != 4) {
            state.SkipWithError("the opening process failed");
            break;
        }
        pclose(child);
        state.SetIterationTime(wall);
        cpuTotal += cpu;
    }
    state.counters["records"] = double(records);
    // CPU time of all threads (decoding runs on the thread pool).
    state.counters["all_threads_cpu_ms"] = 1000 * cpuTotal / double(state.iterations());
    state.counters["max_rss_mb"] = double(maxRssKb) / 1024;
    BinaryWriter w(fixture.registry.get());
    std::mt19937 random(7);
    w.writeRecord(*makeProduct(random, 1));
    state.counters["bytes_per_record"] = double(w.bytes().size());
}
BENCHMARK(BM_OpenProductBox)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening the box again in this process: the memory of the previous opening is reused, so this
// is the reading and decoding alone, without the operating system's cost of new memory.
void BM_ReopenProductBoxWarmHeap(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    double processCpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        auto db = BoxDatabase::open(fixture.file, fixture.registry);
        Box &box = db->openBox(QStringLiteral("products"), ProductRecord::kTypeId);
        benchmark::DoNotOptimize(&box);
        processCpu += processCpuSeconds() - cpuBefore;
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["all_threads_cpu_ms"] = 1000 * processCpu / double(state.iterations());
}
BENCHMARK(BM_ReopenProductBoxWarmHeap)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_DurablePutOfASale(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    BoxDatabase &db = fixture.open();
    db.openBox(QStringLiteral("products"), ProductRecord::kTypeId); // a full database
    Box &sales = db.box(QStringLiteral("SellsRequest"));
    std::mt19937 random(11);
    std::vector<double> millis;
    int invoice = 0;
    for (auto _ : state) {
        auto sale = makeSale(random);
        const QString key = QStringLiteral("INV-%1").arg(++invoice);
        const auto start = std::chrono::steady_clock::now();
        sales.put(key, sale);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p90_ms"] = millis[millis.size() * 9 / 10];
    state.counters["max_ms"] = millis.back();
    BinaryWriter w(fixture.registry.get());
    w.writeRecord(*makeSale(random));
    state.counters["bytes_per_sale"] = double(w.bytes().size());
}
BENCHMARK(BM_DurablePutOfASale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ListBoxInKeyOrder(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    BoxDatabase &db = fixture.open();
    const int size = int(state.range(0));
    Box &box = db.openBox(productBoxName(size), ProductRecord::kTypeId);
    for (auto _ : state) {
        const auto keys = box.keys();
        const auto values = box.values<ProductRecord>();
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * size);
    state.counters["ns_per_record"] = benchmark::Counter(
        double(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListBoxInKeyOrder)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    using namespace quillomar;
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--open-once") == 0)
        return openOnce(QString::fromLocal8Bit(argv[2]), false, false);
    if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0)
        return openOnce(QString::fromLocal8Bit(argv[2]), std::strncmp(argv[3], "serial", 6) == 0,
                        std::strstr(argv[3], "prefaulted") != nullptr);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    selfPath = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
