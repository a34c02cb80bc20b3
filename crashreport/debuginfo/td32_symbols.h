// The TD32 symbol records kept by the TD32 parser, one class per record kind. Offsets are code-
// section offsets; name indices point into the names subsection (0: no name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crashtrap {

// Base that lets records of different kinds sit in one list of std::unique_ptr<TCTSymbolInfo>. The
// virtual destructor is required because records are deleted through this type; it also makes
// dynamic_cast usable to pick out one kind.
struct TCTSymbolInfo {
    explicit TCTSymbolInfo(uint16_t type) : symbolType(type) {}
    virtual ~TCTSymbolInfo() = default;
    uint16_t symbolType;
};

struct TCTConstantSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t typeIndex = 0, nameIndex = 0, value = 0;
};

struct TCTUdtSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t typeIndex = 0, nameIndex = 0;
    uint16_t properties = 0;
};

struct TCTObjNameSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t signature = 0, nameIndex = 0;
};

// The three types derived from this one add no fields, only a distinct type to test for.
struct TCTDataSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t offset = 0, typeIndex = 0, nameIndex = 0;
};
struct TCTLDataSymbolInfo : TCTDataSymbolInfo {
    using TCTDataSymbolInfo::TCTDataSymbolInfo;
};
struct TCTGDataSymbolInfo : TCTDataSymbolInfo {
    using TCTDataSymbolInfo::TCTDataSymbolInfo;
};
struct TCTPublicSymbolInfo : TCTDataSymbolInfo {
    using TCTDataSymbolInfo::TCTDataSymbolInfo;
};

struct TCTProcSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t offset = 0, size = 0, nameIndex = 0;
};
struct TCTLocalProcSymbolInfo : TCTProcSymbolInfo {
    using TCTProcSymbolInfo::TCTProcSymbolInfo;
};
struct TCTGlobalProcSymbolInfo : TCTProcSymbolInfo {
    using TCTProcSymbolInfo::TCTProcSymbolInfo;
};

// Has the same fields as TCTProcSymbolInfo but does not derive from it, so a dynamic_cast to that
// type passes these records over.
struct TCTWithSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t offset = 0, size = 0, nameIndex = 0;
};

struct TCTLabelSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t offset = 0, nameIndex = 0;
};

struct TCTVftPathSymbolInfo : TCTSymbolInfo {
    using TCTSymbolInfo::TCTSymbolInfo;
    uint32_t offset = 0, rootIndex = 0, pathIndex = 0;
};

// The data's start/end pairs include their end, so a pair 0x10/0x1F is held here as 0x10/0x20.
struct TCTSegmentRange {
    uint32_t start = 0, end = 0; // end exclusive
};

struct TCTModuleInfo {
    uint32_t nameIndex = 0;
    std::vector<TCTSegmentRange> segments;
};

struct TCTLineInfo {
    int lineNumber = 0;
    uint32_t offset = 0;
};

struct TCTSourceModuleInfo {
    uint32_t nameIndex = 0;
    std::vector<TCTSegmentRange> segments;
    // The order matters to lookups: the entry for an address is the last one whose offset is not
    // above it.
    std::vector<TCTLineInfo> lines; // sorted by offset
};

} // namespace crashtrap
