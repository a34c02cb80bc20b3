#pragma once

// Traditional PKWARE zip encryption ("ZipCrypto"). Written here because Debian's minizip computes it
// with a CRC table of the wrong width on 64-bit, which unzip and Python reject.
// One object enciphers one entry; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crashtrap {

class PkwareCipher {
public:
    explicit PkwareCipher(std::string_view password);
    // The 12-byte encryption header that opens an entry's data: ten random bytes, then the two high
    // bytes of the entry's CRC-32, which readers use to check the password.
    std::string header(std::uint32_t crc32);
    void encrypt(std::uint8_t *data, std::size_t length);

private:
    std::uint8_t encryptByte(std::uint8_t plain);
    void updateKeys(std::uint8_t plain);

    std::uint32_t keys_[3];
};

} // namespace crashtrap
