#include "crashreport/modules/crash_modules_list.h"

#include "crashreport/core/never_destroyed.h"
#include "crashreport/core/system_services.h"
#include "crashreport/debuginfo/debug_info_chooser.h"
#include "crashreport/debuginfo/elf_sections.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace crashtrap {
namespace {

bool readTail(const std::string &fileName, std::uint64_t bytes, std::string &tail)
{
    std::ifstream file(fileName, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
    if (bytes > size)
        return false;
    tail.resize(bytes);
    file.seekg(static_cast<std::streamoff>(size - bytes));
    return static_cast<bool>(file.read(tail.data(), static_cast<std::streamsize>(bytes)));
}

std::uint32_t little32(const std::string &bytes, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::optional<LoadedModule> loadedAt(std::uint64_t handle)
{
    for (LoadedModule &module : EnumerateLoadedModules())
        if (module.handle == handle)
            return std::move(module);
    return std::nullopt;
}

} // namespace

bool ReadCTDataSuffix(const std::string &fileName, std::string &tail)
{
    std::string last;
    if (!readTail(fileName, 8, last) || !IsCTDataMagic(little32(last, 4)))
        return false;
    // The block's length comes from the file: readTail refuses one longer than the file.
    return readTail(fileName, std::uint64_t(little32(last, 0)) + 12, tail);
}

bool HasCTDataSection(const std::string &fileName)
{
    std::string block;
    return ElfSectionData(fileName, kCTDataSectionName, block) && block.size() >= 4 &&
           IsCTDataMagic(little32(block, 0));
}

bool HasCTDataSuffix(const std::string &fileName)
{
    std::string last;
    return readTail(fileName, 4, last) && IsCTDataMagic(little32(last, 0));
}

bool HasCTData(const std::string &fileName)
{
    return HasCTDataSection(fileName) || HasCTDataSuffix(fileName);
}

std::optional<std::uint16_t> CTDataVersion(const std::string &fileName)
{
    std::string bytes;
    if (ElfSectionData(fileName, kCTDataSectionName, bytes))
        if (auto version = SectionBlockVersion(bytes))
            return version;
    if (ReadCTDataSuffix(fileName, bytes))
        return SuffixBlockVersion(bytes);
    return std::nullopt;
}

bool HasCurrentCTData(const std::string &fileName)
{
    const auto version = CTDataVersion(fileName);
    return version && *version >= kOwnDataVersion;
}

std::optional<std::uint64_t> FindModuleResourceData(const LoadedModule &module, std::uint8_t tag)
{
    std::string block;
    if (!ElfSectionData(module.fileName, kCTDataSectionName, block))
        return std::nullopt;
    if (const auto offset = FindCTDataTag(block, tag))
        return module.handle + *offset;
    return std::nullopt;
}

std::optional<std::uint64_t> FindModuleResourceData(std::uint8_t tag)
{
    const std::vector<LoadedModule> modules = EnumerateLoadedModules();
    if (modules.empty())
        return std::nullopt;
    return FindModuleResourceData(modules.front(), tag);
}

bool TCrashModulesList::LoadModuleOptions(TCrashModuleInfo &module)
{
    TCTDataContents contents;
    bool loaded = false;
    std::string bytes;
    if (ElfSectionData(module.fileName, kCTDataSectionName, bytes)) {
        const TCTDataPasswordRequest request = [&](bool viaMain) {
            return passwordRequest_ ? passwordRequest_(module, viaMain) : std::string();
        };
        loaded = ReadSectionBlock(bytes, *module.options, contents, refreshing_, module.main, request);
    }
    if (!loaded && ReadCTDataSuffix(module.fileName, bytes))
        loaded = ReadSuffixBlock(bytes, *module.options, contents, refreshing_);
    if (!loaded)
        return false;
    module.hasCTData = true;
    module.dataVersion = contents.dataVersion;
    module.valueA = contents.valueA;
    module.valueB = contents.valueB;
    if (!refreshing_) {
        module.debugData = std::move(contents.debugData);
        module.debugPassword = std::move(contents.password);
        module.passwordValid = contents.passwordValid;
    }
    return true;
}

TCrashModuleInfo &TCrashModulesList::AddModule(const LoadedModule &loaded, bool full)
{
    auto module = std::make_unique<TCrashModuleInfo>();
    module->handle = loaded.handle;
    module->bias = loaded.bias;
    module->fileName = loaded.fileName;
    module->main = loaded.main;
    module->options = std::make_unique<TCrashModuleOptionsEx>(loaded.fileName);
    struct stat info {};
    if (!loaded.fileName.empty() && stat(loaded.fileName.c_str(), &info) == 0) {
        module->size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.st_size, UINT32_MAX));
        module->modificationTime = FileDate(loaded.fileName);
    }
    if (full) {
        module->moduleKind = static_cast<std::uint8_t>(ElfModuleKind(loaded.fileName));
        if (module->moduleKind == kModuleLibrary) {
            for (const ElfFunction &function : ElfDynamicFunctions(loaded.fileName))
                module->functions.push_back({function.name, loaded.bias + function.value,
                                             std::uint8_t(function.inCode ? 1 : 0), function.size});
            std::stable_sort(module->functions.begin(), module->functions.end(),
                             [](const auto &a, const auto &b) { return a.address < b.address; });
        }
        // A block without debug data (the program's own: its map file holds the lines) leaves the
        // module to its external debug information, as a module without a block.
        const bool ownDebugData = LoadModuleOptions(*module) && !module->debugData.empty();
        if (!ownDebugData && !refreshing_ && module->moduleKind != kModuleUnknown)
            ChooseDebugInfoSource(TCTModuleRef {module->handle, module->fileName}, module->debugSource);
    }
    items_.push_back(std::move(module));
    return *items_.back();
}

TCrashModuleInfo *TCrashModulesList::GetModuleInfo(std::uint64_t handle)
{
    const auto entry =
        std::find_if(items_.begin(), items_.end(), [&](const auto &m) { return m->handle == handle; });
    const std::optional<LoadedModule> loaded = loadedAt(handle);
    if (!loaded) {
        if (entry != items_.end())
            items_.erase(entry);
        return nullptr;
    }
    // A different file loaded at the same address since is a different module.
    if (entry != items_.end() && (*entry)->fileName == loaded->fileName)
        return entry->get();
    if (entry != items_.end())
        items_.erase(entry);
    TCrashModuleInfo &added = AddModule(*loaded, true); // owned through a pointer: sorting keeps it
    sort();
    return &added;
}

void TCrashModulesList::RefreshModules()
{
    refreshing_ = true;
    const std::vector<LoadedModule> loaded = EnumerateLoadedModules();
    const auto isLoaded = [&](const TCrashModuleInfo &m) {
        return std::any_of(loaded.begin(), loaded.end(), [&](const LoadedModule &l) {
            return l.handle == m.handle && l.fileName == m.fileName;
        });
    };
    std::erase_if(items_, [&](const auto &m) { return !isLoaded(*m); });
    for (const LoadedModule &module : loaded)
        if (std::none_of(items_.begin(), items_.end(), [&](const auto &m) {
                return m->handle == module.handle && m->fileName == module.fileName;
            }))
            AddModule(module, true);
    sort();
    refreshing_ = false;
}

void TCrashModulesList::DropChangedModules()
{
    std::erase_if(items_, [](const auto &m) {
        return !m->fileName.empty() && FileDate(m->fileName) != m->modificationTime;
    });
}

void TCrashModulesList::sort()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto &a, const auto &b) { return a->handle < b->handle; });
}

TCrashModulesList &CrashModulesList()
{
    static NeverDestroyed<TCrashModulesList> list;
    return list.get();
}

} // namespace crashtrap
