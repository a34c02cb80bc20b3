/*
 * Encodes numbers with the low byte first and texts as a 32-bit length followed by masked bytes,
 * and decodes them the same way. The reader checks the remaining size before it moves pos_, so the
 * position stays within the data.
 */
#include "crashreport/core/options_stream.h"

namespace crashtrap {

namespace {

// Keeps passwords and addresses from reading as plain text in the module file.
constexpr char kTextMask = static_cast<char>(0xA7);

} // namespace

void OptionsWriter::little(std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void OptionsWriter::u16(std::uint16_t v)
{
    little(v, 2);
}

void OptionsWriter::i32(std::int32_t v)
{
    little(static_cast<std::uint32_t>(v), 4);
}

void OptionsWriter::u48(std::uint64_t v)
{
    little(v, 6);
}

void OptionsWriter::text(std::string_view v)
{
    // Drops a closing line break if it is the only one: "abc\r\n" is stored as "abc", but
    // "a\r\nb\r\n" stays whole.
    if (v.size() >= 2 && v.substr(v.size() - 2) == "\r\n" && v.find("\r\n") == v.size() - 2)
        v.remove_suffix(2);
    i32(static_cast<std::int32_t>(v.size()));
    for (char c : v)
        data_ += static_cast<char>(c ^ kTextMask);
}

std::uint64_t OptionsReader::little(int bytes)
{
    if (data_.size() - pos_ < static_cast<std::size_t>(bytes))
        throw EReadError();
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
}

std::string OptionsReader::text()
{
    const std::int32_t length = i32();
    // The sign is tested first, as a negative length would become a huge size in the cast.
    if (length < 0 || static_cast<std::size_t>(length) > data_.size() - pos_)
        throw EReadError();
    std::string out(data_.substr(pos_, static_cast<std::size_t>(length)));
    for (char &c : out)
        c = static_cast<char>(c ^ kTextMask);
    pos_ += static_cast<std::size_t>(length);
    return out;
}

void OptionsReader::skip(std::size_t n)
{
    if (data_.size() - pos_ < n)
        throw EReadError();
    pos_ += n;
}

} // namespace crashtrap
