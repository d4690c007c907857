#pragma once

#include <QByteArray>

#include <optional>

namespace quillomar {

// Authenticated encryption of small values under one 32-byte key (libsodium's secretbox:
// XSalsa20 and Poly1305).
//
// Sealed bytes, version 1:
//   offset 0   2 bytes   magic "QS"
//   offset 2   1 byte    format version, 0x01
//   offset 3   24 bytes  random nonce, new for every seal
//   offset 27  rest      ciphertext: 16-byte authentication tag followed by the encrypted bytes
// so a sealed value is 43 bytes longer than the clear one. A later format takes a new version
// byte; readers refuse versions they do not know instead of guessing.
class SecretBox {
public:
    static constexpr int keySize = 32;
    static constexpr int nonceSize = 24;
    static constexpr int tagSize = 16;
    static constexpr char formatVersion = 0x01;
    static constexpr int headerSize = 3;
    static constexpr int overhead = headerSize + nonceSize + tagSize;

    // A new random key.
    static QByteArray generateKey();

    // Raises a std::invalid_argument when the key is not keySize bytes.
    explicit SecretBox(const QByteArray &key);
    ~SecretBox();
    SecretBox(const SecretBox &) = delete;
    SecretBox &operator=(const SecretBox &) = delete;

    QByteArray seal(const QByteArray &clear) const;
    // The clear bytes, or nothing when the value is not sealed bytes of a known version, was
    // sealed under another key, or was altered in any way.
    std::optional<QByteArray> unseal(const QByteArray &sealed) const;

    // Whether the bytes carry the sealed header (says nothing about whether they open).
    static bool hasSealedHeader(const QByteArray &bytes);

private:
    unsigned char key_[keySize];
};

// Starts libsodium once per process; raises a std::runtime_error when it cannot start.
void ensureSodium();

} // namespace quillomar
