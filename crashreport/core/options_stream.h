#pragma once

// The byte streams that carry the binary options record: little-endian integers and "texts" (a 32-bit
// length, then that many bytes XORed with one fixed value; a text that ends with its only CR LF loses
// it when written). Reading past the end, or a text longer than what is left, throws EReadError and
// never allocates more than the stream holds. One object belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crashtrap {

class EReadError : public std::runtime_error {
public:
    EReadError() : std::runtime_error("Stream read error") {}
};

class OptionsWriter {
public:
    void u8(std::uint8_t v) { data_ += static_cast<char>(v); }
    void u16(std::uint16_t v);
    void i32(std::int32_t v);
    void u48(std::uint64_t v);
    void text(std::string_view v);
    const std::string &data() const { return data_; }

private:
    void little(std::uint64_t v, int bytes);
    std::string data_;
};

class OptionsReader {
public:
    explicit OptionsReader(std::string_view data) : data_(data) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::int32_t i32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(little(4))); }
    std::uint64_t u48() { return little(6); }
    std::string text();
    void skip(std::size_t n);
    bool atEnd() const { return pos_ >= data_.size(); }
    std::size_t position() const { return pos_; }

private:
    std::uint64_t little(int bytes);
    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace crashtrap
