/*
 * Finds a section by name with one shared walk over the section headers and hands it to a
 * callback, which copies out an address or the bytes. File and ELF handle live only during that
 * walk, so a callback must not keep pointers from it.
 */
#include "crashreport/debuginfo/elf_sections.h"

#include "crashreport/os/scoped_fd.h"

#include <fcntl.h>
#include <gelf.h>

#include <cstring>

namespace crashtrap {
namespace {

// Calls `found` with the named section of the file; false when there is none.
template <class Fn> bool withSection(const std::string &fileName, const char *section, Fn found)
{
    if (fileName.empty())
        return false;
    // libelf wants its version set before elf_begin is called.
    elf_version(EV_CURRENT);
    const ScopedFd fd(open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    bool result = false;
    if (Elf *elf = elf_begin(fd.get(), ELF_C_READ, nullptr)) {
        size_t names = 0;
        if (elf_kind(elf) == ELF_K_ELF && elf_getshdrstrndx(elf, &names) == 0) {
            // The walk stops when the callback returns true; if it refuses a section, a later one
            // of the same name is still tried.
            for (Elf_Scn *scn = nullptr; !result && (scn = elf_nextscn(elf, scn));) {
                GElf_Shdr shdr;
                if (!gelf_getshdr(scn, &shdr))
                    continue;
                const char *name = elf_strptr(elf, names, shdr.sh_name);
                if (name && std::strcmp(name, section) == 0)
                    result = found(scn, shdr);
            }
        }
        elf_end(elf);
    }
    return result;
}

} // namespace

bool ElfSectionAddress(const std::string &fileName, const char *section, uint64_t &address)
{
    return withSection(fileName, section, [&](Elf_Scn *, const GElf_Shdr &shdr) {
        address = shdr.sh_addr;
        return true;
    });
}

bool ElfSectionData(const std::string &fileName, const char *section, std::string &data)
{
    return withSection(fileName, section, [&](Elf_Scn *scn, const GElf_Shdr &shdr) {
        // Such a section has a size in its header but no bytes in the file.
        if (shdr.sh_type == SHT_NOBITS)
            return false;
        Elf_Data *bytes = elf_rawdata(scn, nullptr);
        if (!bytes || !bytes->d_buf || bytes->d_size == 0)
            return false;
        // The buffer belongs to the ELF handle, so it is copied before elf_end runs.
        data.assign(static_cast<const char *>(bytes->d_buf), bytes->d_size);
        return true;
    });
}

} // namespace crashtrap
