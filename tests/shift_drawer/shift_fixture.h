/*
 * Gives the shift drawer tests a real repository to drive: calls go through the HTTP client to a
 * fake back-end on loopback, and states are kept in a box file inside a temporary folder. SetUp
 * starts the server, then builds the API, opens the database and makes the repository. The helpers
 * run the repository's coroutines to their end and return the resulting state. A restart replaces
 * the repository and the database but keeps the folder, clock and id counter, so stored state
 * carries over through the box file.
 */
#pragma once

#include "support/test_backend.h"
#include "features/shift_drawer/data/shift_drawer_api.h"
#include "features/shift_drawer/data/shift_drawer_repository.h"
#include "features/shift_drawer/domain/shift_drawer_state.h"
#include "packages/pos_caching/adapter_registry.h"
#include "packages/pos_caching/box.h"
#include "packages/pos_caching/box_database.h"
#include "runtime/clock.h"
#include "support/async.h"
#include "support/loopback_client.h"
#include "support/money_literal.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace quillomar {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShiftDrawerState.
inline void PrintTo(const ShiftDrawerState &state, std::ostream *out)
{
    *out << state.toMap().dump();
}
} // namespace quillomar

namespace quillomar::shift_test {

inline ShiftIdentity cashier(const char *location = "3")
{
    return {QStringLiteral("7"), QStringLiteral("42"), QString::fromLatin1(location)};
}

// A repository over a real outbox box file, the real HTTP client and the fake back-end, with a
// fake clock and numbered identifiers ("id-1", "id-2", ...).
class ShiftStore : public ::testing::Test, public test::LoopbackClient {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(startLoopback());
        // A lost reply must not hold a test for the client's default time-outs.
        auto timeouts = http->defaultTimeouts();
        timeouts.receive = std::chrono::milliseconds(400);
        http->setDefaultTimeouts(timeouts);
        api = std::make_shared<NetworkShiftDrawerApi>(http);
        openDatabase();
        repository = makeRepository();
    }
    void TearDown() override
    {
        // The repository's callback reaches into the database, so the repository goes first.
        // GoogleTest also runs this after a failed assertion in SetUp, when both pointers may
        // still be null.
        repository.reset();
        database.reset();
        stopLoopback();
    }

    void openDatabase()
    {
        database = BoxDatabase::open(dir.filePath(QStringLiteral("boxes.db")), std::make_shared<AdapterRegistry>());
        database->openUntypedBox(QStringLiteral("shift_drawer_outbox_v1"));
    }
    Box &outbox() { return database->box(QStringLiteral("shift_drawer_outbox_v1")); }
    std::unique_ptr<ShiftDrawerRepository> makeRepository()
    {
        // The box is looked up at each call, not captured, so the callback follows whichever
        // database is open. The counter belongs to the fixture: if "id-2" was the last one given,
        // a repository built by restart() gets "id-3".
        return std::make_unique<ShiftDrawerRepository>([this]() -> Box & { return outbox(); }, api, clock,
                                                       [this] { return QStringLiteral("id-%1").arg(++ids); });
    }
    // Closes and opens the box file again and builds a new repository, as after a restart.
    void restart()
    {
        repository.reset();
        database.reset();
        openDatabase();
        repository = makeRepository();
    }

    ShiftDrawerState bind(const ShiftIdentity &identity = cashier())
    {
        return test::runTask(repository->initialize(identity));
    }
    // Binds a stored state first.
    ShiftDrawerState bindStored(const ShiftDrawerState &stored)
    {
        // Stored under the key of the state's own identity, the same identity that is bound next.
        outbox().putValue(stored.identity.storageKey(), nlohmann::json(stored.toMap()));
        return bind(stored.identity);
    }
    ShiftDrawerState openRegister(Money amount = Money::fromWhole(100)) { return test::runTask(repository->openDrawer(amount)); }
    ShiftDrawerState clockIn() { return test::runTask(repository->clockIn()); }
    ShiftDrawerState recover() { return test::runTask(repository->recover()); }
    nlohmann::json storedMap(const ShiftIdentity &identity = cashier())
    {
        // Yields a JSON null when the box has nothing under this key.
        return outbox().value(identity.storageKey()).value_or(nlohmann::json());
    }
    std::vector<QString> requestLines() const
    {
        std::vector<QString> lines;
        for (const auto &request : backend.requests())
            lines.push_back(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        return lines;
    }

    QTemporaryDir dir;
    test::ShiftBackendFake server{backend, QStringLiteral("7"), QStringLiteral("42")};
    std::shared_ptr<NetworkShiftDrawerApi> api;
    FakeClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0))};
    int ids = 0;
    std::unique_ptr<BoxDatabase> database;
    std::unique_ptr<ShiftDrawerRepository> repository;
};

} // namespace quillomar::shift_test
