/*
 * Answers two kinds of question: which modules are mapped in this process, and what an ELF file on
 * disk contains. The first kind walks the loader's list with dl_iterate_phdr, and describe turns
 * an entry into a LoadedModule. The second opens the file with libelf through withElf, which owns
 * the descriptor and the ELF handle while a lambda reads. The halves meet in the module's file
 * name and bias: a symbol value from the file plus the bias is its address in memory.
 */
#include "crashreport/os/loaded_modules.h"

#include "crashreport/os/scoped_fd.h"

#include <elf.h>
#include <fcntl.h>
#include <gelf.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace crashtrap {
namespace {

// The bias is what the loader added to the file's addresses; the handle is where the lowest loaded
// segment begins. An executable linked at 0x400000 with bias 0 gets handle 0x400000, while for a
// library whose segments start at 0 both are equal.
LoadedModule describe(const dl_phdr_info *info, bool main)
{
    LoadedModule module;
    module.bias = info->dlpi_addr;
    std::uint64_t lowest = UINT64_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    module.handle = info->dlpi_addr + (lowest == UINT64_MAX ? 0 : lowest);
    module.main = main;
    if (module.main) {
        // The loader lists the program itself with an empty name, so its path comes from /proc.
        module.fileName = ExecutableFileName();
    } else if (info->dlpi_name && *info->dlpi_name) {
        // A library opened as "dir/../lib.so" is listed under its plain path.
        module.fileName = std::filesystem::path(info->dlpi_name).lexically_normal().string();
    }
    return module;
}

int collect(dl_phdr_info *info, size_t, void *data)
{
    auto &modules = *static_cast<std::vector<LoadedModule> *>(data);
    // The loader reports the program first, so the entry that finds the list empty is the main
    // one.
    modules.push_back(describe(info, modules.empty()));
    return 0;
}

// Carries the question into findHolder and the answer out. Without a match, found keeps its
// default values.
struct AddressSearch {
    std::uint64_t address = 0;
    bool first = true;
    LoadedModule found;
};

int findHolder(dl_phdr_info *info, size_t, void *data)
{
    auto &search = *static_cast<AddressSearch *>(data);
    const bool main = search.first;
    search.first = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        const std::uint64_t start = info->dlpi_addr + segment.p_vaddr;
        // Subtracting instead of adding start and size cannot overflow, but needs the comparison
        // before it. The memory size is used, so zero-filled data beyond the file's bytes counts
        // as well.
        if (segment.p_type == PT_LOAD && search.address >= start &&
            search.address - start < segment.p_memsz) {
            search.found = describe(info, main);
            // A non-zero result ends dl_iterate_phdr's walk.
            return 1;
        }
    }
    return 0;
}

// Calls `fn` with the open ELF descriptor of the file; false when it is not ELF.
template <class Fn> bool withElf(const std::string &fileName, Fn fn)
{
    if (fileName.empty())
        return false;
    // libelf demands this call before elf_begin.
    elf_version(EV_CURRENT);
    // Declared outside the ELF block, so the descriptor is closed after elf_end has let go of it.
    const ScopedFd fd(open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    bool result = false;
    if (Elf *elf = elf_begin(fd.get(), ELF_C_READ, nullptr)) {
        // elf_begin also accepts archives and unknown files, so the kind is checked before fn sees
        // the handle.
        if (elf_kind(elf) == ELF_K_ELF) {
            fn(elf);
            result = true;
        }
        elf_end(elf);
    }
    return result;
}

template <class Fn> void forDynamicEntries(Elf *elf, Fn fn)
{
    for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn));) {
        GElf_Shdr shdr;
        // An entry size of 0 would make the division below fail.
        if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_DYNAMIC || shdr.sh_entsize == 0)
            continue;
        Elf_Data *data = elf_getdata(scn, nullptr);
        for (size_t i = 0; data && i < shdr.sh_size / shdr.sh_entsize; ++i) {
            GElf_Dyn dyn;
            if (gelf_getdyn(data, static_cast<int>(i), &dyn))
                fn(dyn);
        }
    }
}

} // namespace

std::string ExecutableFileName()
{
    char self[PATH_MAX];
    // readlink adds no closing zero, so the string is built from the returned length. A failure
    // gives an empty name.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::vector<LoadedModule> EnumerateLoadedModules()
{
    std::vector<LoadedModule> modules;
    dl_iterate_phdr(collect, &modules);
    return modules;
}

LoadedModule ModuleOfAddress(std::uint64_t address)
{
    // dl_iterate_phdr takes only the loader's short list lock, never held across a library's mapping
    // or constructors.
    AddressSearch search;
    search.address = address;
    if (address != 0)
        dl_iterate_phdr(findHolder, &search);
    return search.found;
}

// Gives 1 for an executable, 3 for a shared library and 0 for anything else, including a file that
// cannot be read. Position-independent executables and libraries share the type ET_DYN, so those
// are told apart by their dynamic entries and program headers.
int ElfModuleKind(const std::string &fileName)
{
    int kind = 0;
    withElf(fileName, [&](Elf *elf) {
        GElf_Ehdr header;
        if (!gelf_getehdr(elf, &header))
            return;
        if (header.e_type == ET_EXEC) {
            kind = 1;
            return;
        }
        if (header.e_type != ET_DYN)
            return;
        bool pie = false, soname = false, interpreter = false;
        forDynamicEntries(elf, [&](const GElf_Dyn &dyn) {
            if (dyn.d_tag == DT_FLAGS_1 && (dyn.d_un.d_val & DF_1_PIE))
                pie = true;
            if (dyn.d_tag == DT_SONAME)
                soname = true;
        });
        size_t count = 0;
        if (elf_getphdrnum(elf, &count) == 0)
            for (size_t i = 0; i < count; ++i) {
                GElf_Phdr phdr;
                if (gelf_getphdr(elf, static_cast<int>(i), &phdr) && phdr.p_type == PT_INTERP)
                    interpreter = true;
            }
        // libc also names an interpreter, but a library has a soname and an executable seldom does.
        kind = pie || (interpreter && !soname) ? 1 : 3;
    });
    return kind;
}

// Lists the functions a file exports, with the addresses as written in the file; the caller adds
// the module's bias. A file that cannot be opened or is not ELF gives an empty list.
std::vector<ElfFunction> ElfDynamicFunctions(const std::string &fileName)
{
    std::vector<ElfFunction> functions;
    withElf(fileName, [&](Elf *elf) {
        std::vector<GElf_Phdr> code;
        size_t count = 0;
        if (elf_getphdrnum(elf, &count) == 0)
            for (size_t i = 0; i < count; ++i) {
                GElf_Phdr phdr;
                if (gelf_getphdr(elf, static_cast<int>(i), &phdr) && phdr.p_type == PT_LOAD &&
                    (phdr.p_flags & PF_X))
                    code.push_back(phdr);
            }
        for (Elf_Scn *scn = nullptr; (scn = elf_nextscn(elf, scn));) {
            GElf_Shdr shdr;
            if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_DYNSYM || shdr.sh_entsize == 0)
                continue;
            Elf_Data *data = elf_getdata(scn, nullptr);
            for (size_t i = 0; data && i < shdr.sh_size / shdr.sh_entsize; ++i) {
                GElf_Sym sym;
                // Undefined symbols are imports from other modules and have no address here.
                if (!gelf_getsym(data, static_cast<int>(i), &sym) || sym.st_shndx == SHN_UNDEF)
                    continue;
                const int type = GELF_ST_TYPE(sym.st_info), bind = GELF_ST_BIND(sym.st_info);
                if ((type != STT_FUNC && type != STT_GNU_IFUNC) || (bind != STB_GLOBAL && bind != STB_WEAK))
                    continue;
                // A symbol holds an offset, and the section's link field names the string table it
                // belongs to.
                const char *name = elf_strptr(elf, shdr.sh_link, sym.st_name);
                if (!name || !*name)
                    continue;
                ElfFunction function;
                // Names are cut at 256 characters, so a longer one will not compare equal to its
                // full form.
                function.name.assign(name, std::min<size_t>(std::char_traits<char>::length(name), 256));
                function.value = sym.st_value;
                function.size = sym.st_size;
                // The end is exclusive: a segment at 0x1000 of size 0x500 holds 0x14ff but not
                // 0x1500.
                for (const GElf_Phdr &segment : code)
                    if (sym.st_value >= segment.p_vaddr && sym.st_value < segment.p_vaddr + segment.p_memsz)
                        function.inCode = true;
                functions.push_back(std::move(function));
            }
        }
    });
    return functions;
}

} // namespace crashtrap
