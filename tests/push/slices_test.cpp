// A long day's push works in slices with the interface's turn between them: what the cashier
// does meanwhile, the order of the reply and quitting half-way must neither lose a sale nor send
// one twice.
#include "push_fixture.h"

#include <QTimer>

namespace quillomar::test {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kReadSlice = PosPushToOnlineSyncer::kRecordsReadPerSlice;
constexpr std::size_t kAckSlice = PosPushToOnlineSyncer::kAcknowledgedSalesPerSlice;

QString invoice(std::size_t i)
{
    return QStringLiteral("DAY-%1").arg(i, 5, 10, QLatin1Char('0'));
}

class PushInSlices : public PushFixture {
protected:
    void storeDay(std::size_t count, std::size_t from = 0)
    {
        std::vector<std::pair<BoxKey, RecordPtr>> entries;
        for (std::size_t i = from; i < from + count; ++i)
            entries.emplace_back(invoice(i), pushSale(invoice(i)));
        sales().putAll(entries);
    }
    // The invoice numbers of the sales each batch carried, batch by batch.
    std::vector<std::vector<std::string>> batches() const
    {
        std::vector<std::vector<std::string>> out;
        for (const auto &request : backend.requestsTo("POST", kBatchPath)) {
            out.emplace_back();
            const Json body = Json::parse(request.body.toStdString());
            for (const auto &group : body["sell_requests"])
                for (const auto &entry : group["sells"])
                    out.back().push_back(entry["invoice_no"]);
        }
        return out;
    }
    // Starts a run that nobody awaits; `done` turns true when it ends.
    void startRun(bool &done)
    {
        // The run holds no share of the job, so that ending the job ends it.
        running_ = [](PosPushToOnlineSyncer *job, bool &finished) -> QCoro::Task<> {
            co_await job->syncNow();
            finished = true;
        }(push.get(), done);
    }

private:
    std::optional<QCoro::Task<>> running_;
};

TEST_F(PushInSlices, SalesStoredWhileARunReadsInSlicesAreSentOnceByTheNextRun)
{
    StoringBackend server(backend);
    const std::size_t count = 2 * kReadSlice + 7;
    storeDay(count);
    // A sale saved at every turn the run gives the interface, while it reads the unsent sales
    // and while its batch is on the way.
    std::size_t added = 0;
    QTimer cashier;
    cashier.setInterval(0);
    QObject::connect(&cashier, &QTimer::timeout, [&] {
        if (added < 6)
            storeSale(invoice(count + added++));
    });
    cashier.start();
    runTask(push->syncNow());
    cashier.stop();
    ASSERT_GT(added, 0u);
    // The first run carries the day it gathered at its start, batch after batch.
    std::size_t firstRun = 0;
    for (const auto &batch : batches()) {
        EXPECT_LE(batch.size(), PosPushToOnlineSyncer::kSalesPerBatch);
        firstRun += batch.size();
    }
    EXPECT_GE(firstRun, count);

    runTask(push->syncNow());
    std::map<std::string, int> sent;
    for (const auto &batch : batches())
        for (const auto &invoiceNo : batch)
            ++sent[invoiceNo];
    ASSERT_EQ(sent.size(), count + added);
    for (std::size_t i = 0; i < count + added; ++i) {
        SCOPED_TRACE(invoice(i).toStdString());
        EXPECT_EQ(sent[invoice(i).toStdString()], 1);
        const auto stored = storedSale(invoice(i));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isSynced());
        EXPECT_EQ(stored->transactionId, server.stored.at(invoice(i).toStdString())["id"].get<std::int64_t>());
    }
    EXPECT_EQ(server.deliveries, int(count + added));
}

TEST_F(PushInSlices, TheAcknowledgementMarksExactlyTheSalesTheBatchCarriedInAnyOrder)
{
    const std::size_t count = 2 * kAckSlice + 5;
    storeDay(count);
    const auto idOf = [](const std::string &invoiceNo) { return 9000 + std::stoll(invoiceNo.substr(4)); };
    // The back-end answers in reverse order, and also for a sale stored while the batch was on
    // the way, which the batch did not carry.
    const std::size_t late = count;
    backend.on("POST", kBatchPath, [&](const RecordedRequest &request) {
        const Json body = Json::parse(request.body.toStdString());
        Json rows = Json::array();
        for (const auto &entry : body["sell_requests"][0]["sells"])
            rows.insert(rows.begin(), acceptedRow(saleRowOf(entry, idOf(entry["invoice_no"]))));
        storeSale(invoice(late));
        const std::string lateNo = invoice(late).toStdString();
        Json lateEntry = {{"invoice_no", lateNo}, {"local_id", lateNo}, {"location_id", "1"},
                          {"status", "final"}, {"final_total", "20.0"}};
        rows.push_back(acceptedRow(saleRowOf(lateEntry, idOf(lateNo))));
        return ScriptedReply::json({{"data", {{"sell_requests", rows}}}});
    });
    runTask(push->syncNow());

    // The day goes in batches of at most kSalesPerBatch, each acknowledged on its own.
    const std::size_t perBatch = PosPushToOnlineSyncer::kSalesPerBatch;
    ASSERT_EQ(batches().size(), (count + perBatch - 1) / perBatch);
    std::size_t carried = 0;
    for (const auto &batch : batches()) {
        EXPECT_LE(batch.size(), perBatch);
        carried += batch.size();
    }
    EXPECT_EQ(carried, count);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(invoice(i).toStdString());
        const auto stored = storedSale(invoice(i));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isSynced());
        EXPECT_EQ(stored->transactionId, idOf(invoice(i).toStdString()));
    }
    const auto notCarried = storedSale(invoice(late));
    ASSERT_TRUE(notCarried);
    EXPECT_FALSE(notCarried->isSynced());
    EXPECT_FALSE(notCarried->transactionId);
}

TEST_F(PushInSlices, QuittingHalfWayLosesNothingAndTheNextRunSendsOnlyWhatIsLeft)
{
    StoringBackend server(backend);
    const std::size_t count = kReadSlice + kAckSlice;
    std::size_t stored = 0;
    int deliveriesBefore = 0;
    const auto synced = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < stored; ++i)
            n += storedSale(invoice(i))->isSynced() ? 1 : 0;
        return n;
    };
    struct Case {
        const char *moment;
        // Whether the job is ended now, at a turn the run gives the interface, given how many
        // sales were synced before the run and how to count them now.
        std::function<bool(std::size_t, const std::function<std::size_t()> &)> quitNow;
    };
    const std::vector<Case> cases = {
        // The first turn of a run falls while it reads the unsent sales.
        {"while reading the unsent sales", [](std::size_t, const std::function<std::size_t()> &) { return true; }},
        {"while writing back the acknowledgement",
         [&](std::size_t before, const std::function<std::size_t()> &count) {
             // Not before the back-end has the batch.
             if (server.deliveries == deliveriesBefore)
                 return false;
             const std::size_t now = count();
             return now > before && now < stored;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moment);
        // A fresh day of unsent sales in addition to the earlier ones (all synced by now).
        const std::size_t from = stored;
        storeDay(count, from);
        stored += count;
        deliveriesBefore = server.deliveries;
        const std::size_t batchesBefore = batches().size();

        bool done = false;
        startRun(done);
        QTimer quit;
        quit.setInterval(0);
        QObject::connect(&quit, &QTimer::timeout, [&] {
            if (push && c.quitNow(from, synced))
                push.reset();
        });
        quit.start();
        ASSERT_TRUE(spinUntil([&] { return done || !push; }, 20000));
        quit.stop();
        ASSERT_FALSE(push) << "the run ended before it could be quit";
        ASSERT_TRUE(spinUntil([&] { return done; }, 20000));

        // Nothing lost: every sale is stored, each either unsent or synced with its own id.
        const std::size_t syncedAtQuit = synced();
        for (std::size_t i = 0; i < stored; ++i) {
            const auto sale = storedSale(invoice(i));
            ASSERT_TRUE(sale);
            if (sale->isSynced())
                EXPECT_EQ(sale->transactionId, server.stored.at(invoice(i).toStdString())["id"].get<std::int64_t>());
        }

        // The next start sends exactly what is left, once.
        const std::size_t batchesAtQuit = batches().size();
        push = std::make_shared<PosPushToOnlineSyncer>(repository, collaborators);
        push->isOnline().set(true);
        runTask(push->syncNow());
        EXPECT_EQ(synced(), stored);
        const std::size_t batchesNow = batches().size();
        std::size_t resent = 0;
        for (std::size_t b = batchesBefore; b < batchesNow; ++b)
            resent += batches()[b].size();
        EXPECT_EQ(server.deliveries - deliveriesBefore, int(resent));
        EXPECT_EQ(server.stored.size(), stored);
        // Those synced before the quit were not sent again.
        std::size_t sentByNextStart = 0;
        for (std::size_t b = batchesAtQuit; b < batchesNow; ++b)
            sentByNextStart += batches()[b].size();
        EXPECT_EQ(sentByNextStart, stored - syncedAtQuit);
    }
}

} // namespace
} // namespace quillomar::test
