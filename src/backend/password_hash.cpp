/*
 * Makes and checks the stored forms of passwords. check() chooses its way by the look of the
 * stored text alone: 64 lowercase hex digits are compared as a SHA-256 digest, other texts go to
 * libsodium. Nothing is written here; the caller acts on needsUpgrade.
 */
#include "password_hash.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <stdexcept>

namespace quillomar::backend::passwords {

namespace {

void ready()
{
    // Repeated calls are fine: once set up, sodium_init() returns 1, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("The password library cannot start.");
}

std::string sha256Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace

std::string hash(const std::string &password)
{
    ready();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("Out of memory while hashing a password.");
    return std::string(out);
}

bool isLegacyDigest(const std::string &stored)
{
    if (stored.size() != 64)
        return false;
    for (const char c : stored)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

Check check(const std::string &password, const std::string &stored)
{
    if (isLegacyDigest(stored)) {
        const std::string digest = sha256Hex(password);
        // Both texts are 64 characters long here, as sodium_memcmp needs.
        const bool same = sodium_memcmp(digest.data(), stored.data(), digest.size()) == 0;
        return {same, same};
    }
    ready();
    // A valid hash fits crypto_pwhash_STRBYTES with its closing zero.
    if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES)
        return {};
    const bool same = crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
    // A matching hash made with other limits is due for replacement too.
    return {same, same && crypto_pwhash_str_needs_rehash(stored.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                         crypto_pwhash_MEMLIMIT_INTERACTIVE)
                              != 0};
}

} // namespace quillomar::backend::passwords
