// mapgen: writes a linker-style text map file ("Detailed map of segments", "Publics by Value",
// "Line numbers for") beside an ELF executable, from its symbol table and DWARF line tables, so that
// the crash reporter's map reader resolves the program's own addresses.
// Usage: mapgen <executable> [<map file>]   (default: the executable's name + ".map")
// Offsets are relative to the start of the .text section (segment 0001).
#include "crashreport/debuginfo/map_name.h"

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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Public {
    uint64_t address;
    std::string name;
};

struct LineRow {
    uint64_t address;
    int line;
    size_t unit; // index into units
    std::string file;
    size_t order;
};

struct Unit {
    std::string name; // base name without extension
    std::string source;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
};

std::string demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && text ? text.get() : name;
}

std::string unitName(const std::string &path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

char *hex8(char *buffer, uint64_t value)
{
    std::snprintf(buffer, 16, "%08llX", static_cast<unsigned long long>(value));
    return buffer;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mapgen <executable> [<map file>]\n");
        return 2;
    }
    const std::string exe = argv[1];
    const std::string out = argc > 2 ? argv[2] : exe + ".map";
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
        const size_t count = shdr.sh_entsize ? shdr.sh_size / shdr.sh_entsize : 0;
        for (size_t i = 0; i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym) || GELF_ST_TYPE(sym.st_info) != STT_FUNC)
                continue;
            if (sym.st_value < textStart || sym.st_value >= textStart + textSize)
                continue;
            const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
            if (name && *name)
                publics.push_back({sym.st_value - textStart, crashtrap::MapSymbolName(demangle(name))});
        }
    }
    std::stable_sort(publics.begin(), publics.end(),
                     [](const Public &a, const Public &b) { return a.address < b.address; });
    publics.erase(std::unique(publics.begin(), publics.end(),
                              [](const Public &a, const Public &b) { return a.address == b.address; }),
                  publics.end());

    std::vector<Unit> units;
    std::vector<LineRow> rows;
    if (Dwarf *dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr)) {
        Dwarf_Off offset = 0, next = 0;
        size_t headerSize = 0;
        while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die cu;
            if (dwarf_offdie(dwarf, offset + headerSize, &cu)) {
                Unit unit;
                const char *name = dwarf_diename(&cu);
                unit.source = name ? name : "";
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
                        rows.push_back({address - textStart, lineNo, units.size(), file ? file : unit.source,
                                        rows.size()});
                    }
                }
                if (!unit.ranges.empty())
                    units.push_back(std::move(unit));
            }
            offset = next;
        }
        dwarf_end(dwarf);
    }
    elf_end(elf);
    close(fd);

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

    std::ofstream map(out, std::ios::binary | std::ios::trunc);
    char a[16], b[16];
    map << "\r\n Start         Length     Name                   Class\r\n";
    map << " 0001:" << hex8(a, 0) << " " << hex8(b, textSize) << "H .text                   CODE\r\n\r\n";
    map << "\r\nDetailed map of segments\r\n\r\n";
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, size_t>> segments;
    for (size_t u = 0; u < units.size(); ++u)
        for (auto &range : units[u].ranges)
            segments.push_back({range, u});
    std::sort(segments.begin(), segments.end());
    for (auto &[range, u] : segments)
        map << " 0001:" << hex8(a, range.first) << " " << hex8(b, range.second - range.first)
            << " C=CODE     S=.text    G=(none)   M=" << units[u].name << " ACBP=A9\r\n";
    map << "\r\n\r\n  Address         Publics by Value\r\n\r\n";
    for (auto &p : publics)
        map << " 0001:" << hex8(a, p.address) << "       " << p.name << "\r\n";
    map << "\r\n";
    for (size_t i = 0; i < unique.size();) {
        size_t j = i;
        while (j < unique.size() && unique[j].unit == unique[i].unit && unique[j].file == unique[i].file)
            ++j;
        map << "\r\nLine numbers for " << units[unique[i].unit].name << "(" << unique[i].file
            << ") segment .text\r\n\r\n";
        for (size_t k = i; k < j; ++k) {
            char pair[48];
            std::snprintf(pair, sizeof pair, "%6d 0001:%08llX", unique[k].line,
                          static_cast<unsigned long long>(unique[k].address));
            map << pair << (((k - i) % 4 == 3 || k + 1 == j) ? "\r\n" : "");
        }
        i = j;
    }
    map << "\r\n";
    if (!map) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
