#include "features/core/data/model/sealed_field.h"

#include "packages/pos_caching/box_error.h"
#include "packages/secure_store/protected_store.h"

#include <exception>

namespace quillomar {

std::optional<QString> sealStoredField(const std::optional<QString> &clear)
{
    if (!clear || clear->isEmpty())
        return clear;
    try {
        return ProtectedStoreManager::protectedStore().sealText(*clear);
    } catch (const std::exception &error) {
        // The message never carries the value.
        throw BoxError(std::string("A protected field cannot be sealed: ") + error.what());
    }
}

std::optional<QString> openStoredField(const std::optional<QString> &stored)
{
    if (!stored || !ProtectedStore::isSealedText(*stored))
        return stored;
    if (!ProtectedStoreManager::isInitialized())
        return std::nullopt;
    try {
        return ProtectedStoreManager::protectedStore().openText(*stored);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace quillomar
