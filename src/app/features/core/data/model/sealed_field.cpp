/*
 * Passes optional text through a shared protected store on its way into and out of stored records.
 * Sealing fails loudly with a BoxError, so no write goes ahead on a failure, while opening fails
 * quietly by giving nothing.
 */
#include "features/core/data/model/sealed_field.h"

#include "packages/pos_caching/box_error.h"
#include "packages/secure_store/protected_store.h"

#include <exception>

namespace quillomar {

Sealer::Sealer(std::shared_ptr<const ProtectedStore> store)
    : store_(std::move(store))
{
}

std::optional<QString> Sealer::seal(const std::optional<QString> &clear) const
{
    // Returns before the store is looked at, so absent and empty text are accepted even without a
    // store.
    if (!clear || clear->isEmpty())
        return clear;
    if (!store_)
        throw BoxError("A protected field cannot be sealed: there is no protected store");
    try {
        return store_->sealText(*clear);
    } catch (const std::exception &error) {
        // The message never carries the value.
        throw BoxError(std::string("A protected field cannot be sealed: ") + error.what());
    }
}

std::optional<QString> Sealer::open(const std::optional<QString> &stored) const
{
    // Tested before the store, so text without the marker still comes back when there is no store.
    if (!stored || !ProtectedStore::isSealedText(*stored))
        return stored;
    if (!store_)
        return std::nullopt;
    try {
        return store_->openText(*stored);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace quillomar
