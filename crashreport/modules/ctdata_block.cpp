/*
 * Reads a module's configuration block from raw bytes, either as a section with its header in
 * front or as a file suffix found from its last 8 bytes. Both readers walk the block with a
 * bounds-checked cursor whose overrun throws, parse the options record once just to find its end
 * or damage, and load the caller's options only after the other parts were read. Results collect
 * in a local object that is moved out last. Checking a password changes the cipher's current
 * password, so the section reader sets the chosen one again afterwards.
 */
#include "crashreport/modules/ctdata_block.h"

#include "crashreport/codec/inflate_buffer.h"
#include "crashreport/codec/tea_cipher.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/options_record.h"
#include "crashreport/core/options_stream.h"

#include <cstring>
#include <vector>

namespace crashtrap {
namespace {

constexpr std::size_t kHeaderSize = 14;  // magic, version, values A and B
constexpr std::size_t kFlagBytes = 2;    // from version 6000 on
constexpr std::size_t kTagEntrySize = 9; // tag, offset, size
constexpr std::uint16_t kOwnVersion = kOptionsRecordVersion;

// Bounds-checked little-endian reads; any overrun throws EReadError.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::string_view take(std::size_t n)
    {
        // Comparing with what remains avoids a sum that a huge n could wrap; pos_ never exceeds
        // the size, so the subtraction cannot go below zero.
        if (n > data_.size() - pos_)
            throw EReadError();
        const std::string_view part = data_.substr(pos_, n);
        pos_ += n;
        return part;
    }
    std::string_view rest() const { return data_.substr(pos_); }
    std::size_t pos() const { return pos_; }
    void skip(std::size_t n) { take(n); }

private:
    std::uint64_t little(int n)
    {
        const std::string_view b = take(n);
        std::uint64_t v = 0;
        // The last byte is the most significant: 10 AB 0F 10 grows through 0x10, 0x100F and
        // 0x100FAB to 0x100FAB10.
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[i]);
        return v;
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

std::string_view asView(const std::vector<std::uint8_t> &v)
{
    return {reinterpret_cast<const char *>(v.data()), v.size()};
}

// Reads the options record at the start of `data` to find where it ends; throws when it is damaged.
std::string_view optionsRecordSpan(std::string_view data, int version)
{
    // The parsed result is dropped; the reader's final position gives the record's length.
    OptionsReader in(data);
    ReadOptionsRecord(in, version);
    return data.substr(0, in.position());
}

std::string debugDataFrom(Bytes &in)
{
    const std::uint32_t length = in.u32();
    return std::string(in.take(length));
}

bool checkValueOpens(std::uint32_t enciphered, const std::string &password)
{
    // This password stays set in the cipher after the check, whether it opened the value or not.
    SetEncryptionPassword(password);
    unsigned char bytes[4];
    std::memcpy(bytes, &enciphered, 4);
    DecryptBuffer(bytes, bytes, 4);
    const std::uint32_t plain = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
    return IsCTDataMagic(plain);
}

void loadOptions(TCrashModuleOptions &options, std::string_view record, int version)
{
    OptionsReader in(record);
    options.LoadFromStream(in, version);
}

// The header of a section-form block up to its payload; throws on a short block, false when foreign.
bool readSectionHeader(Bytes &in, TCTDataContents &contents)
{
    if (!IsCTDataMagic(in.u32()))
        return false;
    contents.dataVersion = MapCTDataVersion(in.u16());
    contents.valueA = in.u32();
    contents.valueB = in.u32();
    // The version was mapped first, so a stored 601 counts as 6001 here and has the flag bytes
    // too.
    if (contents.dataVersion >= 6000)
        in.skip(kFlagBytes);
    return true;
}

} // namespace

bool IsCTDataMagic(std::uint32_t value)
{
    return value == kCTDataMagic || value == kCTDataMagicOld;
}

std::uint16_t MapCTDataVersion(std::uint16_t stored)
{
    // 601 gives 601 - 600 + 6000 = 6001; 599 and 603 pass through unchanged.
    return stored >= 600 && stored <= 602 ? static_cast<std::uint16_t>(stored - 600 + 6000) : stored;
}

std::optional<std::uint32_t> FindCTDataTag(std::string_view block, std::uint8_t tag)
{
    try {
        Bytes in(block);
        TCTDataContents header;
        // Blocks older than 500 have no tag table: what lies there is the options record.
        if (!readSectionHeader(in, header) || header.dataVersion < 500)
            return std::nullopt;
        Bytes table(in.take(in.u32()));
        // A leftover shorter than one entry is ignored: 20 bytes hold two entries and 2 spare
        // bytes. The first entry with the tag wins.
        while (table.rest().size() >= kTagEntrySize) {
            const std::uint8_t entryTag = table.u8();
            const std::uint32_t offset = table.u32();
            table.u32(); // size
            if (entryTag == tag)
                return offset;
        }
    } catch (const EReadError &) {
    }
    return std::nullopt;
}

std::optional<std::uint16_t> SectionBlockVersion(std::string_view block)
{
    try {
        Bytes in(block);
        TCTDataContents header;
        if (readSectionHeader(in, header))
            return header.dataVersion;
    } catch (const EReadError &) {
    }
    return std::nullopt;
}

std::optional<std::uint16_t> SuffixBlockVersion(std::string_view fileBytes)
{
    if (fileBytes.size() < 8)
        return std::nullopt;
    try {
        Bytes tail(fileBytes.substr(fileBytes.size() - 8));
        const std::uint32_t length = tail.u32();
        // The sum is taken in 64 bits, because 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and pass
        // the test.
        if (!IsCTDataMagic(tail.u32()) || std::uint64_t(length) + 4 > fileBytes.size() - 8)
            return std::nullopt;
        // The stored length leaves out 4 bytes of the block: in a 1000-byte file with length 88
        // the block starts at 1000 - 8 - 88 - 4 = 900 and ends at 992.
        Bytes in(fileBytes.substr(fileBytes.size() - 8 - length - 4));
        return MapCTDataVersion(in.u16());
    } catch (const EReadError &) {
        return std::nullopt;
    }
}

bool ReadSectionBlock(std::string_view block, TCrashModuleOptions &options, TCTDataContents &contents,
                      bool refreshing, bool mainModule, const TCTDataPasswordRequest &passwordRequest)
{
    try {
        Bytes in(block);
        TCTDataContents read;
        if (!readSectionHeader(in, read) || read.dataVersion > kOwnVersion)
            return false;
        // Declared outside the branches because payload and record below may be views into it
        // until the options are loaded.
        std::vector<std::uint8_t> inflated;
        if (read.dataVersion >= 500) {
            in.skip(in.u32()); // the tag table
            const std::string_view packed = in.take(in.u32());
            // Copied into a string because the inflated buffer is a temporary that ends with this
            // statement.
            const std::string recordText(asView(InflateBuffer(packed.data(), packed.size())));
            optionsRecordSpan(recordText, read.dataVersion); // rejects a damaged record before use
            // Read on a refresh too, so a block that ends before its check value is rejected
            // either way.
            const std::uint32_t check = in.u32();
            if (!refreshing) {
                const std::string own = passwordRequest ? passwordRequest(false) : std::string();
                read.password = own;
                read.passwordValid = checkValueOpens(check, own);
                // The second request is made only for a module other than the main one; if it
                // fails too, the own password is kept with passwordValid false.
                if (!read.passwordValid && !mainModule && passwordRequest) {
                    const std::string viaMain = passwordRequest(true);
                    if (checkValueOpens(check, viaMain)) {
                        read.password = viaMain;
                        read.passwordValid = true;
                    }
                }
                // The last check may have left a rejected second password in the cipher, so the
                // chosen one is set again.
                SetEncryptionPassword(read.password);
                const std::string_view packedDebug = in.rest();
                inflated = InflateBuffer(packedDebug.data(), packedDebug.size());
                if (inflated.empty())
                    return false;
                Bytes debug(asView(inflated));
                read.debugData = debugDataFrom(debug);
            }
            loadOptions(options, recordText, read.dataVersion);
            contents = std::move(read);
            return true;
        }
        std::string_view payload = in.rest();
        // From 450 to 499 the record and the debug data are packed together; below 450 they lie
        // there unpacked.
        if (read.dataVersion >= 450) {
            inflated = InflateBuffer(payload.data(), payload.size());
            if (inflated.empty())
                return false;
            payload = asView(inflated);
        }
        const std::string_view record = optionsRecordSpan(payload, read.dataVersion);
        if (!refreshing) {
            Bytes debug(payload.substr(record.size()));
            read.debugData = debugDataFrom(debug);
        }
        loadOptions(options, record, read.dataVersion);
        contents = std::move(read);
        return true;
    } catch (const std::exception &) {
        return false; // EReadError, EZLibError, a damaged options record
    }
}

bool ReadSuffixBlock(std::string_view fileBytes, TCrashModuleOptions &options, TCTDataContents &contents,
                     bool refreshing)
{
    if (fileBytes.size() < 8)
        return false;
    try {
        Bytes tail(fileBytes.substr(fileBytes.size() - 8));
        const std::uint32_t length = tail.u32();
        if (!IsCTDataMagic(tail.u32()) || std::uint64_t(length) + 4 > fileBytes.size() - 8)
            return false;
        const std::string_view block = fileBytes.substr(fileBytes.size() - 8 - length - 4, length + 4);
        Bytes in(block);
        TCTDataContents read;
        read.dataVersion = MapCTDataVersion(in.u16());
        if (read.dataVersion > kOwnVersion)
            return false;
        read.valueA = in.u32();
        read.valueB = in.u32();
        const std::string_view record = optionsRecordSpan(in.rest(), read.dataVersion);
        // rest() does not move the cursor, so the record is skipped here to reach the length of
        // the debug data.
        in.skip(record.size());
        if (!refreshing)
            read.debugData = debugDataFrom(in);
        loadOptions(options, record, read.dataVersion);
        contents = std::move(read);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace crashtrap
