#pragma once

// Inflates a zlib stream into a buffer that grows by steps of the input size rounded up to 256 bytes.
// The crash reporter inflates data read from module files, which may be damaged or hostile, so the
// output is bounded: a result above `limit` bytes fails like corrupt data.
// Throws EZLibError (zlib's message for its code, or a message of our own for the limit and for
// input that ends before the stream does). Pure function, any thread.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace crashtrap {

class EZLibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kInflateLimit = 64u << 20;

std::vector<std::uint8_t> InflateBuffer(const void *input, std::size_t inputSize,
                                        std::size_t limit = kInflateLimit);

} // namespace crashtrap
