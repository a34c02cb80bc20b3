/*
 * Decides where the reporter's files live and edits INI files as lists of lines. Both INI
 * operations first settle the real file name by probing whether it can be opened, with the
 * per-user folder as second choice, then read the whole file, look for the section and then for
 * the key within its span. A write changes or adds one entry in that list and hands the complete
 * text over for replacement, so other entries, comments and blank lines survive. No state is kept
 * between calls: each one probes and reads the disk again.
 */
#include "crashreport/core/settings_files.h"

#include "crashreport/core/file_replace.h"
#include "crashreport/core/text_utils.h"
#include "crashreport/core/variables.h"
#include "crashreport/os/loaded_modules.h"
#include "crashreport/os/scoped_fd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace crashtrap {

namespace {

// Keeps the slash, so that folder plus title gives the name back; a name without a slash gives the
// empty text.
std::string fileFolder(const std::string &name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string fileTitle(const std::string &name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Tests access by really opening the file, which also covers a missing folder or a read-only file
// system. The write probe has to create a missing file to find out.
bool canOpen(const std::string &name, bool readOnly)
{
    if (readOnly)
        return ScopedFd(::open(name.c_str(), O_RDONLY | O_CLOEXEC)).valid();
    const bool existed = ::access(name.c_str(), F_OK) == 0;
    if (!ScopedFd(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)).valid())
        return false;
    // A file that exists only because of the probe is removed again, so asking leaves no empty
    // file behind.
    if (!existed)
        ::unlink(name.c_str());
    return true;
}

bool sameName(std::string_view a, std::string_view b)
{
    return CompareTextNoCase(TrimBlanks(a), TrimBlanks(b));
}

// The result of the move is ignored on purpose: when neither place can be opened the name stays as
// it was, a read then finds no lines and gives its default, and a write fails later in the
// replacement.
std::string iniLocation(const std::string &file, bool readOnly)
{
    std::string name = file.find('/') == std::string::npos ? UserFallbackFolder() + file : file;
    MakeWritableLocation(name, false, readOnly);
    return name;
}

// The section's header line index and the index after its last line; -1 when missing.
struct SectionSpan {
    int header = -1;
    int end = -1;
};

// Finds the first section of that name; a later one with the same name is not looked at. The end
// moves only past lines that are not blank, so a new key is inserted before the blank lines that
// separate the section from the next. With "[A]", "x=1", "", "[B]" the span of A is header 0, end
// 2.
SectionSpan findSection(const std::vector<std::string> &lines, std::string_view section)
{
    SectionSpan span;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string_view line = TrimBlanks(lines[i]);
        if (line.size() >= 2 && line.front() == '[') {
            // Any line starting with "[" closes the section already found, even one without a
            // closing bracket.
            if (span.header >= 0)
                return span;
            const auto close = line.find(']');
            if (close != std::string_view::npos && sameName(line.substr(1, close - 1), section)) {
                span.header = i;
                span.end = i + 1;
            }
        } else if (span.header >= 0 && !line.empty()) {
            span.end = i + 1;
        }
    }
    return span;
}

// Needs a span whose header was found. Gives the first matching line, or -1. The test for "="
// comes first and guarantees that the line has a first character to compare with ";".
int findKey(const std::vector<std::string> &lines, const SectionSpan &span, std::string_view key)
{
    for (int i = span.header + 1; i < span.end; ++i) {
        const auto eq = lines[i].find('=');
        if (eq != std::string::npos && lines[i][0] != ';' &&
            sameName(std::string_view(lines[i]).substr(0, eq), key))
            return i;
    }
    return -1;
}

std::vector<std::string> readLines(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The CR is dropped here because a write adds CR LF to each line again; kept, it would
        // double with every write.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string UserSettingsBase()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative or empty value is treated as unset, as the XDG
    // rules ask.
    if (config && *config == '/')
        return IncludeTrailingSlash(config);
    const char *home = std::getenv("HOME");
    return IncludeTrailingSlash(std::string(home ? home : "") + "/.config");
}

std::string UserFallbackFolder()
{
    return UserSettingsBase() + "CrashTrap/";
}

std::string ExecutableFolder()
{
    const std::string path = ExecutableFileName();
    return path.empty() ? std::string("./") : fileFolder(path);
}

std::string ExecutableBaseName()
{
    const std::string path = ExecutableFileName();
    std::string title = path.empty() ? std::string("program") : fileTitle(path);
    const auto dot = title.rfind('.');
    // A dot in first place does not start an extension: "app.bin" gives "app", while ".app" stays
    // whole instead of becoming empty.
    return dot == std::string::npos || dot == 0 ? title : title.substr(0, dot);
}

std::string IncludeTrailingSlash(std::string_view folder)
{
    std::string out(folder);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

std::string ExcludeTrailingSlash(std::string_view folder)
{
    std::string out(folder);
    // Stops at one character, so that the root folder "/" is not reduced to the empty text.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool DirectoryExists(const std::string &folder)
{
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceFolders(std::string_view folder)
{
    const std::string path = ExcludeTrailingSlash(ExpandVariables(folder));
    if (path.empty())
        return false;
    // Creates the path from the top down, one prefix at each slash and one at the end: "/a/b"
    // makes "/a" at position 2 and "/a/b" at position 4. Starting at 1 skips the leading slash,
    // which would give an empty prefix.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        // A prefix that exists is accepted whatever it is; if it is a plain file, the next mkdir
        // or the final check fails.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return DirectoryExists(path);
}

// Tries the expanded name first, then the same title in the fallback folder, which is created even
// for a read-only request. The caller's text is assigned only on success, so after false it still
// holds the unexpanded name.
bool MakeWritableLocation(std::string &fileName, bool perProgramFolder, bool readOnly)
{
    const std::string name = ExpandVariables(fileName);
    if (canOpen(name, readOnly)) {
        fileName = name;
        return true;
    }
    std::string folder = UserFallbackFolder();
    if (perProgramFolder)
        folder += ExecutableBaseName() + "/";
    if (!ForceFolders(folder))
        return false;
    const std::string moved = folder + fileTitle(name);
    if (!canOpen(moved, readOnly))
        return false;
    fileName = moved;
    return true;
}

std::string ReadIniString(const std::string &file, std::string_view section, std::string_view key,
                          std::string_view defaultValue)
{
    const std::vector<std::string> lines = readLines(iniLocation(file, true));
    const SectionSpan span = findSection(lines, section);
    // The header must be checked before the key search: with header -1 there is no section to
    // search.
    const int line = span.header < 0 ? -1 : findKey(lines, span, key);
    if (line < 0)
        return std::string(defaultValue);
    std::string_view value = TrimBlanks(std::string_view(lines[line]).substr(lines[line].find('=') + 1));
    // One pair of matching quotes is removed after trimming, so blanks inside them survive: the
    // value " x " in double quotes gives x with its blanks. The length test keeps a lone quote
    // character as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool WriteIniString(const std::string &file, std::string_view section, std::string_view key,
                    std::string_view value)
{
    const std::string name = iniLocation(file, false);
    std::vector<std::string> lines = readLines(name);
    const std::string entry = std::string(key) + "=" + std::string(value);
    SectionSpan span = findSection(lines, section);
    if (span.header < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !TrimBlanks(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    } else if (const int line = findKey(lines, span, key); line >= 0) {
        lines[line] = entry;
    } else {
        // The span's end is the index after the last line in use, so the entry becomes the last
        // one of its section.
        lines.insert(lines.begin() + span.end, entry);
    }
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return WriteFileReplacing(name, text);
}

} // namespace crashtrap
