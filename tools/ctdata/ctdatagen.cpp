// ctdatagen: writes the configuration block (CTDATA, section form, version 6101) of a module from a
// crash-report options file: one "Key=Value" per line, keys named after the options record's fields,
// "#" starting a comment (options_file.h has the rules of values and passwords). Fields not named keep
// their defaults; a refused line or a sending mode without its server stops the build. The block
// carries no debug data: the program's map file (tools/mapgen) resolves its addresses.
//
// "ReportTo" names where reports go: empty (nowhere), "mailto:" addresses (sent as EmailSendMode
// says, the desktop's mail program when it says nothing) or an http(s) location (uploaded, or to
// the tracker WebSendMode names). It is applied after every other option.
//
// Usage: ctdatagen <options file> <block file> [Key=Value ...]

#include "crashreport/codec/tea_cipher.h"
#include "crashreport/core/crash_module_options.h"
#include "crashreport/core/options_stream.h"
#include "crashreport/modules/ctdata_block.h"
#include "tools/ctdata/options_file.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

using namespace crashtrap;

namespace {

bool apply(TCrashModuleOptions &options, const std::string &line, const std::string &where,
           const std::string &sourceRoot)
{
    std::string error;
    if (ctdata::ApplyOptionLine(options, line, sourceRoot, error))
        return true;
    std::fprintf(stderr, "ctdatagen: %s: %s\n", where.c_str(), error.c_str());
    return false;
}

void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

std::string deflated(const std::string &data)
{
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              data.size(), 9);
    out.resize(size);
    return out;
}

std::string block(const TCrashModuleOptions &options)
{
    std::string out;
    put32(out, kCTDataMagic);
    out += static_cast<char>(6101 & 0xFF);
    out += static_cast<char>(6101 >> 8);
    put32(out, 0); // module values A and B
    put32(out, 0);
    out += std::string(2, '\0'); // flag bytes
    put32(out, 0);               // no tags
    OptionsWriter record;
    options.SaveToStream(record);
    const std::string packed = deflated(record.data());
    put32(out, static_cast<std::uint32_t>(packed.size()));
    out += packed;
    std::string check;
    put32(check, kCTDataMagic);
    SetEncryptionPassword("");
    EncryptBuffer(check.data(), check.data(), 4);
    out += check;
    std::string debug;
    put32(debug, 0);
    return out + deflated(debug);
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool applyReportTo(TCrashModuleOptions &options, const std::string &to)
{
    using R = TCrashOptionsRecord;
    const R &now = options.Values();
    if (to.empty()) {
        options.Set(&R::EmailSendMode, std::uint8_t(0));
        options.Set(&R::WebSendMode, std::uint8_t(0));
    } else if (startsWith(to, "mailto:") && to.find('@') != std::string::npos) {
        options.Set(&R::EmailAddresses, to.substr(7));
        options.Set(&R::EmailSendMode, std::uint8_t(now.EmailSendMode != 0 ? now.EmailSendMode : 1));
        options.Set(&R::WebSendMode, std::uint8_t(0));
    } else if (startsWith(to, "http://") || startsWith(to, "https://")) {
        const bool tracker = now.WebSendMode >= 4 && now.WebSendMode <= 6;
        options.Set(&R::WebLocation, to);
        options.Set(&R::WebSendMode, std::uint8_t(tracker                   ? now.WebSendMode
                                                  : startsWith(to, "https") ? 2
                                                                            : 1));
        options.Set(&R::EmailSendMode, std::uint8_t(0));
    } else {
        std::fprintf(stderr,
                     "ctdatagen: ReportTo \"%s\" is neither a mailto: address nor an http(s):// location\n",
                     to.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: ctdatagen <options file> <block file> [Key=Value ...]\n");
        return 2;
    }
    TCrashModuleOptions options("");
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "ctdatagen: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string sourceRoot = ctdata::SourceRootOf(argv[1]);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
        if (!apply(options, line, std::string(argv[1]) + ":" + std::to_string(++number), sourceRoot))
            return 1;
    std::optional<std::string> reportTo;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (startsWith(argument, "ReportTo="))
            reportTo = argument.substr(9);
        else if (!apply(options, argument, "argument", sourceRoot))
            return 1;
    }
    if (reportTo && !applyReportTo(options, *reportTo))
        return 1;
    if (std::string error; !ctdata::CheckOptions(options.Values(), error)) {
        std::fprintf(stderr, "ctdatagen: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << block(options);
    return out.good() ? 0 : 1;
}
