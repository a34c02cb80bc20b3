#include "update/zip/pkware_crypt.h"

#include <array>

namespace ferlio {

namespace {

const std::array<std::uint32_t, 256> &crcTable()
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

inline std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte)
{
    return crcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

PkwareCrypt::PkwareCrypt(const std::string &password)
{
    for (unsigned char c : password)
        update(c);
}

void PkwareCrypt::update(std::uint8_t plain)
{
    key0_ = crcStep(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = crcStep(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t PkwareCrypt::streamByte() const
{
    return PkwareStreamByte(key2_);
}

std::uint8_t PkwareCrypt::decrypt(std::uint8_t byte)
{
    const std::uint8_t plain = byte ^ streamByte();
    update(plain);
    return plain;
}

void PkwareCrypt::decrypt(std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        data[i] = decrypt(data[i]);
}

std::uint8_t PkwareCrypt::encrypt(std::uint8_t byte)
{
    const std::uint8_t cipher = byte ^ streamByte();
    update(byte);
    return cipher;
}

} // namespace ferlio
