/*
 * Answers address lookups from the DWARF in the module's own file through libdw. Open keeps the
 * file and the libdw session together in a Handle; Lookup then goes from the address to its
 * compilation unit, and from there to the line and the enclosing subprogram. Until Open has
 * succeeded, Lookup returns false.
 */
#include "crashreport/debuginfo/debug_info_dwarf.h"

#include "crashreport/debuginfo/dwarf_name.h"
#include "crashreport/debuginfo/map_name.h"
#include "crashreport/os/scoped_fd.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>

#include <cstdlib>

namespace crashtrap {
namespace {

// "src/foo.bar.cpp" gives "foo.bar". Without a slash, npos + 1 wraps to 0 and the whole text is
// used.
std::string baseName(const std::string &path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// Returns 0 when no line is known and then leaves `file` untouched; `file` may be null when just
// the number is wanted.
int lineOf(Dwarf_Die *cu, Dwarf_Addr address, std::string *file)
{
    Dwarf_Line *line = dwarf_getsrc_die(cu, address);
    int number = 0;
    if (!line || dwarf_lineno(line, &number) != 0)
        return 0;
    if (file) {
        const char *name = dwarf_linesrc(line, nullptr, nullptr);
        *file = name ? name : "";
    }
    return number;
}

} // namespace

struct TCTDebugInfoDwarf::Handle {
    ScopedFd fd; // closed after dwarf_end, which still reads it
    Dwarf *dwarf = nullptr;
    // This body runs before the members are destroyed, which gives the order that `fd` needs.
    ~Handle()
    {
        if (dwarf)
            dwarf_end(dwarf);
    }
};

TCTDebugInfoDwarf::TCTDebugInfoDwarf(const TCTModuleRef &module) : TCTDebugInfoSource(module) {}

// Defined here because unique_ptr needs the complete Handle type to delete it.
TCTDebugInfoDwarf::~TCTDebugInfoDwarf() = default;

bool TCTDebugInfoDwarf::Open()
{
    auto handle = std::make_unique<Handle>();
    handle->fd.reset(open(module_.fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle->fd.valid())
        return false;
    handle->dwarf = dwarf_begin(handle->fd.get(), DWARF_C_READ);
    if (!handle->dwarf)
        return false;
    handle_ = std::move(handle);
    return true;
}

bool TCTDebugInfoDwarf::Valid() const
{
    return handle_ != nullptr;
}

bool TCTDebugInfoDwarf::Lookup(uint64_t address, TCTDebugLookup &result)
{
    if (!Valid())
        return false;
    // libdw is asked by distance from the module handle, not by offset in the code section, so
    // codeBase_ isn't subtracted as in AddressToOffset.
    const Dwarf_Addr at = address - module_.handle;
    Dwarf_Die cu;
    if (!dwarf_addrdie(handle_->dwarf, at, &cu))
        return false;
    TCTDebugLookup found;
    found.address = address;
    found.source = this;
    const char *cuName = dwarf_diename(&cu);
    found.unitName = baseName(cuName ? cuName : "");
    found.lineNumber = lineOf(&cu, at, &found.sourceFileName);
    Dwarf_Die *scopes = nullptr;
    // The array is allocated by libdw and freed below. A count of -1 on failure skips the loop.
    const int count = dwarf_getscopes(&cu, at, &scopes);
    for (int i = 0; i < count; ++i) {
        // Scopes come innermost first, so inner blocks are passed over, and the break below keeps
        // an outer subprogram from replacing the nearest one.
        if (dwarf_tag(&scopes[i]) != DW_TAG_subprogram)
            continue;
        if (const std::string name = QualifiedDieName(&scopes[i]); !name.empty())
            found.procedureName = MapSymbolName(name);
        Dwarf_Addr low = 0;
        if (dwarf_lowpc(&scopes[i], &low) == 0) {
            const int startLine = lineOf(&cu, low, nullptr);
            if (found.lineNumber && startLine)
                found.lineOffset = found.lineNumber - startLine;
        }
        break;
    }
    std::free(scopes);
    result = found;
    return true;
}

} // namespace crashtrap
