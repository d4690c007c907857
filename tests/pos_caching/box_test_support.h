#pragma once

#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box_database.h"
#include "packages/pos_caching/binary_reader.h"
#include "packages/pos_caching/binary_writer.h"
#include "packages/pos_caching/models/brand_list.h"
#include "packages/pos_caching/models/not_sync.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillomar::test {

// A record with required fields and nested records, to exercise what BrandList cannot.
class TicketRecord final : public StoredObject {
public:
    static constexpr int kTypeId = 200;
    QString number;                                       // 0, required
    std::optional<double> total;                          // 1
    std::vector<std::shared_ptr<const BrandList>> brands; // 2, required list of records
    std::optional<std::int64_t> count;                    // 3
    bool paid = false;                                    // 4, required flag
    int recordTypeId() const override { return kTypeId; }
};

class TicketRecordAdapter final : public RecordAdapter<TicketRecord> {
protected:
    void writeRecord(BinaryWriter &writer, const TicketRecord &r) const override
    {
        writer.beginFields()
            .text(0, r.number)
            .real(1, r.total)
            .records(2, r.brands)
            .integer(3, r.count)
            .flag(4, r.paid);
    }
    std::shared_ptr<TicketRecord> readRecord(const FieldSet &f) const override
    {
        auto r = std::make_shared<TicketRecord>();
        r->number = f.text(0);
        r->total = f.optReal(1);
        r->brands = f.recordList<BrandList>(2);
        r->count = f.optInteger(3);
        r->paid = f.flag(4);
        return r;
    }
};

// Runs a task to its end and raises what it raised. (QCoro::waitFor never returns when the
// task raises.)
inline void runTaskOrThrow(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<> inner, std::exception_ptr &out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

inline std::shared_ptr<AdapterRegistry> testRegistry()
{
    auto registry = std::make_shared<AdapterRegistry>();
    registry->registerAdapter<BrandListAdapter>();
    registry->registerAdapter<NotSyncAdapter>();
    registry->registerAdapter<TicketRecordAdapter>();
    return registry;
}

inline std::shared_ptr<const BrandList> brand(std::optional<QString> id, std::optional<QString> name,
                                              std::optional<QString> description = std::nullopt)
{
    auto b = std::make_shared<BrandList>();
    b->id = std::move(id);
    b->name = std::move(name);
    b->description = std::move(description);
    return b;
}

// "04 00 04" -> bytes; blanks are ignored.
inline QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}
inline std::string hexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// Runs SQL straight on a database file (the box database must be closed).
inline void rawSql(const QString &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.toStdString());
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sql + ": " + message);
}

inline int rawCount(const QString &file, const std::string &sql);

// The SQLite table that holds a box (the box database must be closed).
inline std::string boxTableOf(const QString &file, const std::string &box)
{
    return "box_" + std::to_string(rawCount(file, "SELECT id FROM boxes WHERE name = '" + box + "'"));
}

// Replaces the stored bytes of one entry (the box database must be closed).
inline void overwriteStoredValue(const QString &file, const std::string &box, const std::string &key,
                                 const QByteArray &bytes)
{
    rawSql(file, "UPDATE " + boxTableOf(file, box) + " SET value = x'" + bytes.toHex().toStdString()
                     + "' WHERE key = '" + key + "'");
}

inline int rawCount(const QString &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// A box database in a file of its own temporary folder; reopen() closes and opens it again, as a
// restart does.
class BoxFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("boxes.sqlite3"));
        reopen();
    }
    void reopen()
    {
        db_.reset();
        db_ = BoxDatabase::open(file_, registry_);
    }

    QTemporaryDir dir_;
    QString file_;
    std::shared_ptr<AdapterRegistry> registry_ = testRegistry();
    std::unique_ptr<BoxDatabase> db_;
};

} // namespace quillomar::test
