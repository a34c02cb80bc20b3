#pragma once

// OpenSSL's digests (libcrypto) and libsodium's signatures, loaded at run time on first use rather
// than linked: only updates need them, and the program's start does not pay for loading them. The
// tables are resolved once, in whichever thread asks first, and kept for the life of the process.
// Thread-safe.

#include <openssl/evp.h>
#include <sodium.h>

namespace platform {

struct DigestLibrary {
    decltype(&EVP_MD_CTX_new) MD_CTX_new;
    decltype(&EVP_MD_CTX_free) MD_CTX_free;
    decltype(&EVP_DigestInit_ex) DigestInit_ex;
    decltype(&EVP_DigestUpdate) DigestUpdate;
    decltype(&EVP_DigestFinal_ex) DigestFinal_ex;
    decltype(&EVP_Digest) Digest;
    decltype(&EVP_md5) md5;
    decltype(&EVP_sha256) sha256;
};

struct SignLibrary {
    decltype(&sodium_base642bin) base642bin;
    decltype(&crypto_sign_verify_detached) sign_verify_detached;
};

// libcrypto.so.3; null, with a log line, when it or one of its functions cannot be loaded.
const DigestLibrary *LoadDigestLibrary();
// libsodium.so.23, initialised; null, with a log line, when it cannot be loaded or initialised.
const SignLibrary *LoadSignLibrary();

} // namespace platform
