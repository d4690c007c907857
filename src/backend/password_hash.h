#pragma once

// How the local back-end keeps passwords: a slow, salted hash (Argon2id through libsodium), never
// the text itself. Digests written by earlier versions (unsalted SHA-256 in hex) are still
// accepted, and the caller replaces them with a new hash at the next successful check.

#include <string>

namespace quillomar::backend::passwords {

// A new hash of the password, salted at random (a self-describing text of its own).
std::string hash(const std::string &password);

struct Check {
    bool matches = false;
    // The stored form is an old one: store hash(password) in its place.
    bool needsUpgrade = false;
};

// Whether the password is the one the stored form was made from (taking as long whatever the
// answer, for a stored form of one kind).
Check check(const std::string &password, const std::string &stored);

// Whether a stored form is an old unsalted digest.
bool isLegacyDigest(const std::string &stored);

} // namespace quillomar::backend::passwords
