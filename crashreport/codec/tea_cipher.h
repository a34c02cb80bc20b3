#pragma once

// The block cipher that protects the crash reporter's own data: a TEA variant (32 rounds, delta
// 0x9E3779B9, key terms added where the published TEA combines them by XOR) over 8-byte blocks read
// as two big-endian words, chained by CBC from an initial value of eight 0xFF bytes at every call.
// A tail shorter than a block is XORed with the enciphered chaining value.
//
// The key is process-wide: SetEncryptionPassword replaces it (MD5 of the password, as four big-endian
// words). Calls are serialised by a lock, so any thread may use them; input and output may be the
// same buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crashtrap {

using TeaKey = std::array<std::uint32_t, 4>;

void SetEncryptionPassword(std::string_view password);
void DecryptBuffer(const void *input, void *output, std::size_t length);
// The inverse of DecryptBuffer; the program itself only deciphers, the data are made by tools and tests.
void EncryptBuffer(const void *input, void *output, std::size_t length);

// One block with an explicit key, for tests and tools.
void TeaEncipher(std::uint32_t &y, std::uint32_t &z, const TeaKey &key);
void TeaDecipher(std::uint32_t &y, std::uint32_t &z, const TeaKey &key);
TeaKey TeaKeyFromPassword(std::string_view password);

} // namespace crashtrap
