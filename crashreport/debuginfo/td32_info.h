// TCTTD32InfoParser and TCTTD32InfoScanner: Borland TD32 debug data.
//
// Layout (little endian; offsets relative to the data's start):
// - the data starts with "FB09" or "FB0A" and ends with that signature and a 32-bit distance back to
//   the start; the dword at 4 is the offset of the first subsection directory;
// - directory: 16-bit header size, 16-bit entry size (12), 32-bit entry count, 32-bit next directory
//   (0 ends the chain), 4 reserved bytes, then entries: type, module index (16 bits each), offset,
//   size (32 bits each);
// - 0x120 module: overlay, library, segment count, style (16 bits each), name index, time stamp,
//   3 reserved dwords, then per segment: segment, flags (16 bits), offset, size (32 bits);
// - 0x127 source module: file count, range count (16 bits), file offsets (32 bits each), ranges,
//   segments; per file: range count, pad (16 bits), name index, line-block offsets, start/end pairs
//   (end inclusive); per line block: segment, pair count (16 bits), offsets (32 bits), lines (16 bits);
// - 0x125 aligned symbols from offset 4: records of a 16-bit length (of what follows it) and type;
// - 0x130 names: a 32-bit count, then names as a length byte, the characters and a zero.
// Every length, count and offset is checked against the data: damaged data leaves IsValid() false
// (a record of length 0 ends the walk instead of looping). Names(index) with a bad index throws
// ECtDebugAssertion, which lookups turn into a failed lookup.
#pragma once

#include "crashreport/debuginfo/td32_symbols.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace crashtrap {

class ECtDebugAssertion : public std::runtime_error {
public:
    explicit ECtDebugAssertion(int line);
};

class TCTTD32InfoParser {
public:
    explicit TCTTD32InfoParser(std::string data);

    bool IsValid() const { return valid_; }
    static bool IsTD32Signature(const std::string &data);

    const std::vector<TCTModuleInfo> &modules() const { return modules_; }
    const std::vector<TCTSourceModuleInfo> &sourceModules() const { return sourceModules_; }
    const std::vector<std::unique_ptr<TCTSymbolInfo>> &symbols() const { return symbols_; }
    // Index 0 is no name (empty); other indices count from 1.
    const std::string &Names(uint32_t index) const;

private:
    bool parse();
    bool parseDirectory(uint32_t offset, std::vector<uint32_t> &seen);
    bool parseSubsection(uint16_t type, uint32_t offset, uint32_t size);
    bool parseModule(uint32_t offset, uint32_t size);
    bool parseSourceModule(uint32_t offset, uint32_t size);
    bool parseSymbols(uint32_t offset, uint32_t size);
    bool parseNames(uint32_t offset, uint32_t size);
    bool fits(uint64_t offset, uint64_t size, uint64_t end) const
    {
        return offset <= end && size <= end - offset;
    }
    uint16_t word(uint64_t at) const;
    uint32_t dword(uint64_t at) const;

    std::string data_;
    size_t base_ = 0; // start of the TD32 data inside data_
    size_t size_ = 0;
    bool valid_ = false;
    std::vector<TCTModuleInfo> modules_;
    std::vector<TCTSourceModuleInfo> sourceModules_;
    std::vector<std::unique_ptr<TCTSymbolInfo>> symbols_;
    std::vector<std::string> names_;
    std::string noName_;
};

class TCTTD32InfoScanner {
public:
    explicit TCTTD32InfoScanner(std::string data) : parser_(std::move(data)) {}

    bool IsValid() const { return parser_.IsValid(); }
    const TCTTD32InfoParser &parser() const { return parser_; }

    // Name of the module whose ranges hold the offset; false when none does.
    bool ModuleNameFromAddr(uint32_t offset, std::string &name) const;
    // Cleaned name of the first procedure whose range holds the offset, and its start.
    bool ProcNameFromAddr(uint32_t offset, const std::string &unitName, std::string &name,
                          uint32_t &start) const;
    // Line and source file of the offset.
    bool LineNumberFromAddr(uint32_t offset, int &line, std::string &sourceName) const;

    // "@Unit@TClass@Method$qqrv" -> "TClass.Method" for unit "Unit".
    static std::string CleanProcName(const std::string &name, const std::string &unitName);

private:
    TCTTD32InfoParser parser_;
};

} // namespace crashtrap
