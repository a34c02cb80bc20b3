#pragma once

// Output with the last 16 KB kept for back-references, for the legacy decoders (reduce, implode).
// Bytes before the start of the output read as zeros, as the application note says.

#include "update/zip/zip_stream.h"

#include <array>
#include <cstdint>

namespace ferlio {

class HistoryWriter {
public:
    explicit HistoryWriter(ZipOutput &output) : output_(output) {}
    ~HistoryWriter() = default;

    bool full() const { return output_.written() + used_ >= output_.stated(); }
    void put(std::uint8_t byte)
    {
        window_[pos_++ & Mask] = byte;
        chunk_[used_++] = byte;
        if (used_ == chunk_.size())
            flush();
    }
    // Copies length bytes from distance back (1 = the last byte), stopping at the stated size.
    void copy(std::uint32_t distance, std::uint32_t length)
    {
        for (; length > 0 && !full(); --length)
            put(window_[(pos_ - distance) & Mask]);
    }
    void flush()
    {
        output_.write(chunk_.data(), used_);
        used_ = 0;
    }

private:
    static constexpr std::uint32_t Mask = 16384 - 1;
    ZipOutput &output_;
    std::array<std::uint8_t, 16384> window_ {};
    std::array<std::uint8_t, 4096> chunk_ {};
    std::size_t used_ = 0;
    std::uint32_t pos_ = 0;
};

} // namespace ferlio
