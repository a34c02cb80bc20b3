#include "crashreport/codec/pkware_cipher.h"

#include <random>
#include <zlib.h>

namespace crashtrap {

namespace {

std::uint32_t crcByte(std::uint32_t crc, std::uint8_t b)
{
    static const z_crc_t *table = get_crc_table();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

PkwareCipher::PkwareCipher(std::string_view password) : keys_ {0x12345678, 0x23456789, 0x34567890}
{
    for (unsigned char c : password)
        updateKeys(c);
}

void PkwareCipher::updateKeys(std::uint8_t plain)
{
    keys_[0] = crcByte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcByte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

std::uint8_t PkwareCipher::encryptByte(std::uint8_t plain)
{
    // Unsigned: the 16-bit product would overflow a promoted int.
    const std::uint32_t temp = (keys_[2] | 2) & 0xFFFFu;
    const std::uint8_t stream = static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
    updateKeys(plain);
    return plain ^ stream;
}

std::string PkwareCipher::header(std::uint32_t crc32)
{
    std::random_device random;
    std::string head(12, '\0');
    for (int i = 0; i < 10; ++i)
        head[i] = static_cast<char>(random() & 0xFF);
    head[10] = static_cast<char>((crc32 >> 16) & 0xFF);
    head[11] = static_cast<char>((crc32 >> 24) & 0xFF);
    encrypt(reinterpret_cast<std::uint8_t *>(head.data()), head.size());
    return head;
}

void PkwareCipher::encrypt(std::uint8_t *data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        data[i] = encryptByte(data[i]);
}

} // namespace crashtrap
