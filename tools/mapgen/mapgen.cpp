// mapgen: writes a linker-style text map file ("Detailed map of segments", "Publics by Value",
// "Line numbers for") beside an ELF executable, from its symbol table and DWARF line tables, so that
// the crash reporter's map reader resolves the program's own addresses; and, when asked, the same
// tables in the compact "JDBG" form that a shipped executable carries in place of its DWARF.
// Usage: mapgen <executable> [<map file> [<jdbg file>]]   (default: the executable's name + ".map")
// Offsets are relative to the start of the .text section (segment 0001).
#include "crashreport/debuginfo/bin_debug_scanner.h"
#include "crashreport/debuginfo/dwarf_name.h"
#include "crashreport/debuginfo/map_name.h"
#include "crashreport/debuginfo/map_scanner.h"
#include "tools/mapgen/jdbg_from_map.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A named start of code, with the address counted from the start of .text. It has no end: a name
// holds until the next entry or the end of its range.
struct Public {
    uint64_t address;
    std::string name;
};

// One usable entry of a DWARF line table, with its address counted from the start of .text.
struct LineRow {
    uint64_t address;
    int line;
    size_t unit; // index into units
    std::string file;
    // Position at which the row was read; it decides which of several rows at one address is the
    // last.
    size_t order;
};

// One compilation unit with code in .text. Ranges are pairs of start and end relative to .text,
// the end not included; a unit may have several.
struct Unit {
    std::string name; // base name without extension
    std::string source;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
};

// Names that aren't mangled, such as main, make the demangler report an error and come back
// unchanged. The demangler allocates its result with malloc, hence the release through free.
std::string demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? text.get() : name;
}

// Cuts at the last slash and the last dot: "/src/main.window.cpp" gives "main.window". Without a
// slash, npos + 1 wraps to 0 and the whole text is kept.
std::string unitName(const std::string &path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// The buffer must hold 16 bytes. Returning it lets the call stand inside a chain of output
// operators; values above 32 bits take more than eight digits.
char *hex8(char *buffer, uint64_t value)
{
    std::snprintf(buffer, 16, "%08llX", static_cast<unsigned long long>(value));
    return buffer;
}

// A function's code range from DWARF; inlined calls lie deeper than the function that holds them.
struct Interval {
    // Addresses as the ELF file has them, not relative to .text, with the end not included.
    uint64_t start, end;
    int depth;
    std::string name;
};

std::string dieName(Dwarf_Die *die)
{
    // The cache lasts for the whole run and is shared by the units, which works because the
    // program opens the DWARF data of a single file.
    static std::unordered_map<uint64_t, std::string> cache;
    return crashtrap::MapSymbolName(crashtrap::QualifiedDieName(die, &cache));
}

// Walks the tree below parent and adds an interval for each piece of code of a named function.
// Depth grows on entering a function and stays the same through namespaces, classes and blocks, so
// a call inlined inside a block of a depth 0 function gets depth 1.
void collectFunctions(Dwarf_Die *parent, int depth, std::vector<Interval> &out)
{
    Dwarf_Die child;
    // A nonzero result means no children or an error; both end this branch.
    if (dwarf_child(parent, &child) != 0)
        return;
    do {
        const int tag = dwarf_tag(&child);
        if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
            const std::string name = dieName(&child);
            Dwarf_Addr base, start, end;
            // dwarf_ranges returns the offset to continue with, 0 at the end and a negative number
            // on error. A function split into separate pieces gives one interval for each, and a
            // mere declaration gives none.
            for (ptrdiff_t r = 0; !name.empty() && (r = dwarf_ranges(&child, r, &base, &start, &end)) > 0;)
                if (end > start)
                    out.push_back({start, end, depth, name});
            // Children are visited even when the function has no name or no code here, since named
            // functions may still lie below it.
            collectFunctions(&child, depth + 1, out);
        } else {
            collectFunctions(&child, depth, out);
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// Publics at every address where the innermost function changes, as addr2line names them, and at the
// start of every unit range (the map reader takes no procedure from before the range it looks in).
std::vector<Public> innermostFunctions(const std::vector<Interval> &intervals, uint64_t textStart,
                                       const std::set<uint64_t> &unitStarts)
{
    struct Event {
        uint64_t at;
        bool start;
        size_t index;
    };
    std::vector<Event> events;
    // Turns each interval into two events, so that one pass in address order knows which functions
    // are open. For f from 0x100 to 0x200 with g inlined from 0x140 to 0x160, the result names f
    // at 0x100, g at 0x140 and f again at 0x160.
    for (size_t i = 0; i < intervals.size(); ++i) {
        events.push_back({intervals[i].start, true, i});
        events.push_back({intervals[i].end, false, i});
    }
    std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    // Open intervals ordered by depth, so the last entry is the innermost; among equal depths it
    // is the one added latest.
    std::multimap<int, size_t> active;
    std::vector<Public> publics;
    bool gap = true;
    for (size_t e = 0; e < events.size();) {
        const uint64_t at = events[e].at;
        // Takes all events at one address before choosing a name, so a function that ends where
        // another starts leaves no false gap. Their order within the address doesn't matter,
        // because no interval is empty.
        for (; e < events.size() && events[e].at == at; ++e) {
            const Interval &in = intervals[events[e].index];
            if (events[e].start) {
                active.emplace(in.depth, events[e].index);
            } else {
                auto range = active.equal_range(in.depth);
                // Several open intervals can share a depth, so the one that ends is found by its
                // index.
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second == events[e].index) {
                        active.erase(it);
                        break;
                    }
            }
        }
        if (active.empty()) {
            // Nothing is open from here on. The flag makes the next function write its entry even
            // if its name equals the last one.
            gap = true;
            continue;
        }
        const std::string &name = intervals[std::prev(active.end())->second].name;
        // The gap flag starts as true and is tested first, so publics.back() is not reached while
        // the list is empty. Unit starts are relative to .text, hence the subtraction.
        if (gap || publics.back().name != name || unitStarts.count(at - textStart))
            publics.push_back({at - textStart, name});
        gap = false;
    }
    return publics;
}

// The compact data is made from the map as the crash reporter reads it, so that both name alike.
bool writeJdbg(const std::string &mapFile, const std::string &out)
{
    std::ifstream in(mapFile, std::ios::binary);
    if (!in)
        return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string data = mapgen::JdbgFromMap(crashtrap::TCTMapScanner(std::move(text)));
    // The check runs before the output is opened, so data that doesn't read back leaves an
    // existing file untouched.
    if (!crashtrap::TCTBinDebugScanner(data).IsValid()) {
        std::fprintf(stderr, "mapgen: the compact data made from %s does not read back\n", mapFile.c_str());
        return false;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << data;
    // Buffered bytes may fail to reach the disk as late as here, so the state is tested after
    // closing.
    file.close();
    return static_cast<bool>(file);
}

} // namespace

// Works in stages: find .text, collect function symbols, read functions and line rows from DWARF,
// merge the two sources of names, write the map, and build the compact form from the finished map
// if asked. Returns 2 for wrong usage and 1 for a failure.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mapgen <executable> [<map file> [<jdbg file>]]\n");
        return 2;
    }
    const std::string exe = argv[1];
    const std::string out = argc > 2 ? argv[2] : exe + ".map";
    // libelf requires this call before elf_begin; without it, opening the file fails.
    elf_version(EV_CURRENT);
    const int fd = open(exe.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(exe.c_str());
        return 1;
    }
    Elf *elf = elf_begin(fd, ELF_C_READ, nullptr);
    size_t stringsIndex = 0;
    if (!elf || elf_getshdrstrndx(elf, &stringsIndex) != 0) {
        std::fprintf(stderr, "mapgen: %s is not an ELF file\n", exe.c_str());
        return 1;
    }
    uint64_t textStart = 0, textSize = 0;
    std::vector<Public> publics;
    // A pass of its own, because the symbols below are filtered by the limits of .text, which must
    // be known first. Without such a section the size stays 0 and all symbols are dropped.
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn));) {
        GElf_Shdr shdr;
        gelf_getshdr(scn, &shdr);
        const char *name = elf_strptr(elf, stringsIndex, shdr.sh_name);
        if (name && std::strcmp(name, ".text") == 0) {
            textStart = shdr.sh_addr;
            textSize = shdr.sh_size;
        }
    }
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn));) {
        GElf_Shdr shdr;
        gelf_getshdr(scn, &shdr);
        if (shdr.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        // An entry size of zero would divide by zero; such a table counts as empty.
        const size_t count = shdr.sh_entsize ? shdr.sh_size / shdr.sh_entsize : 0;
        for (size_t i = 0; i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym) || GELF_ST_TYPE(sym.st_info) != STT_FUNC)
                continue;
            // Functions in other sections are left out, since offsets in the map count from the
            // start of .text.
            if (sym.st_value < textStart || sym.st_value >= textStart + textSize)
                continue;
            // For a symbol table, sh_link is the index of the section that holds its strings.
            const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
            if (name && *name)
                publics.push_back({sym.st_value - textStart, crashtrap::MapSymbolName(demangle(name))});
        }
    }
    // Aliases share an address, and one name for each is enough. The stable sort keeps them in
    // table order, so unique keeps the one that came first.
    std::stable_sort(publics.begin(), publics.end(),
                     [](const Public &a, const Public &b) { return a.address < b.address; });
    publics.erase(std::unique(publics.begin(), publics.end(),
                              [](const Public &a, const Public &b) { return a.address == b.address; }),
                  publics.end());

    std::vector<Unit> units;
    std::vector<LineRow> rows;
    std::vector<Interval> functions;
    // Without DWARF data this is null: the map then has names from the symbol table but no
    // segments or line numbers.
    if (Dwarf *dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr)) {
        Dwarf_Off offset = 0, next = 0;
        size_t headerSize = 0;
        while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die cu;
            // The unit's offset points at its header; the first entry of its tree lies right
            // behind that.
            if (dwarf_offdie(dwarf, offset + headerSize, &cu)) {
                collectFunctions(&cu, 0, functions);
                Unit unit;
                const char *name = dwarf_diename(&cu);
                unit.source = name ? name : "";
                // A relative source name gets the folder of compilation in front: "src/a.cpp"
                // compiled in /work becomes "/work/src/a.cpp". If that folder isn't recorded, the
                // name stays relative.
                if (!unit.source.empty() && unit.source[0] != '/') {
                    Dwarf_Attribute attr;
                    const char *dir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attr));
                    if (dir)
                        unit.source = std::string(dir) + "/" + unit.source;
                }
                unit.name = unitName(unit.source);
                Dwarf_Addr base, start, end;
                for (ptrdiff_t r = 0; (r = dwarf_ranges(&cu, r, &base, &start, &end)) > 0;)
                    if (start >= textStart && end <= textStart + textSize && end > start)
                        unit.ranges.push_back({start - textStart, end - textStart});
                Dwarf_Lines *lines = nullptr;
                size_t lineCount = 0;
                // Rows are read for units with ranges alone, because a unit without any is not
                // stored below and its rows would carry the index of another.
                if (!unit.ranges.empty() && dwarf_getsrclines(&cu, &lines, &lineCount) == 0) {
                    for (size_t i = 0; i < lineCount; ++i) {
                        Dwarf_Line *line = dwarf_onesrcline(lines, i);
                        Dwarf_Addr address = 0;
                        int lineNo = 0;
                        bool endSequence = false;
                        dwarf_lineaddr(line, &address);
                        dwarf_lineno(line, &lineNo);
                        dwarf_lineendsequence(line, &endSequence);
                        const char *file = dwarf_linesrc(line, nullptr, nullptr);
                        if (endSequence || lineNo <= 0 || address < textStart ||
                            address >= textStart + textSize)
                            continue;
                        // units.size() is the index this unit gets when it is stored after the
                        // loop, so storing it earlier would put the rows one off. Rows without a
                        // file name fall back to the unit's source.
                        rows.push_back({address - textStart, lineNo, units.size(), file ? file : unit.source,
                                        rows.size()});
                    }
                }
                if (!unit.ranges.empty())
                    units.push_back(std::move(unit));
            }
            offset = next;
        }
        // The DWARF handle was made from the ELF handle, so it is closed first. Names were copied
        // into strings, so nothing kept below points into either.
        dwarf_end(dwarf);
    }
    elf_end(elf);
    close(fd);

    // A function's own symbol names it as addr2line does, also where DWARF has no linkage name (members
    // of templates instantiated with lambdas); DWARF names inlined code and the rest.
    std::map<uint64_t, std::string> symbolAt;
    // Symbols are relative to .text and intervals are not, so the start is added back for the
    // lookup.
    for (auto &p : publics)
        symbolAt.emplace(p.address + textStart, p.name);
    for (auto &f : functions)
        if (f.depth == 0)
            if (const auto found = symbolAt.find(f.start); found != symbolAt.end())
                f.name = found->second;
    // DWARF names the code it describes; symbols name the rest (start-up code).
    std::vector<Interval> inText;
    for (auto &f : functions)
        if (f.start >= textStart && f.end <= textStart + textSize)
            inText.push_back(f);
    std::set<uint64_t> unitStarts;
    for (auto &unit : units)
        for (auto &range : unit.ranges)
            unitStarts.insert(range.first);
    std::vector<Public> merged = innermostFunctions(inText, textStart, unitStarts);
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    for (auto &f : inText)
        covered.push_back({f.start, f.end});
    // Sorting by start lets one pass join ranges that overlap or touch: 0x100 to 0x140 and 0x120
    // to 0x180 become 0x100 to 0x180.
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<uint64_t, uint64_t>> joined;
    for (auto &c : covered) {
        if (!joined.empty() && c.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, c.second);
        else
            joined.push_back(c);
    }
    for (auto &p : publics) {
        const uint64_t at = p.address + textStart;
        // Finds the first range that starts after the address, so only the one before it can hold
        // the address. With 0x100 to 0x180 and 0x200 to 0x240, 0x150 is covered and its symbol is
        // skipped, while 0x190 lies past 0x180 and its symbol is added.
        auto it = std::upper_bound(joined.begin(), joined.end(), std::make_pair(at, UINT64_MAX));
        if (it == joined.begin() || at >= std::prev(it)->second)
            merged.push_back(p);
    }
    // The symbols were appended behind the DWARF names, so the list needs sorting again before it
    // is written by address.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Public &a, const Public &b) { return a.address < b.address; });
    publics.swap(merged);

    // One row per address (the last one, as addr2line reports it), in address order.
    std::stable_sort(rows.begin(), rows.end(), [](const LineRow &a, const LineRow &b) {
        return a.address != b.address ? a.address < b.address : a.order < b.order;
    });
    std::vector<LineRow> unique;
    for (auto &row : rows) {
        if (!unique.empty() && unique.back().address == row.address)
            unique.back() = row;
        else
            unique.push_back(row);
    }

    // Binary mode keeps the "\r\n" written below exactly as it stands.
    std::ofstream map(out, std::ios::binary | std::ios::trunc);
    char a[16], b[16];
    map << "\r\n Start         Length     Name                   Class\r\n";
    map << " 0001:" << hex8(a, 0) << " " << hex8(b, textSize) << "H .text                   CODE\r\n\r\n";
    map << "\r\nDetailed map of segments\r\n\r\n";
    // Ranges of different units can alternate in memory, so they are sorted by address across
    // units, each with its unit's index. A unit with two ranges gives two lines with the same
    // name.
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, size_t>> segments;
    for (size_t u = 0; u < units.size(); ++u)
        for (auto &range : units[u].ranges)
            segments.push_back({range, u});
    std::sort(segments.begin(), segments.end());
    for (auto &[range, u] : segments)
        map << " 0001:" << hex8(a, range.first) << " " << hex8(b, range.second - range.first)
            << " C=CODE     S=.text    G=(none)   M=" << units[u].name << " ACBP=A9\r\n";
    std::set<uint64_t> segmentStarts;
    for (auto &segment : segments)
        segmentStarts.insert(segment.first.first);
    map << "\r\n\r\n  Address         Publics by Value\r\n\r\n";
    for (auto &p : publics)
        map << " 0001:" << hex8(a, p.address) << "       " << p.name << "\r\n";
    map << "\r\n";
    for (size_t i = 0; i < unique.size();) {
        // Rows from i up to j form one block of the same unit and file. The first row is let
        // through even on a range start, or j would stay at i and the outer loop would never move
        // on.
        size_t j = i;
        // A block never crosses the start of a unit's range, so that each range finds its source name.
        while (j < unique.size() && unique[j].unit == unique[i].unit && unique[j].file == unique[i].file &&
               (j == i || !segmentStarts.count(unique[j].address)))
            ++j;
        map << "\r\nLine numbers for " << units[unique[i].unit].name << "(" << unique[i].file
            << ") segment .text\r\n\r\n";
        for (size_t k = i; k < j; ++k) {
            // Large enough for the longest line number and a 16-digit address with the text
            // between them.
            char pair[48];
            std::snprintf(pair, sizeof pair, "%6d 0001:%08llX", unique[k].line,
                          static_cast<unsigned long long>(unique[k].address));
            // Four pairs go on a text line, and a shorter last line is ended too: six rows give a
            // line of four and a line of two.
            map << pair << (((k - i) % 4 == 3 || k + 1 == j) ? "\r\n" : "");
        }
        i = j;
    }
    map << "\r\n";
    // Closing writes out what is still buffered, so the test after it also sees late failures. The
    // map must be complete by then, because writeJdbg reads it back from disk.
    map.close();
    if (!map) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", out.c_str());
        return 1;
    }
    if (argc > 3 && !writeJdbg(out, argv[3])) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
