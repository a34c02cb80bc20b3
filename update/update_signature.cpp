#include "update/update_signature.h"

#include "platform/hash/crypto_library.h"
#include "platform/hash/file_digests.h"

namespace ferlio {

std::optional<std::string> DecodeBase64(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    const platform::SignLibrary *sodium = platform::LoadSignLibrary();
    if (first == std::string_view::npos || !sodium)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    // The decoder maps bytes outside the alphabet to digits of it; they are refused first.
    const std::size_t digits = text.find_last_not_of('=') + 1;
    if (text.size() - digits > 2 ||
        text.substr(0, digits).find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") != std::string_view::npos)
        return std::nullopt;
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    const char *end = nullptr;
    if (sodium->base642bin(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size(), text.data(),
                           text.size(), nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(size);
    return bytes;
}

bool VerifyUpdateSignature(std::string_view text, std::string_view signature, std::string_view publicKey,
                           std::string &why)
{
    const auto key = DecodeBase64(publicKey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) {
        why = "the update key is not a base64 Ed25519 public key";
        return false;
    }
    const auto bytes = DecodeBase64(signature);
    if (!bytes || bytes->size() != crypto_sign_BYTES) {
        why = "the signature is not a base64 Ed25519 signature";
        return false;
    }
    // Both decoded, so libsodium is loaded.
    const platform::SignLibrary &sodium = *platform::LoadSignLibrary();
    if (sodium.sign_verify_detached(reinterpret_cast<const unsigned char *>(bytes->data()),
                                    reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                                    reinterpret_cast<const unsigned char *>(key->data())) != 0) {
        why = "the signature does not match the description";
        return false;
    }
    return true;
}

// SHA-256 through OpenSSL, which uses the processor's SHA instructions where it has them: a
// package's digest then costs little beside its download.
std::string Sha256Hex(std::string_view data)
{
    const platform::DigestLibrary *evp = platform::LoadDigestLibrary();
    if (!evp)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    evp->Digest(data.data(), data.size(), digest, &size, evp->sha256(), nullptr);
    return platform::hexText(digest, size, false);
}

std::string FileSha256(const std::string &fileName)
{
    const auto digests = platform::fileDigestsHex(fileName, {platform::Digest::Sha256});
    return digests ? digests->front() : std::string();
}

} // namespace ferlio
