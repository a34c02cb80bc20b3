#pragma once

// Traditional PKWARE encryption (APPNOTE 6.1): three 32-bit keys driven by CRC-32. One object per
// entry, one thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferlio {

// The key stream's next byte from the third key. Unsigned: the 16-bit product overflows an int.
constexpr std::uint8_t PkwareStreamByte(std::uint32_t key2)
{
    const std::uint32_t temp = (key2 | 2) & 0xFFFFu;
    return static_cast<std::uint8_t>((temp * (temp ^ 1u)) >> 8);
}

class PkwareCrypt {
public:
    explicit PkwareCrypt(const std::string &password);
    std::uint8_t decrypt(std::uint8_t byte);
    void decrypt(std::uint8_t *data, std::size_t size);
    std::uint8_t encrypt(std::uint8_t byte); // for tests and writers

private:
    std::uint8_t streamByte() const;
    void update(std::uint8_t plain);

    std::uint32_t key0_ = 0x12345678;
    std::uint32_t key1_ = 0x23456789;
    std::uint32_t key2_ = 0x34567890;
};

} // namespace ferlio
