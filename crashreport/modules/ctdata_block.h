#pragma once

// The module configuration block (CTDATA): a module's crash-report options, its compact debug data and
// a table of tagged code addresses. On Linux the "resource" form is an ELF section named "ctdata" (not
// loaded, so adding it moves no code), and the file-suffix form is data appended to the module file,
// ending with a 32-bit block length and the magic.
//
// Every length in a block comes from a file that may be damaged or hostile: each is checked against
// the bytes that remain before anything is read or allocated, and a bad one rejects the block.
// Pure functions over bytes, any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace crashtrap {

class TCrashModuleOptions;

constexpr std::uint32_t kCTDataMagic = 0x100FAB10;
constexpr std::uint32_t kCTDataMagicOld = 0x000FAB10;
constexpr const char *kCTDataSectionName = "ctdata";

bool IsCTDataMagic(std::uint32_t value);
// Stored versions 600 to 602 mean 6000 to 6002.
std::uint16_t MapCTDataVersion(std::uint16_t stored);

// The offset from the module's base that the tag table of a section-form block gives for `tag`.
std::optional<std::uint32_t> FindCTDataTag(std::string_view block, std::uint8_t tag);

// The data version of a block: section form (starts with the magic) or a whole file's suffix.
std::optional<std::uint16_t> SectionBlockVersion(std::string_view block);
std::optional<std::uint16_t> SuffixBlockVersion(std::string_view fileBytes);

// What a block gives a module.
struct TCTDataContents {
    std::uint16_t dataVersion = 0;
    std::uint32_t valueA = 0, valueB = 0;
    std::string debugData;
    std::string password;
    bool passwordValid = false;
};

// Asked for the debug password of a block that carries an enciphered check value; returns the
// password (empty when none is known). Called at most twice: own handlers, then the main module's.
using TCTDataPasswordRequest = std::function<std::string(bool mainModuleHandlers)>;

// Read a block into `options` and `contents`. `refreshing` skips the password and the debug data.
// `mainModule` tells whether the main module's password handlers may be asked as well. False (and
// `options` and `contents` untouched) when the block is rejected.
bool ReadSectionBlock(std::string_view block, TCrashModuleOptions &options, TCTDataContents &contents,
                      bool refreshing, bool mainModule, const TCTDataPasswordRequest &passwordRequest);
bool ReadSuffixBlock(std::string_view fileBytes, TCrashModuleOptions &options, TCTDataContents &contents,
                     bool refreshing);

} // namespace crashtrap
