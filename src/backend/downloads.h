#pragma once

// The lists and objects a device downloads: the business's stored rows served from the file
// page by page ("page", "per_page", "meta"."total"), followed by what its devices uploaded
// (sales, returns, customers, products and their variation rows), so that a device keeps them
// after its next download; the suspended sales; a customer's changes.

#include "backend_context.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillomar::backend {

class Uploads;

class Downloads {
public:
    Downloads(BackendContext &context, Uploads &uploads);

    // Rows a list serves after its stored ones: how many, and those of the page asked for,
    // handed on one by one (a business's uploads grow with its history: only the page's are
    // read and written).
    struct ExtraRows {
        using Visit = std::function<void(std::string_view)>;
        std::size_t count;
        // Hands the rows [from, from + count) to the visitor, in order.
        std::function<void(std::size_t, std::size_t, const Visit &)> rows;
        ExtraRows()
            : count(0)
        {
        }
        // Rows written already.
        ExtraRows(std::vector<std::string> written);
        ExtraRows(std::size_t count, std::function<void(std::size_t, std::size_t, const Visit &)> rows)
            : count(count), rows(std::move(rows))
        {
        }
    };
    // A list endpoint: the current business's stored rows of `list` (none when empty) followed
    // by `extra`, whole or in the page asked for. `adjust` gives the text to serve for a stored
    // row, or nothing when the stored text is served. A long reply is made in pieces as it is
    // sent (Response::rest): `extra` and `adjust` are called then too, so they hold nothing that
    // may go meanwhile.
    Response list(const std::string &list, const Request &request, const ExtraRows &extra = {},
                  const std::function<std::optional<std::string>(std::string_view)> &adjust = {});
    // A stored list followed by the uploaded records of a kind, less those that name one of
    // the first `seededIds` sample ids.
    Response withUploads(const std::string &list, int kind, std::int64_t seededIds, const Request &request);
    // The variation list: the stock each branch holds now (the sample's opening stock less what
    // completed sales took there, returns put back), followed by the variation rows of the
    // products devices created.
    Response variations(const Request &request);
    // "pos/suspended": the uploaded sales still held as suspended, of the branch asked for
    // ("location_id"; every branch when absent), until a sale completes them.
    Response suspendedSales(const Request &request) const;
    // The first row of a list as {"data": row}.
    Response object(const std::string &list);
    // The business's details; the sample business's say so ("is_sample").
    Response businessDetails();
    // The signed-in user's row.
    Response signedInUser() const;
    Response updateContact(const Request &request);

private:
    ExtraRows uploadedRows(int kind, std::int64_t seededIds) const;
    std::vector<std::string> uploadedVariationRows() const;

    BackendContext &context_;
    Uploads &uploads_;
};

} // namespace quillomar::backend
