#pragma once

// Traditional PKWARE encryption (APPNOTE 6.1): three 32-bit keys driven by CRC-32. One object per
// entry, one thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferlio {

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
