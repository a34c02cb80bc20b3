#include "crashreport/report/assembler_text.h"

#include "crashreport/disasm/dis_asm.h"
#include "crashreport/os/safe_memory.h"
#include "crashreport/report/report_tables.h"

#include <algorithm>
#include <vector>

namespace crashtrap {

namespace {

constexpr int kWindow = 70;
constexpr int kInstructionsAround = 10;

struct Line {
    std::string Code;
    std::string Comment; // after "; "
    bool CommentLine = false;
    bool ProcedureHeader = false;
    bool BeforeException = false;
};

std::string withoutExtension(const std::string &unit)
{
    const auto dot = unit.rfind('.');
    return dot == std::string::npos ? unit : unit.substr(0, dot);
}

std::string symbolName(const TCrashStackEntry &e)
{
    if (e.kind < 2 || e.procedureName.empty())
        return {};
    std::string name;
    for (const std::string &part : {withoutExtension(e.unitName), e.className, e.procedureName})
        if (!part.empty())
            name += (name.empty() ? "" : ".") + part;
    if (e.line != 0)
        name += " (Line=" + std::to_string(e.line) + ")";
    return name;
}

// The length of the UTF-8 sequence that starts at bytes[0] (n bytes known), 0 when it is none.
std::size_t utf8Length(const unsigned char *bytes, std::size_t n)
{
    const std::size_t length = bytes[0] >= 0xF0 && bytes[0] <= 0xF4   ? 4
                               : bytes[0] >= 0xE0                     ? 3
                               : bytes[0] >= 0xC2 && bytes[0] <= 0xDF ? 2
                                                                      : 0;
    if (length == 0 || length > n)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// Up to 32 characters of the text at `address`, only when what lies there reads as text: printable
// characters (tabs and line breaks shown as ".") up to a terminating zero. A pointer's own bytes or
// code are no text and give nothing.
std::string textPreview(std::uint64_t address, const MemoryReader &memory)
{
    constexpr std::size_t kShown = 32;
    unsigned char bytes[kShown + 4] {};
    std::size_t n = 0;
    while (n < sizeof bytes && memory.Read(address + n, &bytes[n], 1))
        ++n;
    if (n == 0 || bytes[0] < 32 || bytes[0] == 127)
        return {};
    std::string text;
    std::size_t i = 0;
    while (i < n && i < kShown && bytes[i] != 0) {
        const unsigned char c = bytes[i];
        if (c == '\t' || c == '\r' || c == '\n') {
            text += '.';
            ++i;
        } else if (c >= 32 && c < 127) {
            text += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = utf8Length(bytes + i, n - i); length != 0) {
            if (i + length > kShown)
                break; // cut before a character that does not fit
            text.append(reinterpret_cast<const char *>(bytes + i), length);
            i += length;
        } else {
            return {};
        }
    }
    const bool ended = i < n && bytes[i] == 0;
    if (!ended && i < kShown && i == n)
        return {}; // the text runs into unreadable memory
    return "'" + text + "'" + (ended ? "" : "...");
}

int lengthAt(TDisAsm &decoder, std::uint64_t address, const MemoryReader &memory, std::uint64_t end)
{
    std::uint8_t code[15] {};
    std::size_t available = 0;
    while (available < 15 && address + available <= end &&
           memory.Read(address + available, &code[available], 1))
        ++available;
    return decoder.InstructionLength(address, code, available);
}

} // namespace

std::string AssemblerListing(std::uint64_t exceptionAddress, const MemoryReader &memory,
                             const TAddressInfoFn &addressInfo)
{
    if (!memory.Readable(exceptionAddress, 4))
        return {};
    std::uint64_t low = exceptionAddress > kWindow ? exceptionAddress - kWindow : 0;
    while (low < exceptionAddress && !memory.Readable(low, 1))
        ++low;
    std::uint64_t end = exceptionAddress + kWindow;
    while (end > exceptionAddress && !memory.Readable(end, 1))
        --end;

    TDisAsm decoder(DisAsmMode::Bits64);
    // The first start from which the instruction lengths lead exactly onto the exception address.
    std::vector<std::uint64_t> before;
    for (std::uint64_t start = low; start <= exceptionAddress; ++start) {
        std::vector<std::uint64_t> path;
        std::uint64_t at = start;
        while (at < exceptionAddress) {
            path.push_back(at);
            const int n = lengthAt(decoder, at, memory, end);
            if (n <= 0)
                break;
            at += static_cast<std::uint64_t>(n);
        }
        if (at == exceptionAddress) {
            before = std::move(path);
            break;
        }
    }
    if (before.size() > kInstructionsAround)
        before.erase(before.begin(), before.end() - kInstructionsAround);
    std::uint64_t at = before.empty() ? exceptionAddress : before.front();

    std::string preview;
    decoder.OnCallTarget =
        decoder.OnJumpTarget = [&](std::uint64_t, std::uint64_t target, std::string &text) {
            if (const std::string name = symbolName(addressInfo(target)); !name.empty())
                text = name;
        };
    decoder.OnAddressName = [&](std::uint64_t, std::uint64_t value, std::string &text) {
        if (const std::string name = symbolName(addressInfo(value)); !name.empty())
            text = name;
    };
    decoder.OnImmediate = [&](std::uint64_t where, int size, std::string &, int) {
        std::uint64_t value = 0;
        if (size >= 4 && memory.Read(where, &value, static_cast<std::size_t>(size)) && preview.empty())
            preview = textPreview(value, memory);
    };

    std::vector<Line> lines;
    std::string lastProcedure, lastLine;
    bool first = true;
    int after = 0;
    while (at <= end) {
        std::uint8_t code[15] {};
        std::size_t available = 0;
        while (available < 15 && at + available <= end && memory.Read(at + available, &code[available], 1))
            ++available;
        if (available == 0)
            break;

        const TCrashStackEntry info = addressInfo(at);
        std::string procedure;
        for (const std::string &part : {info.unitName, info.className, info.procedureName})
            if (!part.empty())
                procedure += (procedure.empty() ? "" : ".") + part;
        if (!procedure.empty())
            procedure += " ";
        const std::string lineText = info.line != 0 ? "Line=" + std::to_string(info.line) +
                                                          " - Offset=" + std::to_string(info.lineOffset)
                                                    : std::string();
        if (first || procedure != lastProcedure || lineText != lastLine) {
            const bool procedureChanged = first || procedure != lastProcedure;
            std::string comment;
            if (procedureChanged)
                comment = procedure + (lineText.empty() ? "" : "(" + lineText + ")");
            else
                comment = lineText;
            if (!comment.empty()) {
                if (!lines.empty())
                    lines.push_back({";", {}, true, false, at <= exceptionAddress});
                lines.push_back({"; " + comment, {}, true, procedureChanged, at <= exceptionAddress});
                lines.push_back(
                    {"; " + std::string(comment.size(), '-'), {}, true, false, at <= exceptionAddress});
            }
            lastProcedure = procedure;
            lastLine = lineText;
            first = false;
        }

        preview.clear();
        int length = 0;
        const std::string text = decoder.Disassemble(at, code, available, length);
        Line line {HexAddress(at) + "  " + text, {}, false, false, at < exceptionAddress};
        if (at == exceptionAddress)
            line.Comment = "<-- EXCEPTION";
        else if (!preview.empty())
            line.Comment = preview;
        lines.push_back(std::move(line));

        if (at > exceptionAddress) {
            ++after;
            if (after >= kInstructionsAround || (code[0] >= 0xC2 && code[0] <= 0xCB))
                break;
        }
        at += static_cast<std::uint64_t>(std::max(length, 1));
    }

    // Start at the last procedure header before the exception address.
    std::size_t startLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].ProcedureHeader && lines[i].BeforeException)
            startLine = i;
    if (startLine < lines.size() && lines[startLine].Code == ";")
        ++startLine;

    std::size_t widest = 0;
    for (std::size_t i = startLine; i < lines.size(); ++i)
        if (!lines[i].CommentLine)
            widest = std::max(widest, lines[i].Code.size());
    std::string out;
    for (std::size_t i = startLine; i < lines.size(); ++i) {
        std::string text = lines[i].Code;
        if (!lines[i].Comment.empty())
            text += std::string(widest + 2 - text.size(), ' ') + "; " + lines[i].Comment;
        out += text + "\r\n";
    }
    return out;
}

std::string AssemblerHeader(const std::string &title, const std::string &listing)
{
    std::size_t widest = title.size() + 1;
    std::size_t start = 0;
    while (start < listing.size()) {
        const auto end = listing.find("\r\n", start);
        const std::size_t stop = end == std::string::npos ? listing.size() : end;
        widest = std::max(widest, stop - start);
        start = stop + 2;
    }
    return title + ":\r\n" + std::string(widest, '-');
}

} // namespace crashtrap
