#include "tests/support/signed_update_site.h"

#include <QCryptographicHash>
#include <QString>
#include <sodium.h>

namespace ferlio::test {
namespace {

struct KeyPair {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
};

const KeyPair &testKeyPair()
{
    static const KeyPair pair = [] {
        KeyPair made {};
        if (sodium_init() < 0)
            std::abort();
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (std::size_t i = 0; i < sizeof seed; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        crypto_sign_seed_keypair(made.publicKey, made.secretKey, seed);
        return made;
    }();
    return pair;
}

std::string base64(const unsigned char *bytes, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

std::string hashHex(std::string_view bytes, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    algorithm)
        .toHex()
        .toStdString();
}

} // namespace

std::string TestUpdateKey()
{
    return base64(testKeyPair().publicKey, sizeof testKeyPair().publicKey);
}

std::string SignWithTestKey(std::string_view description)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(description.data()),
                         description.size(), testKeyPair().secretKey);
    return base64(signature, sizeof signature) + "\n";
}

std::string Sha256Of(std::string_view bytes)
{
    return hashHex(bytes, QCryptographicHash::Sha256);
}

std::string PackageSection(const std::string &name, const std::string &ver, const std::string &url,
                           std::string_view package)
{
    return "[" + name + "]\r\nVer=" + ver + "\r\nUrl=" + url + "\r\nMD5=" +
           QString::fromStdString(hashHex(package, QCryptographicHash::Md5)).toUpper().toStdString() +
           "\r\nSHA256=" + Sha256Of(package) + "\r\nSize=" + std::to_string(package.size()) + "\r\n";
}

} // namespace ferlio::test
