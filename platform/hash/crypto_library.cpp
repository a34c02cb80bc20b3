/*
 * Fills two tables of function pointers from shared libraries opened by name, one resolver for
 * each library, and hands out their addresses. The Load functions keep table and outcome in
 * function-local statics, so a resolver runs once and its failure is remembered too: later calls
 * return null without another attempt.
 */
#include "platform/hash/crypto_library.h"

#include "platform/diag/problem_log.h"
#include "platform/diag/runtime_library.h"

namespace platform {

namespace {

bool resolveDigests(DigestLibrary &t)
{
    return openRuntimeLibrary("libcrypto.so.3", "digests", [&](const auto &resolve) {
        return resolve("EVP_MD_CTX_new", t.MD_CTX_new) && resolve("EVP_MD_CTX_free", t.MD_CTX_free) &&
               resolve("EVP_DigestInit_ex", t.DigestInit_ex) && resolve("EVP_DigestUpdate", t.DigestUpdate) &&
               resolve("EVP_DigestFinal_ex", t.DigestFinal_ex) && resolve("EVP_Digest", t.Digest) &&
               resolve("EVP_md5", t.md5) && resolve("EVP_sha256", t.sha256);
    });
}

bool resolveSignatures(SignLibrary &t)
{
    decltype(&sodium_init) init = nullptr;
    const bool complete = openRuntimeLibrary("libsodium.so.23", "signatures", [&](const auto &resolve) {
        return resolve("sodium_init", init) && resolve("sodium_base642bin", t.base642bin) &&
               resolve("crypto_sign_verify_detached", t.sign_verify_detached);
    });
    // sodium_init must succeed before other libsodium functions are used. It returns 1 when the
    // library was initialised already, so only a negative result counts as failure.
    if (complete && init() < 0) {
        logProblem("libsodium.so.23 cannot be initialised");
        return false;
    }
    return complete;
}

} // namespace

const DigestLibrary *LoadDigestLibrary()
{
    static DigestLibrary table;
    static const bool loaded = resolveDigests(table);
    return loaded ? &table : nullptr;
}

const SignLibrary *LoadSignLibrary()
{
    static SignLibrary table;
    static const bool loaded = resolveSignatures(table);
    return loaded ? &table : nullptr;
}

} // namespace platform
