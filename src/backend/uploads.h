#pragma once

// What devices uploaded to each business (sales, returns, expenses, customers, products): the
// business's upload store, which keeps them in the back-end's file and reads there what each
// request names, and what its stored sales took of each variation's stock.

#include "backend_context.h"
#include "report_figures.h"
#include "stock_taken.h"

#include "backend/loopback_server.h"
#include "backend/upload_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quillomar::backend {

class Uploads {
public:
    // Makes a business's upload store.
    using MakeStore = std::function<std::unique_ptr<UploadStore>()>;
    // `makeStore`: the back-end's own store when empty.
    Uploads(BackendContext &context, MakeStore makeStore);

    // One business's uploads: its store, which the back-end hands the requests of the
    // business's sessions.
    struct Held {
        std::int64_t business = 0;
        std::unique_ptr<UploadStore> store;
        // The places of the business's currency, read once for each request.
        int places = 2;
    };
    // The business's uploads.
    Held &of(std::int64_t business) const;
    // Drops what memory holds of the business (made again on next use).
    void forget(std::int64_t business) { held_.erase(business); }
    // Called once a batch or a return was stored by the business's store, before its reply
    // leaves: the back-end writes it, with what it booked on the registers, in one go.
    std::function<void(std::int64_t business)> committed;

    // Answers an upload request of the business (batch, return, sale look-up, inventory
    // snapshot). Throws when what it stored could not be written.
    Response answer(std::int64_t business, UploadStore::Endpoint endpoint, const Request &request);
    // Keeps the next server id given with what the business's store wrote.
    void write(Held &held);
    // The next server id: shared by every business, so that an id is never given twice.
    std::int64_t nextId() const { return nextId_; }

private:
    // Works out the reports' figures of every business whose file does not keep them on its
    // basis (a file of an earlier version, another currency), once.
    void keepReportFigures();
    ReportFigures::Basis figureBasis(std::int64_t business) const;
    // Tells the store the stock of the variations an inventory snapshot asks for at its branch:
    // the sample's opening stock less what the sales took there (returns put back).
    void primeStock(Held &held, const Request &request);

    BackendContext &context_;
    MakeStore makeStore_;
    mutable std::map<std::int64_t, std::unique_ptr<Held>> held_;
    std::int64_t nextId_ = 0;
};

} // namespace quillomar::backend
