#pragma once

// TCrashModuleInfo: one loaded module of the process (the executable or a shared library) with its
// crash-report options and debug data from its configuration block; TCrashModulesList: every module,
// sorted by handle (load base).
//
// The list is changed only while an exception, a leak report or the start-up is being processed, under
// the processing lock; it takes no lock of its own. A refresh sets the refreshing flag, so that module
// loading then skips the debug data and the password requests.
//
// Linux has no version resource: description and version stay empty. There are no packages (kind 2).

#include "crashreport/core/crash_module_options.h"
#include "crashreport/debuginfo/debug_info_source.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/os/loaded_modules.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crashtrap {

constexpr std::uint16_t kOwnDataVersion = 6101;

struct TCrashFunctionInfo {
    std::string name;
    std::uint64_t address = 0;
    std::uint8_t flag = 0;  // 1: inside the module's code
    std::uint64_t size = 0; // 0 unknown: the function reaches to the next one
};
using TCrashFunctionsList = std::vector<TCrashFunctionInfo>;

enum TCrashModuleKind : std::uint8_t {
    kModuleUnknown = 0,
    kModuleExecutable = 1,
    kModulePackage = 2,
    kModuleLibrary = 3
};

struct TCrashModuleInfo {
    std::uint64_t handle = 0;
    std::uint64_t bias = 0; // added to the file's virtual addresses
    std::string fileName;
    std::string description;
    std::string version;
    std::uint32_t size = 0;
    TCrashFunctionsList functions;
    std::uint8_t moduleKind = kModuleUnknown;
    std::uint16_t dataVersion = kOwnDataVersion;
    std::uint32_t valueA = 0, valueB = 0;
    std::unique_ptr<TCrashModuleOptionsEx> options;
    std::string debugData;
    std::unique_ptr<TCTDebugInfoSource> debugSource;
    double modificationTime = 0;
    std::string debugPassword;
    bool passwordValid = false;
    bool main = false;
    bool hasCTData = false;
};

// Asked for a module's debug password: first with viaMain false (the module's own handlers), then,
// for a module other than the executable whose password did not open its data, with viaMain true.
using TDebugPasswordRequest = std::function<std::string(const TCrashModuleInfo &module, bool viaMain)>;

class TCrashModulesList {
public:
    // Creates and appends an entry; `full` also fills the function list (libraries only), the kind,
    // the configuration block and, without one, an external debug source.
    TCrashModuleInfo &AddModule(const LoadedModule &module, bool full);
    // The entry of a loaded module, added in full when missing; nullptr (and the entry dropped) when
    // no module is loaded at that handle any more.
    TCrashModuleInfo *GetModuleInfo(std::uint64_t handle);
    // Drops unloaded modules, adds every loaded one without debug data (nor an external debug
    // source), sorts by handle.
    void RefreshModules();
    // Drops every entry whose file changed (or went) since it was listed, so that a rebuilt module
    // is read again at its next lookup.
    void DropChangedModules();

    const std::vector<std::unique_ptr<TCrashModuleInfo>> &Items() const { return items_; }
    bool Refreshing() const { return refreshing_; }
    void SetDebugPasswordRequest(TDebugPasswordRequest request) { passwordRequest_ = std::move(request); }

    // Reads the module's configuration block (section first, else file suffix) into its options, debug
    // data and values; false when it has none or the block is rejected.
    bool LoadModuleOptions(TCrashModuleInfo &module);

private:
    void sort();

    std::vector<std::unique_ptr<TCrashModuleInfo>> items_;
    bool refreshing_ = false;
    TDebugPasswordRequest passwordRequest_;
};

// The process-wide list.
TCrashModulesList &CrashModulesList();

// The code address that the executable's block gives for a tag; none without a block or tag.
std::optional<std::uint64_t> FindModuleResourceData(std::uint8_t tag);
// The same for the section-form block of any loaded module.
std::optional<std::uint64_t> FindModuleResourceData(const LoadedModule &module, std::uint8_t tag);

// The configuration block tests of a module file.
bool HasCTDataSection(const std::string &fileName);
bool HasCTDataSuffix(const std::string &fileName);
bool HasCTData(const std::string &fileName);
// The data version of the section form, else of the suffix form.
std::optional<std::uint16_t> CTDataVersion(const std::string &fileName);
// A block exists and its version is at least the library's own.
bool HasCurrentCTData(const std::string &fileName);

// The bytes of a file from the start of its suffix block to its end; false when it has none.
bool ReadCTDataSuffix(const std::string &fileName, std::string &tail);

} // namespace crashtrap
