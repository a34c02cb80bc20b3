#pragma once

// Writes configuration blocks for tests, in the section form and in the file-suffix form, and the
// older options records that blocks below version 500 carry.

#include "crashreport/codec/tea_cipher.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/options_stream.h"
#include "crashreport/modules/ctdata_block.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap::test {

inline void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

inline void put16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v);
    out += static_cast<char>(v >> 8);
}

inline std::string deflated(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              data.size(), 9);
    out.resize(size);
    return out;
}

// The current options record of options whose SMTP host is `host`.
inline std::string currentRecord(const std::string &host)
{
    TCrashModuleOptions options("");
    options.Set(&TCrashOptionsRecord::SmtpHost, host);
    OptionsWriter out;
    options.SaveToStream(out);
    return out.data();
}

// A complete record of version 440 or 450 (they differ in the send bits, sender and port), ending
// with all message texts, so that it ends where the debug data begin.
inline std::string oldRecord(int version, const std::string &host)
{
    OptionsWriter w;
    for (std::uint8_t b : {1, 1, 0, 1, 0}) // log, handling, log options, dialog, append
        w.u8(b);
    if (version >= 450)
        for (int i = 0; i < 3; ++i)
            w.u8(0); // send bits
    w.u8(1);         // save log file
    w.u8(1);         // foreground tab
    w.u8(0);         // dialog option 0x40
    w.u8(0);         // freeze detection
    w.i32(60);
    w.text("");
    if (version >= 450)
        w.text("sender@example.org");
    w.text(host);
    if (version >= 450)
        w.u16(25);
    w.text("");
    w.text("");
    w.u8(1);
    w.u8(1);
    w.i32(5);
    w.i32(3);
    w.text("");
    w.text("");
    w.u8(0);
    w.i32(0); // old show options
    w.text("");
    w.text(""); // output path
    w.i32(0);   // no filters
    w.text("");
    for (int i = 0; i <= kMessageCount; ++i) // with the obsolete text at 68
        w.text("T" + std::to_string(i));
    return w.data();
}

struct TagEntry {
    std::uint8_t tag;
    std::uint32_t offset, size;
};

struct BlockSpec {
    std::uint16_t storedVersion = 6101;
    std::uint32_t valueA = 0x11223344, valueB = 0x55667788;
    std::vector<TagEntry> tags;
    std::string record = currentRecord("section.example.org");
    std::string password;
    std::string debugData = "debug-bytes";
};

inline std::uint16_t mappedVersion(std::uint16_t stored)
{
    return MapCTDataVersion(stored);
}

inline std::string sectionBlock(const BlockSpec &spec)
{
    std::string out;
    put32(out, kCTDataMagic);
    put16(out, spec.storedVersion);
    put32(out, spec.valueA);
    put32(out, spec.valueB);
    const std::uint16_t version = mappedVersion(spec.storedVersion);
    if (version >= 6000)
        out += "\x01\x02";
    std::string debug;
    put32(debug, static_cast<std::uint32_t>(spec.debugData.size()));
    debug += spec.debugData;
    if (version >= 500) {
        std::string tags;
        for (const TagEntry &t : spec.tags) {
            tags += static_cast<char>(t.tag);
            put32(tags, t.offset);
            put32(tags, t.size);
        }
        put32(out, static_cast<std::uint32_t>(tags.size()));
        out += tags;
        const std::string record = deflated(spec.record);
        put32(out, static_cast<std::uint32_t>(record.size()));
        out += record;
        std::string check;
        put32(check, kCTDataMagic);
        SetEncryptionPassword(spec.password);
        EncryptBuffer(check.data(), check.data(), 4);
        out += check;
        out += deflated(debug);
    } else if (version >= 450) {
        out += deflated(spec.record + debug);
    } else {
        out += spec.record + debug;
    }
    return out;
}

// The bytes appended to a module file.
inline std::string suffixBlock(const BlockSpec &spec)
{
    std::string block;
    put16(block, spec.storedVersion);
    put32(block, spec.valueA);
    put32(block, spec.valueB);
    block += spec.record;
    put32(block, static_cast<std::uint32_t>(spec.debugData.size()));
    block += spec.debugData;
    std::string out = block;
    put32(out, static_cast<std::uint32_t>(block.size() - 4));
    put32(out, kCTDataMagic);
    return out;
}

} // namespace crashtrap::test
