#pragma once

// The modules (executable and shared libraries) loaded in this process, from dl_iterate_phdr, and
// small reads of their ELF files. A module's "handle" is its load base: the lowest address of its
// loadable segments. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

struct LoadedModule {
    std::uint64_t handle = 0; // lowest loaded address
    std::uint64_t bias = 0;   // added to the file's virtual addresses
    std::string fileName;     // full path; the executable's from /proc/self/exe; empty for the vdso
    bool main = false;
};

// In load order: the executable first.
std::vector<LoadedModule> EnumerateLoadedModules();

// The executable's full path, from /proc/self/exe; empty when it cannot be read.
std::string ExecutableFileName();

// The module whose loadable segments hold address; a LoadedModule with handle 0 outside every module.
// Unlike dladdr it never waits for the loader's big lock, which a thread stopped for a crash report
// may hold in the middle of a dlopen.
LoadedModule ModuleOfAddress(std::uint64_t address);

struct ElfFunction {
    std::string name;
    std::uint64_t value = 0; // virtual address in the file
    std::uint64_t size = 0;  // bytes of code, 0 unknown
    bool inCode = false;     // inside an executable loadable segment
};

// 0 not a readable ELF image, 1 an executable (also a position-independent one), 3 a shared library.
// Kind 2 (a package) does not exist on Linux.
int ElfModuleKind(const std::string &fileName);

// The defined global and weak functions of the dynamic symbol table.
std::vector<ElfFunction> ElfDynamicFunctions(const std::string &fileName);

} // namespace crashtrap
