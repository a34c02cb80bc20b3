/*
 * Feeds one pass over a file to a list of OpenSSL contexts, one for each digest asked, and turns
 * the results into hexadecimal text. The contexts are set up before the file is opened, so a
 * library failure costs no file access. They run parallel to the requested digests, and the last
 * loop relies on that to choose the letter case.
 */
#include "platform/hash/file_digests.h"

#include "platform/diag/problem_log.h"
#include "platform/fs/scoped_fd.h"
#include "platform/hash/crypto_library.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

using Context = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)>;

} // namespace

std::string hexText(const unsigned char *bytes, std::size_t size, bool upper)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0xBA gives index 11 and then 10, so "ba" or "BA".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::optional<std::vector<std::string>> fileDigestsHex(const std::string &path,
                                                       std::initializer_list<Digest> digests)
{
    const DigestLibrary *evp = LoadDigestLibrary();
    if (!evp) {
        logProblem("digest of " + path + ": libcrypto.so.3 cannot be loaded");
        return std::nullopt;
    }
    std::vector<Context> contexts;
    for (const Digest digest : digests) {
        contexts.emplace_back(evp->MD_CTX_new(), evp->MD_CTX_free);
        if (!contexts.back() ||
            evp->DigestInit_ex(contexts.back().get(), digest == Digest::Md5 ? evp->md5() : evp->sha256(),
                               nullptr) != 1) {
            logProblem("digest of " + path + ": OpenSSL has no context for it");
            return std::nullopt;
        }
    }
    const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        logProblem("digest: cannot open " + path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        // A signal that interrupts the read before data came is no failure; the read is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            logProblem("digest: cannot read " + path + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0)
            break;
        for (const Context &context : contexts)
            evp->DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::vector<std::string> texts;
    auto digest = digests.begin();
    for (const Context &context : contexts) {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        evp->DigestFinal_ex(context.get(), bytes, &size);
        // size is what the digest wrote: 16 bytes for MD5 and 32 for SHA-256, so 32 or 64 digits.
        // The iterator steps along with the contexts.
        texts.push_back(hexText(bytes, size, *digest++ == Digest::Md5));
    }
    return texts;
}

} // namespace platform
