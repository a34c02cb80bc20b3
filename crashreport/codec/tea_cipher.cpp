/*
 * Enciphers and deciphers buffers of any length without changing their size. DecryptBuffer and
 * EncryptBuffer both run through chainBlocks, which holds keyLock for the whole buffer, so a
 * password change waits and no buffer is worked on with two keys. The same password must be in
 * force in both directions.
 */
#include "crashreport/codec/tea_cipher.h"

#include "crashreport/codec/md5.h"

#include <cstring>
#include <mutex>

namespace crashtrap {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9;

std::mutex keyLock;
TeaKey currentKey {};

std::uint32_t loadBig(const std::uint8_t *p)
{
    // The casts come before the shifts because a byte promotes to signed int, where 0x80 or more
    // shifted by 24 would not fit. Bytes 12 34 56 78 (hex) give 0x12345678.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void storeBig(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

using Block = std::array<std::uint8_t, 8>;

using BlockFunction = void (*)(std::uint32_t &, std::uint32_t &, const TeaKey &);

Block applyBlock(const Block &in, const TeaKey &key, BlockFunction function)
{
    std::uint32_t y = loadBig(in.data()), z = loadBig(in.data() + 4);
    function(y, z, key);
    Block out;
    storeBig(out.data(), y);
    storeBig(out.data() + 4, z);
    return out;
}

Block encipherBlock(const Block &in, const TeaKey &key)
{
    return applyBlock(in, key, TeaEncipher);
}

// XOR with the same pad undoes itself, so this serves both directions, and the chaining value is
// enciphered even when deciphering. n must not exceed 8, the size of the pad.
void xorTail(const std::uint8_t *in, std::uint8_t *out, std::size_t n, const Block &chain, const TeaKey &key)
{
    const Block pad = encipherBlock(chain, key);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = in[i] ^ pad[i];
}

} // namespace

void TeaEncipher(std::uint32_t &y, std::uint32_t &z, const TeaKey &k)
{
    std::uint32_t sum = 0;
    for (int round = 0; round < 32; ++round) {
        sum += kDelta;
        y += (z << 4) + (z ^ k[0]) + ((z >> 5) ^ sum) + k[1];
        // This uses the y just changed, so TeaDecipher has to undo z before y.
        z += (y << 4) + (y ^ k[2]) + ((y >> 5) ^ sum) + k[3];
    }
}

void TeaDecipher(std::uint32_t &y, std::uint32_t &z, const TeaKey &k)
{
    // 32 times kDelta modulo 2 to the 32, the sum at which TeaEncipher ends; the rounds count it
    // back down to 0.
    std::uint32_t sum = 0xC6EF3720;
    for (int round = 0; round < 32; ++round) {
        z -= (y << 4) + (y ^ k[2]) + ((y >> 5) ^ sum) + k[3];
        y -= (z << 4) + (z ^ k[0]) + ((z >> 5) ^ sum) + k[1];
        sum -= kDelta;
    }
}

TeaKey TeaKeyFromPassword(std::string_view password)
{
    Md5Digest digest;
    MD5Buffer(digest, password.data(), password.size());
    TeaKey key;
    for (int i = 0; i < 4; ++i)
        key[i] = loadBig(digest.data() + 4 * i);
    return key;
}

void SetEncryptionPassword(std::string_view password)
{
    const TeaKey key = TeaKeyFromPassword(password);
    // The hash is finished before the lock is taken, so running calls are held up only for the
    // copy.
    std::lock_guard lock(keyLock);
    currentKey = key;
}

namespace {

// CBC from eight 0xFF bytes; the tail is XORed with the enciphered chaining value.
void chainBlocks(const void *input, void *output, std::size_t length, bool decrypt)
{
    std::lock_guard lock(keyLock);
    auto *in = static_cast<const std::uint8_t *>(input);
    auto *out = static_cast<std::uint8_t *>(output);
    Block chain;
    chain.fill(0xFF);
    std::size_t pos = 0;
    for (; pos + 8 <= length; pos += 8) {
        Block block;
        std::memcpy(block.data(), in + pos, 8);
        if (decrypt) {
            const Block plain = applyBlock(block, currentKey, TeaDecipher);
            for (int i = 0; i < 8; ++i)
                out[pos + i] = plain[i] ^ chain[i];
            // The next block needs this block's ciphertext, taken from the local copy because
            // writing out may have overwritten in.
            chain = block;
        } else {
            for (int i = 0; i < 8; ++i)
                block[i] ^= chain[i];
            chain = encipherBlock(block, currentKey);
            std::memcpy(out + pos, chain.data(), 8);
        }
    }
    // With 20 bytes the loop stops at pos 16 and 4 bytes remain; with a multiple of 8 nothing is
    // left to write.
    xorTail(in + pos, out + pos, length - pos, chain, currentKey);
}

} // namespace

void DecryptBuffer(const void *input, void *output, std::size_t length)
{
    chainBlocks(input, output, length, true);
}

void EncryptBuffer(const void *input, void *output, std::size_t length)
{
    chainBlocks(input, output, length, false);
}

} // namespace crashtrap
