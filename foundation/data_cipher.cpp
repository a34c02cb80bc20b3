/*
 * Enciphers and deciphers byte strings in 8-byte blocks with DES's sixteen-round structure, either
 * plain or with extra fixed XORs. A key becomes a KeySchedule in makeSchedule; run then passes
 * each block through cipherBlock, which calls roundFunction once per round. Blocks do not depend
 * on one another. Encryption pads with zero bytes and decryption strips them from the end. The
 * look-up tables and the default schedule are built on first use and are only read afterwards.
 */
#include "foundation/data_cipher.h"

#include <array>
#include <cstdint>

namespace ferlio {

namespace {

// DES tables in the standard's numbering: entry i names the input bit (1 = most significant) that
// becomes output bit i + 1.
constexpr std::array<uint8_t, 64> kIp = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIp: there output bit 1 comes from bit 58, and here output bit 58 comes from bit
// 1.
constexpr std::array<uint8_t, 64> kFp = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                         38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                         36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                         34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
constexpr std::array<uint8_t, 32> kP = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Picks 56 of the 64 key bits. Bits 8, 16 and so on to 64 are absent, so the lowest bit of each
// key byte has no effect.
constexpr std::array<uint8_t, 56> kPc1 = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries lie in 1 to 28 and draw on c, the last 24 in 29 to 56 and draw on d.
constexpr std::array<uint8_t, 48> kPc2 = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so c and d are back at their starting values after the last round.
constexpr std::array<uint8_t, 16> kShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is stored as four rows of sixteen, one after the other.
constexpr uint8_t kSbox[8][64] = {
    // S1
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    // S2
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    // S3
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    // S4
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    // S5
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    // S6
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    // S7
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    // S8
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// The variant's changes: a constant XORed into every round key, group 5 XORed with 0x1B before its
// S-box, and every output byte of the round function XORed with 0x1B.
constexpr char kRoundConstant[] = "pelvor";
constexpr uint32_t kOutputMask = 0x1B1B1B1B;
constexpr uint8_t kGroup5Mask = 0x1B;
constexpr uint8_t kDefaultKey[8] = {0xe6, 0x2a, 0xe3, 0xe7, 0xd8, 0x7f, 0xa9, 0x9c};

// Bit n (1 = most significant) of a value of width bits.
uint64_t permute(uint64_t in, int inWidth, const uint8_t *table, int outWidth)
{
    // The result is built from its most significant bit down. Table entry 58 with a width of 64
    // reads the bit at shift 6.
    uint64_t out = 0;
    for (int i = 0; i < outWidth; ++i)
        out = (out << 1) | ((in >> (inWidth - table[i])) & 1);
    return out;
}

// S-box and P joined: spTable[g][six bits] is P of S(g+1)'s output in its place.
struct SpTables {
    uint32_t sp[8][64];
    SpTables()
    {
        for (int g = 0; g < 8; ++g) {
            for (int v = 0; v < 64; ++v) {
                // The outer two bits choose the row and the middle four the column: 100101 gives
                // row 3, column 2, thus entry 50.
                int row = ((v >> 4) & 2) | (v & 1);
                int col = (v >> 1) & 0xF;
                // Puts the four-bit result into its own nibble, the top one for g = 0 and the
                // lowest for g = 7, before P spreads it.
                uint64_t s = uint64_t(kSbox[g][row * 16 + col]) << (28 - 4 * g);
                sp[g][v] = uint32_t(permute(s, 32, kP.data(), 32));
            }
        }
    }
};

const SpTables &spTables()
{
    // A local static is built once, on the first call, even when several threads arrive together.
    static const SpTables tables;
    return tables;
}

// A 64-bit permutation as eight table look-ups, one per input byte.
struct BlockPermutation {
    uint64_t byByte[8][256];
    explicit BlockPermutation(const std::array<uint8_t, 64> &table)
    {
        for (int i = 0; i < 8; ++i)
            for (int v = 0; v < 256; ++v)
                byByte[i][v] = permute(uint64_t(v) << (56 - 8 * i), 64, table.data(), 64);
    }
    uint64_t operator()(uint64_t in) const
    {
        uint64_t out = 0;
        for (int i = 0; i < 8; ++i)
            out |= byByte[i][(in >> (56 - 8 * i)) & 0xFF];
        return out;
    }
};

const BlockPermutation &initialPermutation()
{
    static const BlockPermutation ip(kIp);
    return ip;
}

const BlockPermutation &finalPermutation()
{
    static const BlockPermutation fp(kFp);
    return fp;
}

// Sixteen round keys, each as eight 6-bit groups with the variant's fixed XORs already folded in.
struct KeySchedule {
    // Indexed by round in enciphering order; deciphering reads the same rows backwards.
    uint8_t groups[16][8];
    uint32_t outputMask;
};

KeySchedule makeSchedule(const uint8_t key[8], CipherRounds rounds)
{
    uint64_t k = 0;
    // The first key byte becomes the most significant, matching the bit numbering of the tables.
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | key[i];
    uint64_t cd = permute(k, 64, kPc1.data(), 56);
    uint32_t c = uint32_t(cd >> 28) & 0xFFFFFFF;
    uint32_t d = uint32_t(cd) & 0xFFFFFFF;
    uint64_t constant = 0;
    // Six characters give 48 bits, the width of a round key; the string's terminating zero is not
    // included.
    for (int i = 0; i < 6; ++i)
        constant = (constant << 8) | uint8_t(kRoundConstant[i]);
    bool variant = rounds == CipherRounds::Variant;

    KeySchedule schedule {};
    schedule.outputMask = variant ? kOutputMask : 0;
    for (int round = 0; round < 16; ++round) {
        int s = kShifts[round];
        // Rotates within 28 bits. The mask drops what the left shift pushes above them.
        c = ((c << s) | (c >> (28 - s))) & 0xFFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0xFFFFFFF;
        uint64_t subkey = permute((uint64_t(c) << 28) | d, 56, kPc2.data(), 48);
        if (variant)
            subkey ^= constant;
        for (int g = 0; g < 8; ++g) {
            // Group 0 is the top six bits, at shift 42, and group 7 the lowest, at shift 0.
            uint8_t group = uint8_t(subkey >> (42 - 6 * g)) & 0x3F;
            // Index 4 is the fifth group. Since XOR can be regrouped, folding the mask into the
            // key equals applying it to the S-box input.
            if (variant && g == 4)
                group ^= kGroup5Mask;
            schedule.groups[round][g] = group;
        }
    }
    return schedule;
}

uint32_t roundFunction(uint32_t r, const uint8_t groups[8], uint32_t outputMask, const SpTables &t)
{
    // E takes, for group g, the six bits starting one before the group's four middle bits.
    uint32_t rotated = (r >> 1) | (r << 31);
    uint32_t out = 0;
    for (int g = 0; g < 8; ++g) {
        // After the rotation by one, group g begins 4 * g bits from the top, so rotating left by
        // that much and keeping the top six bits selects it. Group 0 is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        uint32_t six = (g == 0 ? rotated : (rotated << (4 * g)) | (rotated >> (32 - 4 * g))) >> 26;
        // The eight results occupy separate bits, so XOR merges them without interference.
        out ^= t.sp[g][(six ^ groups[g]) & 0x3F];
    }
    return out ^ outputMask;
}

void cipherBlock(const uint8_t *in, uint8_t *out, const KeySchedule &schedule, bool decipher,
                 const SpTables &t)
{
    uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
        block = (block << 8) | in[i];
    block = initialPermutation()(block);
    uint32_t l = uint32_t(block >> 32);
    uint32_t r = uint32_t(block);
    for (int i = 0; i < 16; ++i) {
        // Deciphering is the same loop with the round keys in reverse order.
        int round = decipher ? 15 - i : i;
        uint32_t next = l ^ roundFunction(r, schedule.groups[round], schedule.outputMask, t);
        l = r;
        r = next;
    }
    // The halves go in swapped, r first. This is what lets the same steps undo themselves when the
    // keys run backwards.
    block = finalPermutation()((uint64_t(r) << 32) | l);
    for (int i = 7; i >= 0; --i) {
        out[i] = uint8_t(block);
        block >>= 8;
    }
}

// Uses exactly eight bytes: a shorter key is filled with zero bytes, and anything past the eighth
// byte is ignored.
void keyBytes(std::string_view key, uint8_t out[8])
{
    for (size_t i = 0; i < 8; ++i)
        out[i] = i < key.size() ? uint8_t(key[i]) : 0;
}

std::string run(std::string_view data, const KeySchedule &schedule, bool decipher)
{
    const SpTables &t = spTables();
    // Bytes after the last whole block are dropped: 20 bytes of input give 16. The encrypting
    // callers pad first, so they lose nothing.
    std::string out(data.size() / 8 * 8, '\0');
    for (size_t pos = 0; pos + 8 <= data.size(); pos += 8)
        cipherBlock(reinterpret_cast<const uint8_t *>(data.data() + pos),
                    reinterpret_cast<uint8_t *>(out.data() + pos), schedule, decipher, t);
    if (decipher) {
        // Padding is not counted anywhere, so zero bytes that ended the original text go too. A
        // result of nothing but zeros becomes empty.
        size_t end = out.find_last_not_of('\0');
        out.resize(end == std::string::npos ? 0 : end + 1);
    }
    return out;
}

const KeySchedule &defaultSchedule()
{
    // Kept between calls, so the default functions skip the key set-up that the keyed ones repeat
    // each time.
    static const KeySchedule schedule = makeSchedule(kDefaultKey, CipherRounds::Variant);
    return schedule;
}

std::string padded(std::string_view text)
{
    std::string out(text);
    // Rounds up to a multiple of 8: 5 bytes become 8, 8 stay 8, and an empty text stays empty.
    out.resize((out.size() + 7) / 8 * 8, '\0');
    return out;
}

} // namespace

std::string DecryptStr(std::string_view data, std::string_view key, CipherRounds rounds)
{
    uint8_t k[8];
    keyBytes(key, k);
    // The rounds value must be the one used for encrypting, because it changes both the round keys
    // and the output mask.
    return run(data, makeSchedule(k, rounds), true);
}

std::string DecryptStrDefault(std::string_view data)
{
    return run(data, defaultSchedule(), true);
}

std::string EncryptStr(std::string_view text, std::string_view key, CipherRounds rounds)
{
    uint8_t k[8];
    keyBytes(key, k);
    // The result is raw bytes that may contain zeros, so its length must be kept with it.
    return run(padded(text), makeSchedule(k, rounds), false);
}

std::string EncryptStrDefault(std::string_view text)
{
    return run(padded(text), defaultSchedule(), false);
}

} // namespace ferlio
