#pragma once

#include "features/failure/failure.h"
#include "packages/pos_online/data/models/sync_response.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillomar {

class CustomerModel;
class ExpenseRequest;
class ProductModel;
class SellReturnRequest;
class SellsRequest;

using SellsRequestCPtr = std::shared_ptr<const SellsRequest>;
using SellReturnRequestCPtr = std::shared_ptr<const SellReturnRequest>;

// What a look-up of the sale tells about a return whose upload outcome stayed open.
enum class SentReturnFinding {
    // The back-end holds the return: a return row carries its local identity and agrees.
    received,
    // The sale is there, no row carries the return's identity, and its returned quantities
    // are exactly what the returns known here account for.
    notReceived,
    // Nothing can be told (no answer, no single sale, other returned quantities).
    unknown,
};

// A return checked against the back-end's copy of its sale, or why it could not be.
struct ReturnPreparation {
    enum class Hindrance {
        // The return does not agree with the sale (or the sale's reply cannot be read).
        disagrees,
        // No reply: the back-end could not be reached.
        unreachable,
        // The back-end answered the look-up with an error; `reason` holds its message.
        refused,
        // The back-end ended the session (401): nothing was judged until the cashier signs in.
        sessionEnded,
    };
    // The return ready to send; null when it could not be prepared.
    SellReturnRequestCPtr prepared;
    Hindrance hindrance = Hindrance::disagrees;
    QString reason;
};

// The back-end refused a batch as a whole (HTTP 422) and stored nothing of it: it did not say
// which record it could not take, so the push job sends the batch again in halves until the
// refused record stands alone. `message` is the client's, as for any failed batch; `reason` is
// the back-end's own ("message" of the reply, or "Rejected by the server.").
class BatchRefusal final : public Failure {
public:
    BatchRefusal(QString message, QString reason) : message_(std::move(message)), reason_(std::move(reason)) {}
    QString message() const override { return message_; }
    const QString &reason() const { return reason_; }

private:
    QString message_;
    QString reason_;
};

// The push job's calls to the back-end.
class PosSellRepository {
public:
    virtual ~PosSellRepository() = default;

    // One POST "connector/api/sync-manger" with the records. An HTTP failure (no answer,
    // time-out, a status outside 200..299) is the failure side, a BatchRefusal for HTTP 422;
    // a reply or a body that cannot be made or read is raised.
    virtual QCoro::Task<Outcome<SyncResponse>> syncCachedSellsWithOnlinePos(
        std::vector<SellsRequestCPtr> sales, std::vector<std::shared_ptr<const ExpenseRequest>> expenses,
        std::vector<std::shared_ptr<const CustomerModel>> customers,
        std::vector<std::shared_ptr<const ProductModel>> products) = 0;

    // The return with its lines checked against, and tied to, the back-end's copy of its sale;
    // none when they do not agree or the sale cannot be read, with the reason.
    virtual QCoro::Task<ReturnPreparation> prepareReturnForSync(SellReturnRequestCPtr candidate) = 0;
    // Sends the prepared return; the reply as a sync reply holding one return row. HTTP
    // errors are raised.
    virtual QCoro::Task<SyncResponse> syncReturn(SellReturnRequestCPtr prepared) = 0;
    // Looks up, through its sale, a return sent before whose outcome stayed open.
    // `settledReturns` are the returns of the same sale the device knows as synced.
    virtual QCoro::Task<SentReturnFinding> findSentReturn(SellReturnRequestCPtr sent,
                                                          std::vector<SellReturnRequestCPtr> settledReturns) = 0;

    // Synced copies of the sales that the back-end already holds exactly as sent, in order.
    // Never fails.
    virtual QCoro::Task<std::vector<SellsRequestCPtr>> recoverAlreadySyncedSales(std::vector<SellsRequestCPtr> sales) = 0;
};

} // namespace quillomar
