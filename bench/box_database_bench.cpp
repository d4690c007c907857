// The box database on the paths a cashier waits on: opening a large catalogue box at start,
// one durable put of a sale, reading a whole box.
//
// BM_OpenProductBox100k opens the store that the application's start-up download writes from
// the local back-end's shop of 100,000 products (see bench_shop.h; the back-end and the download
// run once per program, before the benchmark, and are not measured). The other benchmarks use
// two generated catalogues of 100,000 products. "catalogue" holds the application's own
// product records as a shop's back-end sends them: unique ids, names and SKUs, a price row and
// stock row per product, and the few brands, units, categories, taxes, dates and flags that a
// shop's products share. "products" is the worst case: records of the same shape whose every
// text is random, so that nothing repeats.
//
// A typed box keeps each record's stored bytes (about 1.5 KB a product) and decodes a record
// when it is read; opening decodes every record once on the thread pool, only to find those to
// quarantine, and drops it. (Since then: a typed box keeps its records in the file, and a large
// box opens from the index cache beside the file when the last close left the file as it is; see
// BM_OpenProductBox100k.) Measured (8-core VM, Debian 12, GCC 12 RelWithDebInfo; 2 cores
// with taskset -c 0,1 on the whole program; other builds running beside, load average 5 to 12):
//
//   BM_OpenProductBox100k       over the store that the start-up download of the local
//                               back-end's 100,000 products writes (products and variations,
//                               220,000 records, a 356 MB file), every box of the application
//                               opened as at start, in a fresh process, until every box is
//                               ready: with the index cache (keys, rows and index values of the
//                               large boxes, 61 MB beside the file) the variations are read
//                               while the database opens and the products on the thread pool
//                               meanwhile. 15 December 2026, load average 1.4: 8 cores: 691 ms
//                               process, 544 ms opening, 548 ms CPU, peak RSS 206 MB (uncached:
//                               1.12 s); load 5 (others building): 8 cores 683 ms opening, 2 cores
//                               741 ms, 206 MB (uncached: 1.91 and 2.83 s); load 13, 8 cores:
//                               1.38 s. The two readers hardly overlap (CPU
//                               equals the wall time): most likely because the C library grows
//                               a pool thread's heap a page at a time, each step holding the
//                               interface thread's page faults; most of the opening is still
//                               the allocation of 220,000 keys and their index values. (Before,
//                               every box read on the interface thread, load 4 to 5: 8 cores
//                               555 ms opening, 2 cores 516 ms, 206 MB.) Goal: under 0.5 s on
//                               8 cores, 1 s on 2, 300 MB: it holds on 2 cores and for memory.
//                               With the keys and index values in blocks of the box's own as
//                               well, nothing else running (load 1.2): 8 cores 442 ms opening,
//                               592 ms process, peak RSS 185 MB (uncached 1.30 s); 2 cores
//                               470 ms opening, 185 MB. The goal holds.
//                               Over the generated
//                               catalogue of products alone (151 MB, as measured before):
//                               252 to 273 ms process, 227 to 248 ms opening, 1.3 s CPU, peak
//                               RSS 237 MB; 2 cores: 673 ms process, 650 ms opening, peak RSS
//                               232 MB (load average 5 to 12; before the box indexes, same
//                               machine and load: 249 ms, 625 ms on 2 cores, 217 MB; they add
//                               each product's name and index values, about 200 bytes a product)
//   BM_PendingWorkCheck100k     1 us (first check after opening, which builds the indexes:
//                               5 ms); before the indexes, decoding every product: 340 to
//                               360 ms on 8 cores, 1.17 to 1.24 s on 2
//   BM_ProductNameLookup100k    0.15 us (first look-up after opening, which builds the name
//                               index: 44 ms; no resident memory added, it reuses what the
//                               opening's decoding let go)
//   BM_OpenRandomProductBox100k 8 cores: 381 ms, peak RSS 227 MB; 2 cores: 1.03 to 1.10 s
//   BM_ProductValues100k/0      8 cores: 490 to 920 ms; 2 cores: 880 to 970 ms. Holding all
//                               100,000 decoded products adds 616 MB resident, and the C
//                               library keeps 430 to 620 MB of it after they are let go
//   BM_ProductValues100k/1      8 to 20 ms (the instances in use come back)
//   BM_ForEachProduct100k       8 cores: 345 to 700 ms; 2 cores: 1.0 to 1.2 s; leaves 20 to
//                               60 MB resident
//   BM_DurablePutSale           median 0.15 to 0.18 ms (goal: under 1 ms)
//   BM_ListBoxInKeyOrder        9 to 16 us a record (every record decoded on each listing)
#include "bench_main.h"
#include "bench_shop.h"

#include "binding/box_table.h"
#include "features/core/data/model/config_model.h"
#include "features/local_account/data/local_account_boxes.h"
#include "features/products/data/repository/product_repository.h"
#include "features/products/data/product_model.h"
#include "packages/cache_storage/key_value_store.h"
#include "packages/cache_storage/preference_keys.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/box_index_cache.h"
#include "packages/pos_caching/boxes/pos_box_manager.h"
#include "packages/pos_caching/models/brand_list.h"
#include "features/splash/startup_cache_guard.h"
#include "networking/base_http_service.h"
#include "packages/secure_store/protected_store.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <unistd.h>

#include <signal.h>
#include <sys/prctl.h>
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

std::shared_ptr<AdapterRegistry> appRegistry()
{
    auto registry = std::make_shared<AdapterRegistry>();
    // The catalogue has no protected fields; the adapters still get a store as at start-up.
    PosBoxManager::registerAdapters(*registry, appBoxTable(std::make_shared<InMemoryProtectedStore>()));
    return registry;
}

// The indexes that the application's box "products" keeps: the catalogue is opened as the
// application opens it.
std::vector<BoxIndex> appProductIndexes()
{
    std::vector<BoxIndex> out;
    for (const auto &index : appBoxTable(std::make_shared<InMemoryProtectedStore>()).indexes) {
        if (std::strcmp(index.box, "products") == 0)
            out.push_back(index.index);
    }
    return out;
}

// One product as a shop's back-end sends it: a single product with its price row, stock at
// one location, and shared brand, unit, category, tax and location.
nlohmann::json backendProduct(std::mt19937 &random, int id)
{
    using nlohmann::json;
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const int brandId = 1 + pick(random) % 40;
    const int unitId = 1 + pick(random) % 6;
    const int categoryId = 1 + pick(random) % 120;
    const int taxId = 1 + pick(random) % 3;
    const std::string stamp = "2025-0" + std::to_string(1 + id % 9) + "-1" + std::to_string(id % 7)
        + " 09:3" + std::to_string(id % 4) + ":00";
    const std::string sku = "SKU-" + std::to_string(100000 + id);
    const double price = 0.5 + double(pick(random) % 20000) / 100;
    const auto money = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", value);
        return std::string(text);
    };
    const json location = {
        {"id", 1}, {"business_id", 1}, {"location_id", "BL0001"}, {"name", "Main store"},
        {"landmark", "Market street"}, {"country", "Egypt"}, {"state", "Cairo"},
        {"city", "Cairo"}, {"zip_code", "11511"}, {"invoice_scheme_id", 1},
        {"invoice_layout_id", 1}, {"sale_invoice_layout_id", 1},
        {"selling_price_group_id", nullptr}, {"print_receipt_on_invoice", 1},
        {"receipt_printer_type", "browser"}, {"printer_id", nullptr}, {"mobile", "0100000000"},
        {"alternate_number", ""}, {"email", "shop@example.test"}, {"website", ""},
        {"featured_products", nullptr}, {"is_active", 1}, {"default_payment_accounts",
        "{\"cash\":{\"is_enabled\":\"1\",\"account\":null}}"},
        {"custom_field1", nullptr}, {"deleted_at", nullptr},
        {"created_at", "2024-11-02 08:00:00"}, {"updated_at", "2024-11-02 08:00:00"},
        {"pivot", {{"product_id", id}, {"location_id", 1}}}};
    const json row = {
        {"id", 200000 + id}, {"name", "DUMMY"}, {"product_id", id}, {"sub_sku", sku},
        {"product_variation_id", 100000 + id}, {"variation_value_id", nullptr},
        {"default_purchase_price", money(price * 0.8)}, {"dpp_inc_tax", money(price * 0.92)},
        {"profit_percent", "25.0000"}, {"default_sell_price", money(price)},
        {"sell_price_inc_tax", money(price * 1.14)}, {"created_at", stamp},
        {"updated_at", stamp}, {"media", json::array()}, {"discounts", json::array()},
        {"selling_price_group", json::array()},
        {"variation_location_details", json::array({{
            {"id", 300000 + id}, {"product_id", id}, {"product_variation_id", 100000 + id},
            {"variation_id", 200000 + id}, {"location_id", 1},
            {"qty_available", money(double(pick(random) % 500))}, {"created_at", stamp},
            {"updated_at", stamp}}})}};
    json product = {
        {"id", id}, {"name", "Product " + std::to_string(id) + " " + word(random, 4, 18).toStdString()},
        {"business_id", 1}, {"type", "single"}, {"unit_id", unitId}, {"sub_unit_ids", nullptr},
        {"brand_id", brandId}, {"category_id", categoryId}, {"sub_category_id", nullptr},
        {"tax", taxId}, {"tax_type", "exclusive"}, {"enable_stock", 1},
        {"alert_quantity", "5.0000"}, {"sku", sku}, {"barcode_type", "C128"},
        {"expiry_period", nullptr}, {"expiry_period_type", nullptr}, {"enable_sr_no", 0},
        {"weight", ""}, {"product_custom_field_1", nullptr}, {"image", ""},
        {"woocommerce_media_id", nullptr},
        {"product_description", id % 3 == 0 ? json(word(random, 40, 160).toStdString()) : json()},
        {"created_by", 1}, {"woocommerce_product_id", nullptr}, {"woocommerce_disable_sync", 0},
        {"warranty_id", nullptr}, {"is_inactive", 0}, {"default_location_quantity", nullptr},
        {"not_for_selling", 0}, {"product_buy_note", nullptr}, {"created_at", stamp},
        {"updated_at", stamp}, {"image_url", "https://shop.example.test/img/default.png"},
        {"product_variations", json::array({{
            {"id", 100000 + id}, {"variation_template_id", nullptr}, {"name", "DUMMY"},
            {"product_id", id}, {"is_dummy", 1}, {"created_at", stamp}, {"updated_at", stamp},
            {"variations", json::array({row})}}})},
        {"brand", {{"id", brandId}, {"business_id", 1}, {"name", "Brand " + std::to_string(brandId)},
                   {"description", nullptr}}},
        {"unit", {{"id", unitId}, {"business_id", 1}, {"actual_name", "Unit " + std::to_string(unitId)},
                  {"short_name", "u" + std::to_string(unitId)}, {"allow_decimal", unitId % 2},
                  {"base_unit_id", nullptr}, {"created_by", 1}, {"deleted_at", nullptr},
                  {"created_at", "2024-11-02 08:00:00"}, {"updated_at", "2024-11-02 08:00:00"}}},
        {"category", {{"id", categoryId}, {"name", "Category " + std::to_string(categoryId)},
                      {"business_id", 1}, {"short_code", nullptr}, {"parent_id", 0},
                      {"created_by", 1}, {"category_type", "product"}, {"description", nullptr},
                      {"slug", nullptr}, {"deleted_at", nullptr},
                      {"created_at", "2024-11-02 08:00:00"}, {"updated_at", "2024-11-02 08:00:00"}}},
        {"product_tax", {{"id", taxId}, {"business_id", 1}, {"name", "VAT " + std::to_string(taxId)},
                         {"amount", 5 * taxId}, {"is_tax_group", 0}, {"for_tax_group", 0},
                         {"created_by", 1}, {"woocommerce_tax_rate_id", nullptr},
                         {"deleted_at", nullptr}, {"created_at", "2024-11-02 08:00:00"},
                         {"updated_at", "2024-11-02 08:00:00"}}},
        {"product_locations", json::array({location})}};
    return product;
}

constexpr int kListSizes[] = {25000, 50000, 100000};

QString productBoxName(int size)
{
    return size == 100000 ? QStringLiteral("products") : QStringLiteral("products_%1").arg(size);
}

// The catalogue's database file, alone in a folder of its own so that the application's own
// set-up can open it (it names the file in the folder itself).
QString catalogueFile(const QString &file)
{
    return file + QStringLiteral(".catalogue/") + QLatin1String(PosBoxManager::kDatabaseFileName);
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

    QDir().mkpath(QFileInfo(catalogueFile(file)).absolutePath());
    auto catalogue = BoxDatabase::open(catalogueFile(file), appRegistry());
    Box &products = catalogue->openBox(QStringLiteral("products"), ProductModel::kTypeId);
    std::vector<int> ids(100000);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i) + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    catalogue->transaction([&] {
        for (int id : ids)
            products.put(QString::number(id), ProductModel::fromApi(backendProduct(random, id)));
    });
    return 0;
}

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A line of /proc/self/status in megabytes ("VmHWM": the peak resident memory, "VmRSS": now).
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

// Opens the box "products" once, as a start-up does, and prints the wall and CPU seconds of
// the opening and the peak resident memory of the process in megabytes.
int openOnce(QString file, bool catalogue)
{
    auto registry = catalogue ? appRegistry() : benchRegistry();
    if (catalogue)
        file = catalogueFile(file);
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    auto db = BoxDatabase::open(file, registry);
    Box &box = db->openBox(QStringLiteral("products"), ProductRecord::kTypeId,
                           catalogue ? appProductIndexes() : std::vector<BoxIndex>{});
    const auto end = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds() - cpuBefore;
    std::printf("%.6f %.6f %lld %.3f\n", std::chrono::duration<double>(end - start).count(), cpu,
                static_cast<long long>(box.length()), statusMegabytes("VmHWM"));
    std::fflush(stdout);
    std::_Exit(0); // nothing need be freed one by one
}

// Opens the box database of a downloaded shop (in the folder) as a start-up does, every box of
// the application's table with its indexes, and prints as openOnce does (the records are the
// products' and the variations').
int openStoreOnce(const QString &folder)
{
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const BoxTable table = appBoxTable(std::make_shared<InMemoryProtectedStore>());
    PosBoxManager::openDatabase(folder, table);
    // Until every box is ready: the large ones finish opening on the thread pool.
    for (const BoxSpec &box : table.boxes)
        benchmark::DoNotOptimize(PosBoxManager::box(QString::fromLatin1(box.name)).length());
    const auto end = std::chrono::steady_clock::now();
    const double cpu = processCpuSeconds() - cpuBefore;
    const qsizetype records = PosBoxManager::productBox().length() + PosBoxManager::variationBox().length();
    std::printf("%.6f %.6f %lld %.3f\n", std::chrono::duration<double>(end - start).count(), cpu,
                static_cast<long long>(records), statusMegabytes("VmHWM"));
    std::fflush(stdout);
    // Closed as the application closes it at its end: the close keeps the index cache right
    // for the next start.
    PosBoxManager::closeDatabase();
    std::_Exit(0);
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

// Opening a box of 100,000 products in a freshly started process, as at start-up: the real
// time of the whole process (start, opening, exit). Counters: the opening alone (open_ms),
// the CPU time of all its threads, and the process's peak resident memory.
void openInFreshProcess(benchmark::State &state, bool catalogue)
{
    // The shop's catalogue is the store that the start-up download of the local back-end's
    // 100,000 products wrote; the worst case is the generated file.
    const QString store = catalogue ? bench::downloadedShopStore() : QString();
    if (catalogue && store.isEmpty()) {
        state.SkipWithError("the shop's store could not be downloaded");
        return;
    }
    // The generated file is made only for the worst case.
    Fixture *fixture = catalogue ? nullptr : &Fixture::instance();
    if (fixture)
        fixture->db.reset();
    double openTotal = 0, cpuTotal = 0, peakMb = 0;
    long long records = 0;
    if (catalogue) {
        // A start without the index cache (the first after a download, or after a crash): it
        // decodes every record, and its close writes the cache that every later start reads.
        const QString file = QDir(store).filePath(QLatin1String(PosBoxManager::kDatabaseFileName));
        BoxIndexCache::remove(file);
        const std::string command = "'" + selfPath + "' --open-store '" + store.toStdString() + "'";
        FILE *child = popen(command.c_str(), "r");
        double wall = 0, cpu = 0, peak = 0;
        if (child && std::fscanf(child, "%lf %lf %lld %lf", &wall, &cpu, &records, &peak) == 4) {
            state.counters["uncached_open_ms"] = 1000 * wall;
            state.counters["uncached_peak_rss_mb"] = peak;
        }
        if (child)
            pclose(child);
    }
    for (auto _ : state) {
        const std::string command = catalogue
            ? "'" + selfPath + "' --open-store '" + store.toStdString() + "'"
            : "'" + selfPath + "' --open-once '" + fixture->file.toStdString() + "' random";
        FILE *child = popen(command.c_str(), "r");
        double wall = 0, cpu = 0, peak = 0;
        if (!child
            || std::fscanf(child, "%lf %lf %lld %lf", &wall, &cpu, &records, &peak) != 4) {
            if (child)
                pclose(child);
            state.SkipWithError("the opening process failed");
            break;
        }
        pclose(child);
        openTotal += wall;
        cpuTotal += cpu;
        peakMb = std::max(peakMb, peak);
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["records"] = double(records);
    state.counters["open_ms"] = 1000 * openTotal / iterations;
    state.counters["all_threads_cpu_ms"] = 1000 * cpuTotal / iterations;
    state.counters["peak_rss_mb"] = peakMb;
    std::mt19937 random(7);
    if (catalogue) {
        state.counters["store_mb"] =
            double(QFileInfo(QDir(store).filePath(QLatin1String(PosBoxManager::kDatabaseFileName))).size()) / (1024 * 1024);
    } else {
        BinaryWriter w(fixture->registry.get());
        w.writeRecord(*makeProduct(random, 1));
        state.counters["bytes_per_record"] = double(w.bytes().size());
    }
}

// The store that the start-up download of the local back-end's 100,000 products writes, opened
// whole as at start (products, variations and the other boxes; "records" counts the products
// and variations). Goal: under 0.5 s on 8 cores, under 1 s on 2 (taskset -c 0,1), peak resident
// memory under 300 MB.
void BM_OpenProductBox100k(benchmark::State &state)
{
    openInFreshProcess(state, true);
}
BENCHMARK(BM_OpenProductBox100k)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The worst case: nothing repeats.
void BM_OpenRandomProductBox100k(benchmark::State &state)
{
    openInFreshProcess(state, false);
}
BENCHMARK(BM_OpenRandomProductBox100k)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The back-end address of the program's start in BM_StartToFirstFrame100k: on this machine, but
// nothing listens there.
constexpr char kUnreachableOrigin[] = "http://127.0.0.1:9";

// The folders the program uses under a home, as its environment names them.
// A file or folder of the device's home, by its path relative to it.
QString homePath(const QString &home, const char *relative)
{
    return QDir(home).filePath(QString::fromLatin1(relative));
}

QProcessEnvironment homeEnvironment(const QString &home)
{
    const auto path = [&home](const char *relative) { return homePath(home, relative); };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(".config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(".local/share"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), path("Documents"));
    environment.insert(QStringLiteral("QUILLOMAR_API_ORIGIN"), QString::fromLatin1(kUnreachableOrigin));
    return environment;
}

// Makes the home (an empty folder) of a device that signed in before and whose last start-up
// download completed: the shop's store as its box database, the session token and device
// configuration, and the start-up cache markers that the download writes once it has saved
// everything (written by the same step, for the program's back-end address). Runs in a process
// of its own with the home's environment; 0 when the home is ready.
int makeShopHome(const QString &home)
{
    const QString store = bench::downloadedShopStore();
    if (store.isEmpty())
        return 1;
    const auto path = [&home](const char *relative) { return homePath(home, relative); };
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const char *folder : {"Documents/quillomar/db", ".local/share/quillomar"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    if (!QFile::copy(QDir(store).filePath(QLatin1String(PosBoxManager::kDatabaseFileName)),
                     QDir(path("Documents/quillomar/db")).filePath(QLatin1String(PosBoxManager::kDatabaseFileName))))
        return 1;
    ProtectedStoreOptions options;
    options.directory = path(".local/share/quillomar/protected");
    const auto secrets = QCoro::waitFor(ProtectedStoreManager::open(options));
    QCoro::waitFor(CacheStorageManager::init(path("Documents/quillomar/cache"), secrets));
    QCoro::waitFor(CacheStorageManager::cacheStorage().write(PreferenceKeys::token, "Bearer a-stored-session"));
    // The device configuration is sealed with this home's key.
    QCoro::waitFor(openBoxDatabase(path("Documents/quillomar/db"), secrets));
    PosBoxManager::configBox().put(BoxKey(ConfigModel::kBoxKey),
                                    std::make_shared<ConfigModel>(QStringLiteral("s"), QStringLiteral("c"),
                                                                  QStringLiteral("TH-"), 0, 0, QDateTime()));
    const auto guard = StartupCacheGuard::standard(checkedBaseUrl(defaultBaseUrl()).toString());
    QCoro::waitFor(guard.recordComplete(guard.session()));
    const bool offline = guard.canUseOffline();
    PosBoxManager::closeDatabase();
    CacheStorageManager::setCacheStorage(nullptr);
    return offline ? 0 : 1;
}

// A network manager that answers every question about the connection with "disconnected": the
// platform's network information over it tells the program that the machine is offline. Served
// on the bus that this process takes as the system bus (DBUS_SYSTEM_BUS_ADDRESS).
class DisconnectedNetworkManager final : public QDBusVirtualObject {
public:
    static constexpr char kService[] = "org.freedesktop.NetworkManager";
    static constexpr char kPath[] = "/org/freedesktop/NetworkManager";

    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties"))
            return false;
        // NetworkManager's own numbers: state 20 "disconnected", connectivity 1 "none".
        const QVariantMap properties{{QStringLiteral("State"), 20u},
                                     {QStringLiteral("Connectivity"), 1u},
                                     {QStringLiteral("PrimaryConnectionType"), QString()}};
        const QVariantList arguments = message.arguments();
        if (message.member() == QLatin1String("GetAll"))
            return connection.send(message.createReply(QVariant::fromValue(properties)));
        if (message.member() == QLatin1String("Get") && arguments.size() == 2)
            return connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(properties.value(arguments[1].toString())))));
        return false;
    }
};

int serveDisconnectedNetwork()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    DisconnectedNetworkManager manager;
    if (!bus.isConnected() || !bus.registerService(QLatin1String(DisconnectedNetworkManager::kService))
        || !bus.registerVirtualObject(QLatin1String(DisconnectedNetworkManager::kPath), &manager))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// A process that ends when this one does.
void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A machine without a network, as the platform tells the program: a bus of its own standing for
// the system bus, with a network manager on it that says "disconnected".
class OfflineMachine {
public:
    OfflineMachine()
    {
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
        bus_.setStandardErrorFile(QProcess::nullDevice());
        endWithParent(bus_);
        bus_.start();
        if (!bus_.waitForStarted(10000) || !bus_.waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        manager_.setProcessEnvironment(environment);
        manager_.setProgram(QString::fromStdString(selfPath));
        manager_.setArguments({QStringLiteral("--disconnected-network")});
        endWithParent(manager_);
        manager_.start();
        if (!manager_.waitForStarted(10000) || !manager_.waitForReadyRead(10000)
            || manager_.readLine().trimmed() != "ready")
            address_.clear();
    }
    ~OfflineMachine()
    {
        for (QProcess *process : {&manager_, &bus_}) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
    OfflineMachine(const OfflineMachine &) = delete;
    OfflineMachine &operator=(const OfflineMachine &) = delete;

    bool ready() const { return !address_.isEmpty(); }
    // Puts the bus where a program looks for the system bus.
    void enter(QProcessEnvironment &environment) const
    {
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    }

private:
    QProcess bus_;
    QProcess manager_;
    QString address_;
};

// The seconds from the program's launch to each of its marks (negative when not reached).
struct StartMarks {
    double firstFrame = -1;
    double salesFrame = -1;
};

// With the boxes' keys and index values in blocks of their own as well, 15 December 2026, nothing
// else running (load average 1.2 to 1.5): 8 cores p50 0.68 and 0.70 s, mean 0.69 and 0.74 s (start
// screen 0.53 to 0.57 s); 2 cores p50 0.86 s, max 0.97 s; at load 4 to 5, 8 cores p50 0.87 s.
// Before them, at load average 1.4 to 1.6: 8 cores p50 0.90 s, mean 0.89 s, max
// 0.93 s (start screen 0.70 s); 2 cores (taskset -c 0,1) p50 1.08 s, max 1.10 s (start screen
// 0.88 s). With others building: 8 cores, load 5 to 7: p50 0.97 to 1.10 s, max 1.83 s; load 10 to
// 14: 1.3 to 2.9 s; 2 cores, load 6: p50 1.10 s, max 1.43 s. The goal holds on 2 cores; on 8
// cores the start is 0.1 s over it. By hand at load 9, from the process's start: 0.08 s to main, the
// variations' index values 0.28 s, the catalogue's rows 0.2 s, the branch's sellable rows
// 0.05 s, the sales screen's widgets 0.1 s, its first paint 0.04 s. (Before: to the start
// screen only, load 5: 1.34 s on 8 cores, 1.50 s on 2; to the sales screen, by hand at load 9,
// 1.32 s: the catalogue loaded twice and its scanner index built before the sales screen.)
// The program itself started over the shop's store, as a signed-in device starts on a morning
// without a network: its last start-up download completed, so its start-up cache markers let
// it go to the sales screen on the stored data. It runs in a fresh process (offscreen), the
// platform tells it that the machine is offline, and the back-end's address is unreachable. The
// time is from its launch to the first frame in which the sales screen's catalogue shows its
// tiles (start_screen_ms: to its first frame at all). The start before each run left the
// index cache, as every start that closes cleanly does.
// Goal: under 0.8 s on 8 cores, under 1.5 s on 2 (taskset -c 0,1).
void BM_StartToFirstFrame100k(benchmark::State &state)
{
    static QTemporaryDir home;
    static const bool made = [] {
        if (!home.isValid())
            return false;
        QProcess maker;
        maker.setProcessEnvironment(homeEnvironment(home.path()));
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QString::fromStdString(selfPath), {QStringLiteral("--shop-home"), home.path()});
        return maker.waitForFinished(-1) && maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0;
    }();
    if (!made) {
        state.SkipWithError("the shop's home could not be made");
        return;
    }
    const OfflineMachine machine;
    if (!machine.ready()) {
        state.SkipWithError("no bus for the offline machine (dbus-daemon)");
        return;
    }
    QProcessEnvironment environment = homeEnvironment(home.path());
    machine.enter(environment);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUILLOMAR_FIRST_FRAME_MARK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUILLOMAR_QUIT_AFTER_START"), QStringLiteral("0"));
    const auto runOnce = [&]() {
        StartMarks marks;
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setReadChannel(QProcess::StandardError);
        const auto start = std::chrono::steady_clock::now();
        child.start(QString::fromUtf8(QUILLOMAR_APP_PROGRAM), {});
        QByteArray log;
        while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
            child.waitForReadyRead(5);
            log += child.readAll();
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (marks.firstFrame < 0 && log.contains("QUILLOMAR_FIRST_FRAME"))
                marks.firstFrame = now;
            if (marks.salesFrame < 0 && log.contains("QUILLOMAR_SALES_FRAME"))
                marks.salesFrame = now;
            if (now > 60) {
                child.kill();
                break;
            }
        }
        // It quits by itself once the sales screen is drawn, closing the store as every start
        // does (which leaves the index cache for the next).
        child.waitForFinished(30000);
        return marks;
    };
    runOnce(); // a first start, after which every start is as every morning's
    std::vector<double> seconds;
    double startScreen = 0;
    for (auto _ : state) {
        const StartMarks marks = runOnce();
        if (marks.salesFrame < 0) {
            state.SkipWithError("the program drew no sales screen");
            break;
        }
        state.SetIterationTime(marks.salesFrame);
        seconds.push_back(marks.salesFrame);
        startScreen += marks.firstFrame;
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) {
        state.counters["p50_ms"] = 1000 * seconds[seconds.size() / 2];
        state.counters["max_ms"] = 1000 * seconds.back();
        state.counters["start_screen_ms"] = 1000 * startScreen / double(seconds.size());
    }
}
BENCHMARK(BM_StartToFirstFrame100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// In a fresh process: opens the catalogue, reads every product (values: all held at once;
// each: forEachRecord, none kept) and prints the resident megabytes after the opening, while
// the products are held, and once they are let go.
int readOnce(const QString &file, bool values)
{
    auto db = BoxDatabase::open(catalogueFile(file), appRegistry());
    Box &box = db->openBox(QStringLiteral("products"), ProductModel::kTypeId, appProductIndexes());
    const double opened = statusMegabytes("VmRSS");
    double held = opened;
    if (values) {
        auto all = box.values<ProductModel>();
        held = statusMegabytes("VmRSS");
    } else {
        box.forEachRecord([](const BoxKey &, const RecordPtr &) {});
    }
    QThreadPool::globalInstance()->waitForDone();
    std::printf("%.3f %.3f %.3f\n", opened, held, statusMegabytes("VmRSS"));
    std::fflush(stdout);
    std::_Exit(0);
}

// Memory counters of a whole-catalogue read, from a fresh process (see readOnce).
void readMemoryCounters(benchmark::State &state, bool values)
{
    const std::string command = "'" + selfPath + "' --read-once '"
        + Fixture::instance().file.toStdString() + "' " + (values ? "values" : "each");
    FILE *child = popen(command.c_str(), "r");
    double opened = 0, held = 0, after = 0;
    if (!child || std::fscanf(child, "%lf %lf %lf", &opened, &held, &after) != 3) {
        if (child)
            pclose(child);
        state.SkipWithError("the reading process failed");
        return;
    }
    pclose(child);
    if (values)
        state.counters["rss_held_mb"] = held - opened;
    state.counters["rss_kept_after_mb"] = after - opened;
}

// Every product of the opened catalogue as records (values<ProductModel>()). Argument 0: no
// product is in use, so all are decoded (on the thread pool); 1: the previous call's records
// are still held, so the same instances come back. Counters, from a fresh process: the resident
// memory that holding all 100,000 decoded products adds, and what stays once they are let go.
void BM_ProductValues100k(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    {
        auto db = BoxDatabase::open(catalogueFile(fixture.file), appRegistry());
        Box &box = db->openBox(QStringLiteral("products"), ProductModel::kTypeId, appProductIndexes());
        std::vector<std::shared_ptr<const ProductModel>> previous;
        if (state.range(0) != 0)
            previous = box.values<ProductModel>();
        for (auto _ : state) {
            auto values = box.values<ProductModel>();
            benchmark::DoNotOptimize(values.data());
            if (values.size() != 100000)
                state.SkipWithError("not every product was read");
        }
    } // the file is held exclusively while open
    if (state.range(0) == 0)
        readMemoryCounters(state, true);
}
BENCHMARK(BM_ProductValues100k)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every product of the opened catalogue visited by forEachRecord, none kept (what a check over
// all products does): decoded a slice at a time, so one slice's memory is reused by the next.
void BM_ForEachProduct100k(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    {
        auto db = BoxDatabase::open(catalogueFile(fixture.file), appRegistry());
        Box &box = db->openBox(QStringLiteral("products"), ProductModel::kTypeId, appProductIndexes());
        for (auto _ : state) {
            std::size_t synced = 0;
            box.forEachRecord([&synced](const BoxKey &, const RecordPtr &record) {
                if (static_cast<const ProductModel &>(*record).isSynced())
                    ++synced;
            });
            if (synced != 100000)
                state.SkipWithError("not every product was read");
        }
    } // the file is held exclusively while open
    readMemoryCounters(state, false);
}
BENCHMARK(BM_ForEachProduct100k)->UseRealTime()->Unit(benchmark::kMillisecond);

// The pending-work check that log-out and account changes run, and that the push job's
// rounds will run, over the application's boxes with the catalogue of 100,000 products, all
// synced: nothing is pending, so each box it consults is looked at whole. Counter: the first
// check after opening (first_check_ms), which builds the boxes' indexes.
void BM_PendingWorkCheck100k(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    PosBoxManager::openDatabase(QFileInfo(catalogueFile(fixture.file)).absolutePath(),
                                 appBoxTable(std::make_shared<InMemoryProtectedStore>()));
    {
        const LocalAccountBoxes account;
        const auto start = std::chrono::steady_clock::now();
        const bool pending = account.hasPendingSync();
        state.counters["first_check_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (pending)
            state.SkipWithError("the synced catalogue was found pending");
        for (auto _ : state) {
            if (account.hasPendingSync())
                state.SkipWithError("the synced catalogue was found pending");
        }
    }
    PosBoxManager::closeDatabase();
}
BENCHMARK(BM_PendingWorkCheck100k)->UseRealTime()->Unit(benchmark::kMillisecond);

// The duplicate-name look-up of an offline product save over the catalogue of 100,000
// products. Counters: the first look-up after opening (first_ms), which builds the name index
// from the values the opening computed, and the resident memory that adds (rss_added_mb).
void BM_ProductNameLookup100k(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    {
        auto db = BoxDatabase::open(catalogueFile(fixture.file), appRegistry());
        Box &box = db->openBox(QStringLiteral("products"), ProductModel::kTypeId,
                               appProductIndexes());
        const QString index = QString::fromLatin1(ProductRepositoryImpl::kNameIndex);
        const double rssBefore = statusMegabytes("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(box.indexContains(index, QStringLiteral("Tea")));
        state.counters["first_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        state.counters["rss_added_mb"] = statusMegabytes("VmRSS") - rssBefore;
        const QString taken = box.get<ProductModel>(QStringLiteral("777"))->name.value_or(QString());
        for (auto _ : state) {
            if (!box.indexContains(index, taken) || box.indexContains(index, QStringLiteral("Tea")))
                state.SkipWithError("the name index is wrong");
        }
    } // the file is held exclusively while open
}
BENCHMARK(BM_ProductNameLookup100k)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opening the box again in this process, whose heap is already grown: the reading and
// decoding alone. Argument: 1 the shop-like catalogue, 0 the random worst case.
void BM_ReopenProductBoxWarmHeap(benchmark::State &state)
{
    Fixture &fixture = Fixture::instance();
    fixture.db.reset();
    const bool catalogue = state.range(0) != 0;
    const auto registry = catalogue ? appRegistry() : fixture.registry;
    const QString file = catalogue ? catalogueFile(fixture.file) : fixture.file;
    double processCpu = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        auto db = BoxDatabase::open(file, registry);
        Box &box = db->openBox(QStringLiteral("products"), ProductRecord::kTypeId,
                               catalogue ? appProductIndexes() : std::vector<BoxIndex>{});
        benchmark::DoNotOptimize(&box);
        processCpu += processCpuSeconds() - cpuBefore;
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["all_threads_cpu_ms"] = 1000 * processCpu / double(state.iterations());
}
BENCHMARK(BM_ReopenProductBoxWarmHeap)
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// A durable put of a sale (about 2.6 KB) into a database that holds a large catalogue.
// Goal: median under 1 ms.
void BM_DurablePutSale(benchmark::State &state)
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
BENCHMARK(BM_DurablePutSale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// Keys and records of a box in key order; no record is in use, so every one is decoded.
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
BENCHMARK(BM_ListBoxInKeyOrder)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillomar

int main(int argc, char **argv)
{
    using namespace quillomar;
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
        return generate(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0)
        return openOnce(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "catalogue") == 0);
    if (argc == 3 && std::strcmp(argv[1], "--open-store") == 0) {
        QCoreApplication application(argc, argv); // as at start
        return openStoreOnce(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--read-once") == 0)
        return readOnce(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "values") == 0);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    selfPath = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv[0]);
    if (argc == 3 && std::strcmp(argv[1], "--shop-home") == 0) {
        QCoreApplication application(argc, argv); // the shop's back-end and download need one
        const int code = makeShopHome(QString::fromLocal8Bit(argv[2]));
        bench::stopShopBackend();
        return code;
    }
    if (argc == 2 && std::strcmp(argv[1], "--disconnected-network") == 0) {
        QCoreApplication application(argc, argv);
        return serveDisconnectedNetwork();
    }
    // The shop's back-end and download need an application object.
    return bench::runBenchmarks<QCoreApplication>(argc, argv, {{}, {}, [] {
        bench::stopShopBackend();
        PosBoxManager::closeDatabase();
    }});
}
