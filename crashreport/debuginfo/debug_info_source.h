// TCTDebugInfoSource: one module's external debug information (map file, JCL "JDBG" data, TD32 data
// or DWARF), turning code addresses into unit, procedure, line and source file.
//
// Contract:
// - Create<T>(module) builds a source and loads its data (Open); Valid() tells whether the data can
//   be used. Invalid or damaged data never makes a reader read outside it: Valid() answers false.
// - Lookup() fills the result and returns true when the address lies in a known unit; it returns
//   false for unknown addresses and for data that turned out damaged.
// - An address becomes an offset inside the code section: address - module handle - code base. The
//   code base is 0x1000 (the code section of a PE-style module) or, for an ELF module, the address of
//   its ".text" section, so that a module's handle is its load base.
// - A source is used by one thread at a time (JCL arrays are built on the first lookup).
#pragma once

#include "crashreport/debuginfo/debug_lookup.h"

#include <cstdint>
#include <memory>
#include <string>

namespace crashtrap {

// The module a source describes: its load base ("handle") and its file.
struct TCTModuleRef {
    uint64_t handle = 0;
    std::string fileName;
};

class TCTDebugInfoSource {
public:
    virtual ~TCTDebugInfoSource() = default;
    TCTDebugInfoSource(const TCTDebugInfoSource &) = delete;
    TCTDebugInfoSource &operator=(const TCTDebugInfoSource &) = delete;

    // Finds and loads the data; false when there is none.
    virtual bool Open() = 0;
    virtual uint64_t AddressToOffset(uint64_t address) const { return address - module_.handle - codeBase_; }
    virtual bool Valid() const = 0;
    virtual bool Lookup(uint64_t address, TCTDebugLookup &result) = 0;

    template <class T> static std::unique_ptr<T> Create(const TCTModuleRef &module)
    {
        std::unique_ptr<T> source(new T(module));
        source->opened_ = source->Open();
        return source;
    }

    const TCTModuleRef &module() const { return module_; }
    bool opened() const { return opened_; }
    uint64_t codeBase() const { return codeBase_; }

protected:
    explicit TCTDebugInfoSource(const TCTModuleRef &module);

    TCTModuleRef module_;
    uint64_t codeBase_ = 0x1000;
    bool opened_ = false;
};

// The module's file name with its extension replaced (or, without one, followed) by `extension`.
std::string ChangeFileExt(const std::string &fileName, const std::string &extension);

// Reads a whole file; false when it is missing or unreadable.
bool LoadWholeFile(const std::string &fileName, std::string &data);

} // namespace crashtrap
