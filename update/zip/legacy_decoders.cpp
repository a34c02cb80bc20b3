#include "update/zip/history_writer.h"
#include "update/zip/zip_decoders.h"
#include "update/zip/zip_errors.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

namespace ferlio {

namespace {

[[noreturn]] void damaged()
{
    throw EBadZipFile(ZipText::NotAZip);
}

// Bits that index a follower set of n entries.
int followerBits(std::size_t n)
{
    int bits = 1;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

class ShannonFanoTree {
public:
    ShannonFanoTree(BitReader &in, std::size_t symbols)
    {
        std::vector<std::uint8_t> lengths;
        const int bytes = static_cast<int>(in.bits(8)) + 1;
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t b = in.bits(8);
            lengths.insert(lengths.end(), (b >> 4) + 1, static_cast<std::uint8_t>((b & 15) + 1));
        }
        if (lengths.size() != symbols)
            damaged();
        const auto codes = ShannonFanoCodes(lengths);
        for (std::size_t i = 0; i < symbols; ++i)
            map_[static_cast<std::uint32_t>(lengths[i]) << 16 | codes[i]] = static_cast<int>(i);
    }

    int decode(BitReader &in) const
    {
        std::uint32_t code = 0;
        for (std::uint32_t length = 1; length <= 16; ++length) {
            code = code << 1 | in.bits(1);
            const auto found = map_.find(length << 16 | code);
            if (found != map_.end())
                return found->second;
        }
        damaged();
    }

private:
    std::unordered_map<std::uint32_t, int> map_;
};

} // namespace

std::vector<std::uint16_t> ShannonFanoCodes(const std::vector<std::uint8_t> &lengths)
{
    std::vector<std::size_t> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::uint16_t> codes(lengths.size());
    std::uint32_t code = 0, increment = 0, last = 0;
    for (std::size_t i = order.size(); i-- > 0;) {
        const std::size_t symbol = order[i];
        code = (code + increment) & 0xFFFF;
        if (lengths[symbol] != last) {
            last = lengths[symbol];
            increment = 1u << (16 - last);
        }
        codes[symbol] = static_cast<std::uint16_t>(code >> (16 - lengths[symbol]));
    }
    return codes;
}

void Unreduce(ZipSource &source, ZipOutput &output, int factor)
{
    BitReader in(source);
    std::vector<std::vector<std::uint8_t>> followers(256);
    for (int j = 255; j >= 0; --j) {
        followers[j].resize(in.bits(6));
        for (auto &c : followers[j])
            c = static_cast<std::uint8_t>(in.bits(8));
    }
    const std::uint32_t lengthMask = 0xFFu >> factor;
    HistoryWriter out(output);
    std::uint8_t last = 0;
    int state = 0;
    std::uint32_t v = 0, length = 0;
    while (!out.full()) {
        const auto &set = followers[last];
        std::uint8_t c;
        if (set.empty() || in.bits(1))
            c = static_cast<std::uint8_t>(in.bits(8));
        else {
            const std::uint32_t index = in.bits(followerBits(set.size()));
            if (index >= set.size())
                damaged();
            c = set[index];
        }
        last = c;
        switch (state) {
        case 0:
            if (c == 144)
                state = 1;
            else
                out.put(c);
            break;
        case 1:
            if (c == 0) {
                out.put(144);
                state = 0;
            } else {
                v = c;
                length = v & lengthMask;
                state = length == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            length += c;
            state = 3;
            break;
        default:
            out.copy(((v >> (8 - factor)) << 8) + c + 1, length + 3);
            state = 0;
            break;
        }
    }
    out.flush();
}

void Explode(ZipSource &source, ZipOutput &output, std::uint16_t flags)
{
    const bool bigWindow = flags & 2;
    const bool literalTree = flags & 4;
    BitReader in(source);
    std::unique_ptr<ShannonFanoTree> literals;
    if (literalTree)
        literals = std::make_unique<ShannonFanoTree>(in, 256);
    const ShannonFanoTree lengths(in, 64);
    const ShannonFanoTree distances(in, 64);
    const int lowBits = bigWindow ? 7 : 6;
    const std::uint32_t minMatch = literalTree ? 3 : 2;
    HistoryWriter out(output);
    while (!out.full()) {
        if (in.bits(1)) {
            out.put(static_cast<std::uint8_t>(literals ? literals->decode(in) : in.bits(8)));
            continue;
        }
        const std::uint32_t low = in.bits(lowBits);
        const std::uint32_t distance = static_cast<std::uint32_t>(distances.decode(in)) << lowBits | low;
        std::uint32_t length = static_cast<std::uint32_t>(lengths.decode(in));
        if (length == 63)
            length += in.bits(8);
        out.copy(distance + 1, length + minMatch);
    }
    out.flush();
}

void Unshrink(ZipSource &source, ZipOutput &output)
{
    constexpr int MaxCodes = 8192;
    BitReader in(source);
    // Strings are kept whole: after a partial clear a new code may take the slot of its own prefix.
    std::vector<std::string> table(MaxCodes);
    std::vector<int> parent(MaxCodes, -1);
    std::vector<bool> used(MaxCodes, false);
    for (int i = 0; i < 256; ++i) {
        table[i] = std::string(1, static_cast<char>(i));
        used[i] = true;
    }
    int codeSize = 9;
    int scanFrom = 257;
    auto lowestFree = [&]() {
        while (scanFrom < MaxCodes && used[scanFrom])
            ++scanFrom;
        return scanFrom < MaxCodes ? scanFrom : -1;
    };
    int previous = -1;
    std::string previousText;
    HistoryWriter out(output);
    while (!out.full()) {
        const std::uint32_t code = in.bits(codeSize);
        if (code == 256) {
            const std::uint32_t sub = in.bits(codeSize);
            if (sub == 1 && codeSize < 13) {
                ++codeSize;
            } else if (sub == 2) {
                std::vector<bool> isParent(MaxCodes, false);
                for (int c = 257; c < MaxCodes; ++c)
                    if (used[c] && parent[c] >= 257)
                        isParent[parent[c]] = true;
                for (int c = 257; c < MaxCodes; ++c)
                    if (used[c] && !isParent[c]) {
                        used[c] = false;
                        table[c].clear();
                    }
                scanFrom = 257;
            } else {
                damaged();
            }
            continue;
        }
        std::string text;
        if (previous < 0) {
            if (code > 255)
                damaged();
            text = table[code];
        } else {
            const int slot = lowestFree();
            if (used[code])
                text = table[code];
            else if (static_cast<int>(code) == slot)
                text = previousText + previousText[0];
            else
                damaged();
            if (slot >= 0) {
                table[slot] = previousText + text[0];
                parent[slot] = previous;
                used[slot] = true;
            }
        }
        for (unsigned char c : text)
            if (!out.full())
                out.put(c);
        previous = static_cast<int>(code);
        previousText = std::move(text);
    }
    out.flush();
}

} // namespace ferlio
