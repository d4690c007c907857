// The back-end file's schema versions: a file of an earlier version is brought to the current one
// by whoever opens it (here the store alone, with no back-end around it), a step at a time, each
// step whole or not at all; a file at the current version is opened as it is. And the store's
// statements are kept by their text, wherever the text is held.
#include "backend/backend_store.h"
#include "backend/file_schema.h"
#include "backend/register_store.h"
#include "backend/upload_store.h"
#include "earlier_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>

// A namespace of its own: the folder's test files are compiled as one unit.
namespace quillomar::test::file_schema {
namespace {

using Json = nlohmann::ordered_json;
using backend::BackendStore;
using backend::UploadStore;

// What an earlier version kept of a register: the whole list in the business's settings.
const char *const kRegisterList =
    R"([{"id":"500","local_id":"reg-1","user_id":"1","business_id":"1","location_id":"1","status":"open",)"
    R"("created_at":"2026-01-05 08:00:00","closed_at":"","closing_amount":"","expected_cash":"100.0000",)"
    R"("transactions":[{"amount":"100.0000","pay_method":"cash","transaction_type":"initial"}]}])";

class FileSchemaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path() const { return dir.filePath(QStringLiteral("backend.sqlite")); }

    // Runs SQL on the file as a program of its own would, outside the store.
    void execute(const std::string &sql) const
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // The first column of the first row, as text; nothing when there is no row.
    std::optional<std::string> value(const std::string &sql) const
    {
        sqlite3 *db = nullptr;
        std::optional<std::string> found;
        if (sqlite3_open_v2(path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                found = text ? text : "";
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return found;
    }

    static backend::Request post(const char *path, const Json &body)
    {
        backend::Request request;
        request.method = "POST";
        request.path = QString::fromLatin1(path);
        request.body = QByteArray::fromStdString(body.dump());
        return request;
    }

    // A file at the current version with a sale of two units of variation 6 and a return of
    // one, stored as the back-end stores them; gives the sale's server id.
    std::int64_t fileWithASaleAndItsReturn() const
    {
        BackendStore file(path(), 1);
        UploadStore uploads(file, 1);
        const Json sale{{"invoice_no", "INV-1"},
                        {"local_id", "S-1"},
                        {"location_id", "1"},
                        {"contact_id", "1"},
                        {"status", "final"},
                        {"transaction_date", "2026-01-05 10:00:00"},
                        {"final_total", "14.0000"},
                        {"products", Json::array({{{"product_id", "2"}, {"variation_id", 6}, {"quantity", 2},
                                                   {"unit_price", 7}}})},
                        {"payments", Json::array({{{"amount", 14}, {"method", "cash"}}})}};
        const Json batch{{"sell_requests", Json::array({{{"sells", Json::array({sale})}}})}};
        const auto stored = Json::parse(
            uploads.answer(UploadStore::Endpoint::batch, post("connector/api/sync-manger", batch)).body.toStdString());
        const std::int64_t id = stored["data"]["sell_requests"][0]["data"].value("id", std::int64_t(0));
        const auto line = uploads.sale(QStringLiteral("S-1"))->row["sell_lines"][0].value("id", std::int64_t(0));
        const Json giveBack{{"local_id", "R-1"},
                            {"transaction_id", id},
                            {"transaction_date", "2026-01-06 09:00:00"},
                            {"products", Json::array({{{"sell_line_id", line}, {"quantity", 1}}})}};
        uploads.answer(UploadStore::Endpoint::sellReturn, post("connector/api/sell-return", giveBack));
        EXPECT_EQ(uploads.returns().size(), 1u);
        return id;
    }

    QTemporaryDir dir;
};

// The store alone opens a file that an earlier version left (uploads without the keys they are
// found by, the registers kept whole among the settings; in either earlier layout, with or
// without businesses told apart), and finds everything in it at once: the sale by its id, its
// day and its invoice, its return, the stock it took, and the register.
TEST_F(FileSchemaTest, AnEarlierFileOpenedByTheStoreAloneIsComplete)
{
    const std::string withoutKeys =
        "UPDATE uploads SET keyed = 0, is_current = 0, invoice_no = NULL, parent = NULL, day = NULL, suspended = 0;"
        "DELETE FROM stock_taken; DROP TABLE sales_days; DROP TABLE sales_day_groups;"
        "INSERT INTO business_settings (business, key, value) VALUES (1, 'registers', '"
        + std::string(kRegisterList) + "');";
    const std::string oneBusiness =
        std::string(earlier_files::kRowsAndUploadsWithoutBusinesses)
        + "DROP TABLE stock_taken; DROP TABLE sales_days; DROP TABLE sales_day_groups;"
        "DROP TABLE business_settings; DROP TABLE businesses;"
        "INSERT INTO settings (key, value) VALUES ('registers', '" + std::string(kRegisterList) + "');";
    struct Case {
        const char *name;
        std::string sql;
    };
    for (const Case &c : {Case{"uploads without keys", withoutKeys}, Case{"one business", oneBusiness}}) {
        SCOPED_TRACE(c.name);
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path() + QLatin1String(suffix));
        const std::int64_t saleId = fileWithASaleAndItsReturn();
        // An earlier version's file says no version of its schema.
        execute("BEGIN;" + c.sql + "PRAGMA user_version = 0; COMMIT;");

        BackendStore file(path(), 1);
        EXPECT_EQ(file.schemaVersion(), backend::currentSchemaVersion());
        UploadStore uploads(file, 1);
        const auto sale = uploads.currentWithId(UploadStore::Kind::sale, saleId);
        ASSERT_TRUE(sale.has_value()) << "the stored sale is found by its id";
        EXPECT_EQ(sale->localId, QStringLiteral("S-1"));
        EXPECT_EQ(uploads.currentOfDays(UploadStore::Kind::sale, QDate(2026, 1, 5), QDate(2026, 1, 5)).size(), 1u);
        ASSERT_EQ(uploads.returnsOf(saleId).size(), 1u);
        EXPECT_EQ(uploads.returnsOfDays(QDate(2026, 1, 6), QDate(2026, 1, 6)).size(), 1u);
        const auto lookup = Json::parse(uploads
                                            .answer(UploadStore::Endpoint::sellLookup,
                                                    backend::Request{"GET", QStringLiteral("connector/api/sell/INV-1")})
                                            .body.toStdString());
        EXPECT_EQ(lookup["data"].size(), 2u) << "the sale and its return: " << lookup.dump();
        // What the sale took, less what came back, is kept again.
        const auto taken = uploads.countStockTaken();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken.begin()->second, *backend::Exact::parse("1"));
        EXPECT_EQ(value("SELECT quantity FROM stock_taken WHERE variation = 6"),
                  taken.begin()->second.text(backend::Exact::kScale));
        const backend::RegisterStore registers(file, 1, QStringLiteral("1"));
        ASSERT_EQ(registers.registers().size(), 1u);
        EXPECT_EQ(registers.registers()[0].localId, QStringLiteral("reg-1"));
        EXPECT_EQ(registers.transactionsOf(QStringLiteral("500")).size(), 1u);
        const auto sums = registers.sumsOf(QStringLiteral("500"));
        ASSERT_TRUE(sums.has_value()) << "the register's sums are worked out";
        EXPECT_EQ(sums->opening, *backend::Exact::parse("100"));
        EXPECT_FALSE(file.businessSetting(1, "registers")) << "taken into the tables once";
    }
}

// A step that fails half way (here the registers' step, the third, refused by the file) leaves
// the file at the version of the step before, with what that step did kept and nothing of the
// failing one; the next open goes on from there and completes it.
TEST_F(FileSchemaTest, AStepStoppedHalfWayLeavesTheStepBeforeAndTheNextOpenGoesOn)
{
    const std::int64_t saleId = fileWithASaleAndItsReturn();
    execute("BEGIN;"
            "UPDATE uploads SET keyed = 0, is_current = 0, invoice_no = NULL, parent = NULL, day = NULL;"
            "INSERT INTO business_settings (business, key, value) VALUES (1, 'registers', '"
            + std::string(kRegisterList)
            + "');"
              "CREATE TRIGGER stop_registers BEFORE INSERT ON registers BEGIN SELECT RAISE(ABORT, 'stopped'); END;"
              "PRAGMA user_version = 0; COMMIT;");

    EXPECT_THROW(BackendStore(path(), 1), backend::StoreError);
    EXPECT_EQ(value("PRAGMA user_version"), "2");
    EXPECT_EQ(value("SELECT COUNT(*) FROM uploads WHERE keyed = 0"), "0") << "the steps before are kept";
    EXPECT_EQ(value("SELECT COUNT(*) FROM registers"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM register_transactions"), "0");
    EXPECT_TRUE(value("SELECT value FROM business_settings WHERE key = 'registers'").has_value())
        << "the list stays where it was";

    execute("DROP TRIGGER stop_registers");
    BackendStore file(path(), 1);
    EXPECT_EQ(file.schemaVersion(), backend::currentSchemaVersion());
    EXPECT_EQ(backend::RegisterStore(file, 1, QStringLiteral("1")).registers().size(), 1u);
    EXPECT_FALSE(file.businessSetting(1, "registers"));
    EXPECT_TRUE(UploadStore(file, 1).currentWithId(UploadStore::Kind::sale, saleId).has_value());
}

// A file at the current version is opened with no step run: rows that a step would take up (an
// upload without its keys, a register list among the settings) are left as they are. A file of a
// later version than this program knows is not opened, and left as it is.
TEST_F(FileSchemaTest, AFileAtTheCurrentVersionOpensWithNoStepRunAndALaterOneNotAtAll)
{
    fileWithASaleAndItsReturn();
    execute("UPDATE uploads SET keyed = 0 WHERE local_id = 'S-1';"
            "INSERT INTO business_settings (business, key, value) VALUES (1, 'registers', '"
            + std::string(kRegisterList) + "')");
    {
        BackendStore file(path(), 1);
        EXPECT_EQ(file.schemaVersion(), backend::currentSchemaVersion());
    }
    EXPECT_EQ(value("SELECT keyed FROM uploads WHERE local_id = 'S-1'"), "0");
    EXPECT_TRUE(value("SELECT value FROM business_settings WHERE key = 'registers'").has_value());

    const std::string later = std::to_string(backend::currentSchemaVersion() + 1);
    execute("PRAGMA user_version = " + later);
    EXPECT_THROW(BackendStore(path(), 1), backend::StoreError);
    EXPECT_EQ(value("PRAGMA user_version"), later);
}

// A statement is kept for the next query of the same text, whoever holds the text: queries built
// one after another in the same buffer (the same address, another text) each run their own.
TEST(BackendStoreStatements, AreKeptByTheirTextNotWhereItIsHeld)
{
    BackendStore file(QString(), 1);
    char sql[32] = {};
    struct Case {
        const char *text;
        const char *answer;
    };
    for (const Case &c : {Case{"SELECT 1", "1"}, Case{"SELECT 'two'", "two"}, Case{"SELECT 1 + 2", "3"},
                          Case{"SELECT 1", "1"}}) {
        SCOPED_TRACE(c.text);
        std::strncpy(sql, c.text, sizeof sql - 1);
        BackendStore::Query query(file, sql);
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.text(0), c.answer);
    }
}

} // namespace
} // namespace quillomar::test::file_schema
