/*
 * Seals and opens small byte values with libsodium's secretbox, each result carrying its own
 * header and nonce. A box copies its key in when built and wipes that copy when destroyed. The
 * constructor and key generation start the library first, so sealing and opening do not check
 * again.
 */
#include "packages/secure_store/secret_box.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace quillomar {

static_assert(SecretBox::keySize == crypto_secretbox_KEYBYTES);
static_assert(SecretBox::nonceSize == crypto_secretbox_NONCEBYTES);
static_assert(SecretBox::tagSize == crypto_secretbox_MACBYTES);

namespace {
constexpr char magic0 = 'Q';
constexpr char magic1 = 'S';
} // namespace

void ensureSodium()
{
    // The static runs sodium_init once, even with several threads calling; a failed start is
    // remembered, so later calls throw too.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw std::runtime_error("the cryptography library could not start");
}

QByteArray SecretBox::generateKey()
{
    ensureSodium();
    QByteArray key(keySize, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

SecretBox::SecretBox(const QByteArray &key)
{
    ensureSodium();
    if (key.size() != keySize)
        throw std::invalid_argument("a sealing key must be 32 bytes");
    std::memcpy(key_, key.constData(), keySize);
}

SecretBox::~SecretBox()
{
    // A plain memset could be optimised away here, as the key is not read again.
    sodium_memzero(key_, sizeof key_);
}

bool SecretBox::hasSealedHeader(const QByteArray &bytes)
{
    return bytes.size() >= headerSize && bytes[0] == magic0 && bytes[1] == magic1;
}

QByteArray SecretBox::seal(const QByteArray &clear) const
{
    QByteArray out(overhead + clear.size(), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    bytes[0] = magic0;
    bytes[1] = magic1;
    bytes[2] = formatVersion;
    unsigned char *nonce = bytes + headerSize;
    randombytes_buf(nonce, nonceSize);
    crypto_secretbox_easy(nonce + nonceSize, reinterpret_cast<const unsigned char *>(clear.constData()),
                          static_cast<unsigned long long>(clear.size()), nonce, key_);
    return out;
}

std::optional<QByteArray> SecretBox::unseal(const QByteArray &sealed) const
{
    // The length test comes first: it keeps sealed[2] in bounds and the subtraction of tagSize
    // below from going under zero. The shortest accepted value, 43 bytes, has a cipherSize of 16
    // and opens to empty bytes.
    if (sealed.size() < overhead || !hasSealedHeader(sealed) || sealed[2] != formatVersion)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = bytes + headerSize;
    const unsigned char *cipher = nonce + nonceSize;
    const auto cipherSize = static_cast<unsigned long long>(sealed.size() - headerSize - nonceSize);
    QByteArray clear(int(cipherSize - tagSize), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(clear.data()), cipher, cipherSize, nonce, key_) != 0)
        return std::nullopt;
    return clear;
}

} // namespace quillomar
