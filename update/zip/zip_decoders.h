#pragma once

// The decoders for the compression methods an archive may use: 0 stored, 1 shrunk, 2 to 5 reduced
// (factor 1 to 4), 6 imploded, 8 deflated. Each reads the entry's stored bytes and writes until the
// input ends or the stated size is reached. Damaged input raises EBadZipFile or EZCompressionError;
// output beyond the stated size raises EBiggerThanUncompressed.

#include "update/zip/zip_stream.h"

#include <cstdint>
#include <vector>

namespace ferlio {

void CopyStored(ZipSource &source, ZipOutput &output);
void Inflate(ZipSource &source, ZipOutput &output);
void Unshrink(ZipSource &source, ZipOutput &output);
void Unreduce(ZipSource &source, ZipOutput &output, int factor);
// flags: general-purpose bit 1 chooses the 8 KB window, bit 2 the literal tree.
void Explode(ZipSource &source, ZipOutput &output, std::uint16_t flags);

// Shannon-Fano codes of imploded entries, built from bit lengths as the application note says:
// codes[i] holds the code of symbol i in its lowest lengths[i] bits, first bit read highest.
std::vector<std::uint16_t> ShannonFanoCodes(const std::vector<std::uint8_t> &lengths);

} // namespace ferlio
