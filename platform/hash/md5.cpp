/*
 * Wraps one OpenSSL context as an incremental MD5: the constructor starts it, update feeds it and
 * finish closes it. The functions are reached through the shared table, and digests() turns a null
 * table into an exception. fileMd5Hex goes through fileDigestsHex instead and reports an
 * unloadable library as nothing rather than by throwing.
 */
#include "platform/hash/md5.h"

#include "platform/hash/crypto_library.h"
#include "platform/hash/file_digests.h"

#include <stdexcept>

namespace platform {

namespace {

const DigestLibrary &digests()
{
    const DigestLibrary *library = LoadDigestLibrary();
    if (!library)
        throw std::runtime_error("MD5: libcrypto.so.3 cannot be loaded");
    return *library;
}

} // namespace

void Md5::ContextFree::operator()(evp_md_ctx_st *context) const
{
    // unique_ptr calls this for a non-null context only, and such a context exists only once the
    // table was loaded, so digests() does not throw here.
    digests().MD_CTX_free(context);
}

Md5::Md5() : context_(digests().MD_CTX_new())
{
    if (!context_ || digests().DigestInit_ex(context_.get(), digests().md5(), nullptr) != 1)
        throw std::bad_alloc();
}

void Md5::update(const void *data, std::size_t size)
{
    digests().DigestUpdate(context_.get(), data, size);
}

std::array<std::uint8_t, 16> Md5::finish()
{
    std::array<std::uint8_t, 16> digest {};
    unsigned int size = 0;
    digests().DigestFinal_ex(context_.get(), digest.data(), &size);
    return digest;
}

std::string Md5::finishHex()
{
    const std::array<std::uint8_t, 16> digest = finish();
    return hexText(digest.data(), digest.size(), true);
}

std::string md5Hex(std::string_view bytes)
{
    Md5 md5;
    md5.update(bytes);
    return md5.finishHex();
}

std::optional<std::string> fileMd5Hex(const std::string &path)
{
    const auto digests = fileDigestsHex(path, {Digest::Md5});
    if (!digests)
        return std::nullopt;
    return digests->front();
}

} // namespace platform
