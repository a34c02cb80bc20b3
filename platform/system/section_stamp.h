#pragma once

// What the program's stamps (its version, its link time) share: each lies in an ELF section of its
// own, so that a reader finds it at that one place and never by searching a file's bytes: size bytes
// that begin with a marker, then the stamp's text, padded to the size. The build may write the
// bytes after the compiler saw them. Thread-safe.

#include <cstddef>
#include <optional>
#include <string_view>

// Defines `stamp`, the bytes in section, and `marker`, its head and tail joined. The marker stands
// split in the source so that a source file's own text is never taken for a stamp.
#define FERLIO_SECTION_STAMP(sectionName, size, markerHead, markerTail, text)                                \
    __attribute__((used, section(sectionName))) const char stamp[size] = markerHead markerTail text;         \
    constexpr std::string_view marker = markerHead markerTail

namespace platform {

// The text after marker up to the first NUL, read as memory and never as the compiled constant;
// nothing when the bytes do not begin with marker.
std::optional<std::string_view> stampText(const char *bytes, std::size_t size, std::string_view marker);

} // namespace platform
