#include "crashreport/report/log_file.h"

#include "crashreport/core/file_replace.h"
#include "crashreport/core/settings_files.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/os/scoped_fd.h"
#include "crashreport/report/item_value.h"
#include "crashreport/report/report_sections.h"
#include "crashreport/report/report_xml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {

namespace {

constexpr std::string_view kSeparator = "\r\n\r\n\r\n\r\n";
constexpr std::string_view kReportMark = "-\r\n|";

std::string readWhole(const std::string &name)
{
    const ScopedFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        throw ELogFileError("cannot open " + name + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) > kLogFileLimit)
        throw ELogFileError("not a report log file (too large): " + name);
    // One buffer of the stated size (plus room for the separator load() may add): each regrowth of a
    // large string costs fresh pages.
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size) + 8);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 || content.size() + static_cast<std::size_t>(n) > kLogFileLimit)
            throw ELogFileError("cannot read " + name);
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

bool hasLoneLineEnd(std::string_view text)
{
    for (std::size_t i = text.find_first_of("\r\n"); i != std::string_view::npos;
         i = text.find_first_of("\r\n", i + 2)) {
        if (text[i] == '\n' || i + 1 == text.size() || text[i + 1] != '\n')
            return true;
    }
    return false;
}

// A table: a line of dashes over a "|" row. A line that only ends in "-", as an item's value may, is
// no table, else rewriting that value could make a stored report vanish on the next reading.
bool holdsTable(std::string_view piece)
{
    for (std::size_t hit = piece.find(kReportMark); hit != std::string_view::npos;
         hit = piece.find(kReportMark, hit + 1)) {
        const std::size_t lineStart = piece.rfind("\r\n", hit);
        const std::size_t first = lineStart == std::string_view::npos ? 0 : lineStart + 2;
        if (piece.substr(first, hit + 1 - first).find_first_not_of('-') == std::string_view::npos)
            return true;
    }
    return false;
}

// The report text of a stored report (its separator removed).
std::string_view body(const std::string &stored)
{
    std::string_view text = stored;
    while (text.ends_with("\r\n"))
        text.remove_suffix(2);
    return text;
}

bool startsItem(std::string_view line, std::string_view itemId)
{
    return line.size() > itemId.size() + 3 && line.starts_with("  ") &&
           line.substr(2, itemId.size()) == itemId && line[2 + itemId.size()] == ' ';
}

// Only the indented lines that the writer puts under a value continue it: a blank line, the next
// item, a group or section title and the "-" and "|" lines of a table all end it.
bool endsItem(std::string_view line)
{
    return TrimBlanks(line).empty() || !line.starts_with("   ");
}

// Index of the first line after the General part.
std::size_t generalEnd(const std::vector<std::string_view> &lines)
{
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (!lines[i].empty() && lines[i].back() == ':' && lines[i + 1].starts_with("-") &&
            lines[i + 2].starts_with("|"))
            return i;
    return lines.size();
}

std::string valueLines(std::string_view encoded, std::size_t column)
{
    std::string out;
    bool first = true;
    for (std::string_view part : SplitCrLfLines(encoded)) {
        if (!first)
            out += "\r\n" + std::string(column - 1, ' ');
        out += part;
        first = false;
    }
    return out;
}

} // namespace

TLogFile::TLogFile(std::string fileName, bool readOnly) : fileName_(std::move(fileName)), readOnly_(readOnly)
{
    MakeWritableLocation(fileName_, true, readOnly);
    if (::access(fileName_.c_str(), F_OK) == 0)
        load(readWhole(fileName_));
}

void TLogFile::load(std::string content)
{
    if (!content.ends_with(kSeparator))
        content += kSeparator;
    if (hasLoneLineEnd(content))
        content = NormaliseLineEnds(content);
    std::size_t start = 0;
    for (std::size_t hit; (hit = content.find(kSeparator, start)) != std::string::npos; start = hit + 8) {
        std::string piece = content.substr(start, hit + 6 - start);
        if (holdsTable(piece))
            reports_.push_back(std::move(piece));
    }
}

const std::string &TLogFile::Report(int index) const
{
    static const std::string empty;
    return valid(index) ? reports_[static_cast<std::size_t>(index)] : empty;
}

void TLogFile::Add(std::string_view report, int maximum)
{
    if (maximum == 0)
        maximum = 1;
    if (maximum > 0 && Count() >= maximum)
        reports_.erase(reports_.begin(), reports_.begin() + (Count() - maximum + 1));
    std::string stored = NormaliseLineEnds(report);
    stored += stored.ends_with("\r\n") ? "\r\n\r\n" : "\r\n\r\n\r\n";
    reports_.push_back(std::move(stored));
}

std::string TLogFile::Text() const
{
    std::size_t size = 0;
    for (const std::string &report : reports_)
        size += report.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string &report : reports_) {
        text += report;
        text += "\r\n";
    }
    return text;
}

void TLogFile::Save()
{
    if (readOnly_)
        throw ELogFileError("the report log is open for reading only: " + fileName_);
    // The stored reports are what the log is for: they reach the disk before the old file goes.
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * reports_.size());
    for (const std::string &report : reports_) {
        pieces.push_back(report);
        pieces.push_back("\r\n");
    }
    if (!WriteFileReplacing(fileName_, pieces, true))
        throw ELogFileError("cannot write " + fileName_ + ": " + std::strerror(errno));
}

std::string TLogFile::ItemValue(std::string_view itemId, int index) const
{
    if (!valid(index))
        return {};
    const std::vector<std::string_view> lines = SplitCrLfLines(reports_[static_cast<std::size_t>(index)]);
    const std::size_t end = generalEnd(lines);
    for (std::size_t i = 0; i < end; ++i) {
        if (!startsItem(lines[i], itemId))
            continue;
        const auto colon = lines[i].find(": ");
        if (colon == std::string_view::npos)
            return {};
        std::vector<std::string_view> value {lines[i].substr(colon + 2)};
        while (i + 1 < end && !endsItem(lines[i + 1]))
            value.push_back(lines[++i]);
        return DecodeItemValue(value);
    }
    return {};
}

int TLogFile::Find(const std::vector<std::string> &itemIds, const std::vector<std::string> &values) const
{
    const std::size_t pairs = std::min(itemIds.size(), values.size());
    std::vector<std::string> wanted;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::string encoded = EncodeItemValue(values[k]);
        wanted.push_back(DecodeItemValue(SplitCrLfLines(encoded)));
    }
    for (int i = Count() - 1; i >= 0; --i)
        for (std::size_t k = 0; k < pairs; ++k)
            if (!wanted[k].empty() && ItemValue(itemIds[k], i) == wanted[k])
                return i;
    return -1;
}

bool TLogFile::SetItemValue(std::string_view itemId, std::string_view value, int index,
                            std::string_view label)
{
    if (!valid(index))
        return false;
    std::string &stored = reports_[static_cast<std::size_t>(index)];
    std::vector<std::string_view> lines = SplitCrLfLines(stored);
    const std::size_t end = generalEnd(lines);
    const std::string encoded = EncodeItemValue(value);

    std::size_t first = end, last = end, column = 0;
    std::string newLines;
    for (std::size_t i = 0; i < end && first == end; ++i) {
        if (!startsItem(lines[i], itemId))
            continue;
        column = lines[i].find(": ");
        if (column == std::string_view::npos)
            return false;
        first = i;
        last = i;
        while (last + 1 < end && !endsItem(lines[last + 1]))
            ++last;
        newLines = std::string(lines[i].substr(0, column + 2)) + valueLines(encoded, column + 2);
    }
    if (first == end) {
        // Insert after the last existing item of the group.
        const std::string group(itemId.substr(0, itemId.find('.')));
        for (int k = 1; k <= 19; ++k) {
            const std::string sibling = group + "." + std::to_string(k);
            for (std::size_t i = 0; i < end; ++i) {
                if (!startsItem(lines[i], sibling) || lines[i].find(": ") == std::string_view::npos)
                    continue;
                column = lines[i].find(": ");
                first = i;
                while (first + 1 < end && !endsItem(lines[first + 1]))
                    ++first;
                ++first;
                last = first - 1;
            }
        }
        if (first == end && column == 0)
            return false;
        std::string head = "  " + std::string(itemId) + " " + std::string(label);
        if (head.size() < column)
            head.append(column - head.size(), ' ');
        column = head.size();
        newLines = head + ": " + valueLines(encoded, column + 2);
    }
    std::vector<std::string_view> rebuilt(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
    rebuilt.push_back(newLines);
    rebuilt.insert(rebuilt.end(), lines.begin() + static_cast<std::ptrdiff_t>(std::max(first, last + 1)),
                   lines.end());
    std::string text;
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        text += i == 0 ? std::string(rebuilt[i]) : "\r\n" + std::string(rebuilt[i]);
    stored = std::move(text);
    return true;
}
TReportSections TLogFile::Sections(int index) const
{
    return valid(index) ? SplitReportSections(body(Report(index)), ReproduceTitle) : TReportSections {};
}

std::string TLogFile::GeneralText(int index) const
{
    return Sections(index).General;
}

std::string TLogFile::CallStackText(int index) const
{
    return Sections(index).CallStack;
}

std::string TLogFile::ModulesText(int index) const
{
    return Sections(index).Modules;
}

std::string TLogFile::ProcessesText(int index) const
{
    return Sections(index).Processes;
}

std::string TLogFile::AssemblerText(int index) const
{
    return Sections(index).Assembler;
}

std::string TLogFile::CPUText(int index) const
{
    return Sections(index).CPU;
}

std::string TLogFile::ReproduceText(int index) const
{
    return Sections(index).Reproduce;
}

std::string TLogFile::ReportXml(int index) const
{
    if (!valid(index))
        return {};
    TXMLItem log("Log");
    FillReportXml(log, body(Report(index)), NameDecoding, ReproduceTitle);
    return log.Text();
}

std::string TLogFile::XmlText() const
{
    TXMLItem doc("Doc");
    for (const std::string &report : reports_)
        FillReportXml(doc.AddChild("Log"), body(report), NameDecoding, ReproduceTitle);
    return doc.Text();
}

void TLogFile::SaveAsXml(const std::string &fileName) const
{
    if (!WriteFileReplacing(fileName, XmlText()))
        throw ELogFileError("cannot write " + fileName + ": " + std::strerror(errno));
}

} // namespace crashtrap
