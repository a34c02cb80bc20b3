/*
 * Builds zip archives and compressed data in memory for tests. BuildZip writes the local headers
 * with their data, then the central directory and the end records, and can give a checksum, size
 * or directory offset that disagrees with the content. The encoders for the older methods write
 * through BitWriter and return bare compressed bytes, which a caller can pass as an entry's stored
 * data. Reduce and implode share one search for repeats, while shrink keeps a dictionary of its
 * own.
 */
#include "update/tests/zip_fixture.h"

#include "update/zip/zip_decoders.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <zlib.h>

namespace ferlio::test {

namespace {

// Writes the low 16 bits, low byte first, and drops the rest: 0x1234 becomes 34 12. Names,
// comments and extra data must therefore stay below 65536 bytes.
void put16(std::string &out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(std::string &out, std::uint64_t v)
{
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Least significant bit first, as zip's legacy methods read.
class BitWriter {
public:
    // Fills each byte from its lowest bit up: bits(5, 3) sets bits 0 and 2 of an empty byte. A
    // full byte goes out at once, so used_ stays below 8 between calls.
    void bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            acc_ |= ((value >> i) & 1u) << used_;
            if (++used_ == 8)
                flushByte();
        }
    }
    // A code whose first bit is its highest.
    void code(std::uint32_t value, int length)
    {
        // Sends one bit at a time from the top, because bits() alone would reverse the code: value
        // 6 of length 3 goes out as 1, 1, 0.
        for (int i = length - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // A last partial byte is padded with zero bits; with none pending, nothing is added.
    std::string finish()
    {
        if (used_ > 0)
            flushByte();
        return out_;
    }

private:
    void flushByte()
    {
        out_ += static_cast<char>(acc_);
        acc_ = 0;
        used_ = 0;
    }
    std::string out_;
    std::uint32_t acc_ = 0;
    int used_ = 0;
};

struct Match {
    std::size_t distance = 0, length = 0;
};

// A match may run past pos into bytes it produces itself: in "aaaa" at position 1, distance 1
// gives length 3. Only a longer match replaces the best, so the farthest of equal ones wins, and
// length 0 means none was found.
Match longestMatch(const std::string &data, std::size_t pos, std::size_t window, std::size_t maxLength)
{
    Match best;
    const std::size_t start = pos > window ? pos - window : 0;
    for (std::size_t from = start; from < pos; ++from) {
        std::size_t n = 0;
        while (pos + n < data.size() && n < maxLength && data[from + n] == data[pos + n])
            ++n;
        if (n > best.length)
            best = {pos - from, n};
    }
    return best;
}

} // namespace

std::uint32_t Crc32(const std::string &data)
{
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string &data)
{
    z_stream stream {};
    // Negative window bits leave out zlib's header and checksum, as a zip entry holds the bare
    // deflate stream.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets the single Z_FINISH call below take all the input; deflateBound
    // needs the stream set up first.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string BuildZip(const std::vector<FixtureEntry> &entries, const FixtureOptions &options)
{
    std::string archive, central;
    for (const auto &e : entries) {
        // Method 0 without stored bytes takes the data itself. Any other method needs its
        // compressed bytes from the caller, or the entry has no content.
        const std::string &stored = e.stored.empty() && e.method == 0 ? e.data : e.stored;
        const std::uint32_t crc =
            e.crcOverride >= 0 ? static_cast<std::uint32_t>(e.crcOverride) : Crc32(e.data);
        const std::uint64_t size =
            e.sizeOverride >= 0 ? static_cast<std::uint64_t>(e.sizeOverride) : e.data.size();
        // Taken before the local header is appended, since the central directory must point at its
        // first byte.
        const std::uint64_t offset = archive.size();
        std::string extra;
        if (options.zip64) {
            // Block 1 holds three 64-bit numbers, 24 bytes, in a fixed order. It goes into the
            // central entry only, whose 32-bit fields are then all ones to send the reader here.
            put16(extra, 1);
            put16(extra, 24);
            put64(extra, size);
            put64(extra, stored.size());
            put64(extra, offset);
        }
        const std::uint32_t big = 0xFFFFFFFF;
        archive += "PK\3\4";
        put16(archive, 20);
        put16(archive, e.flags);
        put16(archive, e.method);
        put16(archive, e.dosTime);
        put16(archive, e.dosDate);
        put32(archive, crc);
        put32(archive, static_cast<std::uint32_t>(stored.size()));
        put32(archive, static_cast<std::uint32_t>(size));
        put16(archive, static_cast<std::uint32_t>(e.name.size()));
        put16(archive, 0);
        archive += e.name;
        archive += stored;

        central += "PK\1\2";
        put16(central, e.versionMadeBy);
        put16(central, options.zip64 ? 45 : 20);
        put16(central, e.flags);
        put16(central, e.method);
        put16(central, e.dosTime);
        put16(central, e.dosDate);
        put32(central, crc);
        put32(central, options.zip64 ? big : static_cast<std::uint32_t>(stored.size()));
        put32(central, options.zip64 ? big : static_cast<std::uint32_t>(size));
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.externalAttributes);
        put32(central, options.zip64 ? big : static_cast<std::uint32_t>(offset));
        central += e.name + extra;
    }
    // An override changes only the offset that is written; the directory still follows the last
    // entry.
    const std::uint64_t centralOffset = options.centralOffsetOverride >= 0
                                            ? static_cast<std::uint64_t>(options.centralOffsetOverride)
                                            : archive.size();
    archive += central;
    if (options.zip64) {
        const std::uint64_t recordOffset = archive.size();
        archive += "PK\6\6";
        // The length leaves out the signature and this field itself: 2 + 2 + 4 + 4 and four times
        // 8 make 44.
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, entries.size());
        put64(archive, entries.size());
        put64(archive, central.size());
        put64(archive, centralOffset);
        archive += "PK\6\7";
        put32(archive, 0);
        put64(archive, recordOffset);
        put32(archive, 1);
    }
    archive += "PK\5\6";
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(centralOffset));
    put16(archive, static_cast<std::uint32_t>(options.comment.size()));
    archive += options.comment;
    return archive;
}

// LZW with codes of 9 to 13 bits: 0 to 255 are bytes, 256 announces a control, and 257 to 8191 are
// learned strings. "ababa" gives 97, 98, 257, 97, because 257 was learned for "ab".
std::string ShrinkEncode(const std::string &data)
{
    constexpr int MaxCodes = 8192;
    BitWriter out;
    if (data.empty())
        return {};
    std::map<std::pair<int, unsigned char>, int> dictionary;
    std::vector<std::pair<int, unsigned char>> key(MaxCodes);
    std::vector<int> parent(MaxCodes, -1);
    std::vector<bool> used(MaxCodes, false);
    int codeSize = 9, scanFrom = 257;
    // No slot below scanFrom is free, so the search goes on where it stopped; whoever frees slots
    // must set it back to 257.
    auto lowestFree = [&] {
        while (scanFrom < MaxCodes && used[scanFrom])
            ++scanFrom;
        return scanFrom < MaxCodes ? scanFrom : -1;
    };
    // Widens the codes until this one fits: 512 needs 10 bits, so 256 and 1 go out in 9 bits
    // first. The width never shrinks, not even after a clear.
    auto emit = [&](int code) {
        while (code >= (1 << codeSize)) {
            out.bits(256, codeSize);
            out.bits(1, codeSize);
            ++codeSize;
        }
        out.bits(static_cast<std::uint32_t>(code), codeSize);
    };
    int w = static_cast<unsigned char>(data[0]);
    for (std::size_t i = 1; i < data.size(); ++i) {
        const unsigned char k = static_cast<unsigned char>(data[i]);
        const auto found = dictionary.find({w, k});
        if (found != dictionary.end()) {
            w = found->second;
            continue;
        }
        emit(w);
        int slot = lowestFree();
        if (slot < 0) {
            // The table is full, and control 2 has the reader free each string that no other
            // extends. The marks are gathered before anything is freed, so a prefix whose
            // extensions all go now stays until a later clear.
            out.bits(256, codeSize);
            out.bits(2, codeSize);
            std::vector<bool> isParent(MaxCodes, false);
            for (int c = 257; c < MaxCodes; ++c)
                if (used[c] && parent[c] >= 257)
                    isParent[parent[c]] = true;
            for (int c = 257; c < MaxCodes; ++c)
                if (used[c] && !isParent[c]) {
                    used[c] = false;
                    dictionary.erase(key[c]);
                }
            scanFrom = 257;
            slot = lowestFree();
        }
        used[slot] = true;
        parent[slot] = w;
        key[slot] = {w, k};
        dictionary[{w, k}] = slot;
        w = k;
    }
    emit(w);
    return out.finish();
}

std::string ReduceEncode(const std::string &data, int factor, bool followerSets)
{
    // First the byte stream with DLE (144) escapes and copies.
    const std::size_t mask = 0xFFu >> factor;
    const std::size_t window = static_cast<std::size_t>(256) << factor;
    std::string bytes;
    for (std::size_t pos = 0; pos < data.size();) {
        const Match m = longestMatch(data, pos, window, mask + 255 + 3);
        // Without a match these wrap around, which unsigned types allow; they are used only once
        // the length is known to be at least 3.
        const std::size_t d = m.distance - 1;
        const std::size_t l = m.length - 3;
        const std::size_t v = ((d >> 8) << (8 - factor)) | std::min(l, mask);
        // With factor 1, distance 300 and length 10, d is 299, l is 7 and v is 128 + 7, so the
        // bytes are 144, 135, 43. A v of 0 cannot stand for a copy, since 144 followed by 0 means
        // the byte 144 itself.
        if (m.length >= 3 && v != 0) {
            bytes += static_cast<char>(144);
            bytes += static_cast<char>(v);
            if (l >= mask)
                bytes += static_cast<char>(l - mask);
            bytes += static_cast<char>(d & 0xFF);
            pos += m.length;
        } else {
            bytes += data[pos];
            if (static_cast<unsigned char>(data[pos]) == 144)
                bytes += '\0';
            ++pos;
        }
    }
    // Then the follower sets: the (up to 8) commonest next bytes after each byte.
    std::vector<std::vector<unsigned char>> sets(256);
    if (followerSets) {
        std::map<std::pair<unsigned char, unsigned char>, int> counts;
        unsigned char last = 0;
        for (unsigned char c : bytes) {
            ++counts[{last, c}];
            last = c;
        }
        for (int j = 0; j < 256; ++j) {
            std::vector<std::pair<int, unsigned char>> next;
            for (int c = 0; c < 256; ++c) {
                const auto found =
                    counts.find({static_cast<unsigned char>(j), static_cast<unsigned char>(c)});
                if (found != counts.end())
                    next.push_back({-found->second, static_cast<unsigned char>(c)});
            }
            // The counts are negated, so the commonest come first, and the lower byte first among
            // equals.
            std::sort(next.begin(), next.end());
            for (std::size_t i = 0; i < next.size() && i < 8; ++i)
                sets[j].push_back(next[i].second);
        }
    }
    BitWriter out;
    // All 256 sets precede the data, from 255 down. Without follower sets each is just a size of
    // 0, and the bytes then go out whole.
    for (int j = 255; j >= 0; --j) {
        out.bits(static_cast<std::uint32_t>(sets[j].size()), 6);
        for (unsigned char c : sets[j])
            out.bits(c, 8);
    }
    unsigned char last = 0;
    for (unsigned char c : bytes) {
        const auto &set = sets[last];
        const auto found = std::find(set.begin(), set.end(), c);
        if (set.empty()) {
            out.bits(c, 8);
        } else if (found == set.end()) {
            out.bits(1, 1);
            out.bits(c, 8);
        } else {
            // Just wide enough for an index into the set, but at least one bit: a set of 5 takes 3
            // bits, a set of 1 takes 1.
            int bits = 1;
            while ((1u << bits) < set.size())
                ++bits;
            out.bits(0, 1);
            out.bits(static_cast<std::uint32_t>(found - set.begin()), bits);
        }
        last = c;
    }
    return out.finish();
}

std::string ImplodeEncode(const std::string &data, std::uint16_t flags)
{
    const bool bigWindow = flags & 2;
    const bool literalTree = flags & 4;
    const int lowBits = bigWindow ? 7 : 6;
    const std::size_t minMatch = literalTree ? 3 : 2;
    // Uneven but complete bit lengths, so that the code construction is really exercised.
    std::vector<std::uint8_t> small(64), literal(256);
    // Complete means that the codes fill their space exactly: 2/4 + 4/16 + 6/128 + 52/256 is 1,
    // and so is 64/128 + 64/256 + 128/512 for the literals.
    for (int i = 0; i < 64; ++i)
        small[i] = i < 2 ? 2 : i < 6 ? 4 : i < 12 ? 7 : 8;
    for (int i = 0; i < 256; ++i)
        literal[i] = i < 64 ? 7 : i < 128 ? 8 : 9;
    BitWriter out;
    auto writeTree = [&out](const std::vector<std::uint8_t> &lengths) {
        std::vector<std::uint8_t> runs;
        for (std::size_t i = 0; i < lengths.size();) {
            std::size_t n = 1;
            while (i + n < lengths.size() && lengths[i + n] == lengths[i] && n < 16)
                ++n;
            // A run of 1 to 16 equal lengths fits one byte: count less one above, length less one
            // below. The small table becomes 11 33 56 F7 F7 F7 37 in hex, after a first byte of 6,
            // the number of runs less one.
            runs.push_back(static_cast<std::uint8_t>((n - 1) << 4 | (lengths[i] - 1)));
            i += n;
        }
        out.bits(static_cast<std::uint32_t>(runs.size() - 1), 8);
        for (auto b : runs)
            out.bits(b, 8);
    };
    if (literalTree)
        writeTree(literal);
    // One table serves for both the copy lengths and the distances.
    writeTree(small);
    writeTree(small);
    const auto literalCodes = ShannonFanoCodes(literal);
    const auto smallCodes = ShannonFanoCodes(small);
    // d stays below the window, so its high part is at most 63 and fits the 64 small codes.
    const std::size_t window = bigWindow ? 8192 : 4096;
    for (std::size_t pos = 0; pos < data.size();) {
        const Match m = longestMatch(data, pos, window, 63 + 255 + minMatch);
        if (m.length >= minMatch) {
            const std::size_t d = m.distance - 1;
            const std::size_t l = m.length - minMatch;
            out.bits(0, 1);
            // With the big window, the literal tree, distance 1000 and length 70, d is 999: low
            // bits 103, high part 7. l is 67, sent as symbol 63 and an extra byte of 4; an l of
            // exactly 63 still sends an extra 0.
            out.bits(static_cast<std::uint32_t>(d & ((1u << lowBits) - 1)), lowBits);
            const std::size_t high = d >> lowBits;
            out.code(smallCodes[high], small[high]);
            const std::size_t lengthSymbol = std::min<std::size_t>(l, 63);
            out.code(smallCodes[lengthSymbol], small[lengthSymbol]);
            if (l >= 63)
                out.bits(static_cast<std::uint32_t>(l - 63), 8);
            pos += m.length;
        } else {
            const unsigned char c = static_cast<unsigned char>(data[pos]);
            out.bits(1, 1);
            if (literalTree)
                out.code(literalCodes[c], literal[c]);
            else
                out.bits(c, 8);
            ++pos;
        }
    }
    return out.finish();
}

} // namespace ferlio::test
