/*
 * Builds a tiny shared library with the system compiler, makes copies that carry a configuration
 * block as trailing bytes or as an ELF section, loads them and checks what the module list
 * reports. The fixture builds the files once for its tests; each test then maps a fresh copy,
 * derives its base address from an exported symbol and uses that address as the key for lookups.
 * The expected results differ by route: a lookup by address reads block, password and debug data,
 * while a refresh stops at the options. The last tests need no built library and run the list on
 * the test process itself.
 */
#include "crashreport/modules/crash_modules_list.h"

#include "crashreport/core/system_services.h"

#include "crashreport/tests/core_test_files.h"
#include "crashreport/tests/ctdata_writer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace crashtrap {
namespace {

namespace fs = std::filesystem;

// A temporary folder with a small shared library built in it (with DWARF), and copies of it that
// carry a configuration block appended or as a section.
class ModuleFixture : public ::testing::Test {
protected:
    // Runs once before the first test. A failed compile returns early with built false, and the
    // objcopy result at the end overwrites built, so both tools must work or SetUp skips the
    // fixture's tests.
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/ct_modules_XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern has to be a writable array and
        // not a pointer to a literal.
        dir = mkdtemp(pattern);
        // The mix of symbols matters: ct_beta, ct_alpha and ct_gamma are exported functions,
        // hidden is static and ct_data is a variable. The function list is expected to hold just
        // the first three, in this source order.
        test::writeFile(dir + "/lib.c", "int ct_beta(int x) { return x * 3; }\n"
                                        "int ct_alpha(int x) { return ct_beta(x) + 1; }\n"
                                        "static int hidden(void) { return 7; }\n"
                                        "int ct_data = 5;\n"
                                        "int ct_gamma(void) { return hidden(); }\n");
        // -g is what gives the copy without a block its DWARF, which
        // LibraryWithoutBlockGetsItsDwarf relies on.
        built = test::runCommand("cc -shared -fPIC -g -O0 -o " + dir + "/plain.so " + dir + "/lib.c") == 0;
        if (!built)
            return;
        const std::string plain = test::readFile(dir + "/plain.so");
        test::BlockSpec suffix;
        suffix.record = test::currentRecord("suffix.example.org");
        // The block simply follows the last byte of the library. The loader maps only what the
        // program headers describe, so the longer file still opens with dlopen.
        test::writeFile(dir + "/suffix.so", plain + test::suffixBlock(suffix));
        test::BlockSpec section;
        section.password = "pw";
        // The tag table names ct_gamma by its offset from the library's base (its lowest address is 0).
        for (const ElfFunction &f : ElfDynamicFunctions(dir + "/plain.so"))
            if (f.name == "ct_gamma")
                section.tags = {{16, 0x10, 1}, {19, static_cast<std::uint32_t>(f.value), 8}};
        test::writeFile(dir + "/block.bin", test::sectionBlock(section));
        // The section is added to the file without becoming part of a loaded segment, so the block
        // has to be read from the file and not from the mapped image.
        built = test::runCommand("objcopy --add-section ctdata=" + dir + "/block.bin --set-section-flags " +
                                 "ctdata=noload,readonly " + dir + "/plain.so " + dir + "/section.so") == 0;
    }
    // Also removes the numbered copies that open() leaves behind; the tests don't delete them one
    // by one.
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override
    {
        if (!built)
            GTEST_SKIP() << "no C compiler or objcopy";
    }

    // Loads a copy of a library under a name of its own, so that each test maps it anew.
    void *open(const std::string &name)
    {
        // dlopen returns the existing mapping when the same file is opened again, so a new file
        // such as "1-suffix.so" is needed for a new image. The original name stays at the end
        // because a test checks for it.
        const std::string copy = std::to_string(++copies) + "-" + name;
        fs::copy_file(dir + "/" + name, dir + "/" + copy);
        // Opened through a detour that the list's path does not keep.
        const std::string detour = dir + "/../" + fs::path(dir).filename().string() + "/./" + copy;
        // The path has the form /tmp/X/../X/./1-suffix.so. RTLD_LOCAL keeps the equally named
        // symbols of the different copies out of the global scope, so the tests look them up
        // through the handle returned here.
        void *handle = dlopen(detour.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_TRUE(handle) << dlerror();
        return handle;
    }

    // Turns the address of a symbol into the load address of the library that holds it. The list
    // uses this same value as a module's handle, so tests can ask for a library without parsing
    // the process's maps.
    static std::uint64_t baseOf(void *symbol)
    {
        Dl_info info {};
        dladdr(symbol, &info);
        return reinterpret_cast<std::uint64_t>(info.dli_fbase);
    }

    // Static because SetUpTestSuite fills it before a fixture object exists, and each test runs in
    // a new object.
    static inline std::string dir;
    static inline bool built = false;
    // Counts on across tests and is not reset, as a repeated number would make copy_file fail on
    // an existing target.
    static inline int copies = 0;
};

TEST_F(ModuleFixture, LibraryWithSuffixBlockInFull)
{
    void *lib = open("suffix.so");
    void *alpha = dlsym(lib, "ct_alpha");
    const std::uint64_t handle = baseOf(alpha);
    TCrashModulesList list;
    // The list is still empty here: the lookup itself finds the mapped library, reads it and adds
    // the entry.
    TCrashModuleInfo *module = list.GetModuleInfo(handle);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->moduleKind, kModuleLibrary);
    // Holds only if the ".." and "." of the path given to dlopen were resolved before the name was
    // stored.
    EXPECT_EQ(fs::path(module->fileName).parent_path(), fs::path(dir));
    EXPECT_TRUE(module->fileName.ends_with("-suffix.so"));
    EXPECT_EQ(module->size, fs::file_size(module->fileName));
    EXPECT_GT(module->modificationTime, 40000.0);
    EXPECT_TRUE(module->description.empty());
    EXPECT_TRUE(module->version.empty());
    EXPECT_TRUE(module->hasCTData);
    EXPECT_EQ(module->dataVersion, 6101);
    EXPECT_EQ(module->options->Values().SmtpHost, "suffix.example.org");
    EXPECT_EQ(module->debugData, "debug-bytes");
    EXPECT_FALSE(module->debugSource); // only for a module without a block

    // The exported functions, sorted by address, at the addresses the loader gives them.
    std::vector<std::string> names;
    for (const TCrashFunctionInfo &f : module->functions) {
        names.push_back(f.name);
        EXPECT_EQ(f.flag, 1) << f.name;
    }
    // Address order, not alphabetical: ct_beta comes first because it is defined first in lib.c.
    EXPECT_EQ(names, (std::vector<std::string> {"ct_beta", "ct_alpha", "ct_gamma"}));
    EXPECT_TRUE(std::is_sorted(module->functions.begin(), module->functions.end(),
                               [](const auto &a, const auto &b) { return a.address < b.address; }));
    const auto found = std::find_if(module->functions.begin(), module->functions.end(),
                                    [](const auto &f) { return f.name == "ct_alpha"; });
    // Compares with what dlsym returns, so the list must add the load offset to the value in the
    // symbol table.
    EXPECT_EQ(found->address, reinterpret_cast<std::uint64_t>(alpha));

    EXPECT_EQ(list.GetModuleInfo(handle), module); // found again, not added twice
    const size_t count = list.Items().size();
    // Each copy is opened once, so this close unmaps it. The entry goes away at the following
    // lookup, which is why module is not used from here on.
    dlclose(lib);
    EXPECT_EQ(list.GetModuleInfo(handle), nullptr); // unloaded: dropped at the next lookup
    EXPECT_EQ(list.Items().size(), count - 1);
}

TEST_F(ModuleFixture, LibraryWithSectionBlockAndPassword)
{
    void *lib = open("section.so");
    const std::uint64_t handle = baseOf(dlsym(lib, "ct_alpha"));
    TCrashModulesList list;
    int asked = 0;
    // Has to be set before the first lookup, since the password is requested while the block is
    // being read. The first call has viaMain false and gets "wrong", the second has it true and
    // gets "pw", which makes asked 2.
    list.SetDebugPasswordRequest([&](const TCrashModuleInfo &m, bool viaMain) {
        ++asked;
        EXPECT_EQ(m.handle, handle);
        return std::string(viaMain ? "pw" : "wrong");
    });
    TCrashModuleInfo *module = list.GetModuleInfo(handle);
    ASSERT_TRUE(module);
    EXPECT_TRUE(HasCTDataSection(module->fileName));
    EXPECT_FALSE(HasCTDataSuffix(module->fileName));
    EXPECT_EQ(module->options->Values().SmtpHost, "section.example.org");
    EXPECT_EQ(module->valueA, 0x11223344u);
    EXPECT_EQ(module->debugData, "debug-bytes");
    EXPECT_TRUE(module->passwordValid);
    EXPECT_EQ(module->debugPassword, "pw");
    EXPECT_EQ(asked, 2);

    const LoadedModule loaded {module->handle, module->bias, module->fileName, false};
    // A tag's stored offset is added to the module's base: tag 19 holds the offset of ct_gamma and
    // so yields its run-time address, tag 16 holds 0x10 and yields handle + 0x10. Tag 17 is not in
    // the table and gives no value.
    EXPECT_EQ(FindModuleResourceData(loaded, 19), reinterpret_cast<std::uint64_t>(dlsym(lib, "ct_gamma")));
    EXPECT_EQ(FindModuleResourceData(loaded, 16), handle + 0x10);
    EXPECT_FALSE(FindModuleResourceData(loaded, 17));
    dlclose(lib);
}

TEST_F(ModuleFixture, RefreshReadsOptionsButNoDebugData)
{
    void *lib = open("section.so");
    const std::uint64_t handle = baseOf(dlsym(lib, "ct_alpha"));
    TCrashModulesList list;
    int asked = 0;
    list.SetDebugPasswordRequest([&](const TCrashModuleInfo &, bool) {
        ++asked;
        return std::string("pw");
    });
    list.RefreshModules();
    // The lookup returns the entry as the refresh left it and does not complete it: debug data
    // stays empty and the password callback is still not called.
    TCrashModuleInfo *module = list.GetModuleInfo(handle);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->options->Values().SmtpHost, "section.example.org");
    EXPECT_EQ(module->dataVersion, 6101);
    EXPECT_TRUE(module->debugData.empty());
    EXPECT_FALSE(module->passwordValid);
    EXPECT_FALSE(module->debugSource);
    EXPECT_EQ(asked, 0);
    dlclose(lib);
    // A refresh also removes entries whose library is no longer mapped, without a lookup in
    // between.
    list.RefreshModules();
    EXPECT_TRUE(std::none_of(list.Items().begin(), list.Items().end(),
                             [&](const auto &m) { return m->handle == handle; }));
}

// A module file replaced since it was listed (a rebuild) is read again; an untouched one is kept.
TEST_F(ModuleFixture, AModuleWhoseFileChangedIsDroppedAndReadAgain)
{
    const struct {
        const char *what;
        bool rebuilt;
        const char *host;
    } cases[] = {{"untouched", false, "suffix.example.org"}, {"rebuilt", true, "section.example.org"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        void *lib = open("suffix.so");
        const std::uint64_t handle = baseOf(dlsym(lib, "ct_alpha"));
        TCrashModulesList list;
        TCrashModuleInfo *before = list.GetModuleInfo(handle);
        ASSERT_TRUE(before);
        const std::string file = before->fileName;
        if (c.rebuilt) {
            // Renamed over it, as a build does: the loaded image keeps the old file.
            fs::copy_file(dir + "/section.so", file + ".new");
            // The time is moved an hour ahead so that the change shows even if both files were
            // written within one clock tick. It is set before the rename, so the new file never
            // appears under the real name with its earlier time.
            fs::last_write_time(file + ".new", fs::last_write_time(file) + std::chrono::hours(1));
            fs::rename(file + ".new", file);
        }
        list.DropChangedModules();
        // Compares addresses only. The entry may be gone by now, so before must not be
        // dereferenced.
        const bool kept = std::any_of(list.Items().begin(), list.Items().end(),
                                      [&](const auto &m) { return m.get() == before; });
        EXPECT_EQ(kept, !c.rebuilt);
        TCrashModuleInfo *after = list.GetModuleInfo(handle);
        ASSERT_TRUE(after);
        // In the rebuilt case the mapped image still comes from suffix.so, yet the host is that of
        // section.so: the block is read from the file now at the path.
        EXPECT_EQ(after->options->Values().SmtpHost, c.host);
        EXPECT_EQ(after->modificationTime, FileDate(file));
        dlclose(lib);
    }
}

TEST_F(ModuleFixture, LibraryWithoutBlockGetsItsDwarf)
{
    void *lib = open("plain.so");
    TCrashModulesList list;
    TCrashModuleInfo *module = list.GetModuleInfo(baseOf(dlsym(lib, "ct_alpha")));
    ASSERT_TRUE(module);
    EXPECT_FALSE(module->hasCTData);
    // Without a block the entry falls back to the library's own data version and to default
    // options, and the debug source takes the place of the debug data.
    EXPECT_EQ(module->dataVersion, kOwnDataVersion);
    EXPECT_EQ(module->options->Values().SmtpHost, TCrashOptionsRecord {}.SmtpHost);
    ASSERT_TRUE(module->debugSource);
    EXPECT_TRUE(module->debugSource->Valid());
    dlclose(lib);
}

TEST_F(ModuleFixture, BlockTestsOnFiles)
{
    struct Case {
        std::string file;
        bool any, current;
        std::optional<std::uint16_t> version;
    };
    test::BlockSpec old;
    // The record layout depends on the version, so oldRecord gets the same 440 as storedVersion.
    old.storedVersion = 440;
    old.record = test::oldRecord(440, "x");
    test::writeFile(dir + "/old.so", test::readFile(dir + "/plain.so") + test::suffixBlock(old));
    test::writeFile(dir + "/text.txt", "not a module");
    // The columns part two questions: old.so has a block (any) but not a current one, and its
    // version is still reported as 440. missing.so is never created and gets the same answers as a
    // file without a block.
    const Case cases[] = {
        {"plain.so", false, false, std::nullopt}, {"suffix.so", true, true, 6101},
        {"section.so", true, true, 6101},         {"old.so", true, false, 440},
        {"text.txt", false, false, std::nullopt}, {"missing.so", false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::string file = dir + "/" + c.file;
        EXPECT_EQ(HasCTData(file), c.any) << c.file;
        EXPECT_EQ(HasCurrentCTData(file), c.current) << c.file;
        EXPECT_EQ(CTDataVersion(file), c.version) << c.file;
    }
    EXPECT_EQ(ElfModuleKind(dir + "/text.txt"), kModuleUnknown);
    EXPECT_EQ(ElfModuleKind(dir + "/plain.so"), kModuleLibrary);
}

// Finds libc through a function it exports, giving an independent value to hold against the handle
// in the list.
std::uint64_t baseOfLibc()
{
    Dl_info info {};
    dladdr(dlsym(RTLD_DEFAULT, "puts"), &info);
    return reinterpret_cast<std::uint64_t>(info.dli_fbase);
}

TEST(CrashModulesList, RefreshListsTheRunningProcess)
{
    TCrashModulesList list;
    list.RefreshModules();
    EXPECT_FALSE(list.Refreshing());
    const auto &items = list.Items();
    ASSERT_GE(items.size(), 3u); // the test program, libc, the loader at least
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [](const auto &a, const auto &b) { return a->handle < b->handle; }));
    const auto main = std::find_if(items.begin(), items.end(), [](const auto &m) { return m->main; });
    ASSERT_NE(main, items.end());
    EXPECT_EQ(fs::path((*main)->fileName), fs::read_symlink("/proc/self/exe"));
    EXPECT_EQ((*main)->moduleKind, kModuleExecutable);
    // The executable's entry has no functions after a refresh, unlike the one for libc checked
    // below.
    EXPECT_TRUE((*main)->functions.empty());
    EXPECT_TRUE((*main)->debugData.empty());
    const auto libc = std::find_if(items.begin(), items.end(), [](const auto &m) {
        return m->fileName.find("libc.so") != std::string::npos;
    });
    ASSERT_NE(libc, items.end());
    EXPECT_EQ((*libc)->moduleKind, kModuleLibrary);
    EXPECT_EQ((*libc)->handle, baseOfLibc());
    EXPECT_FALSE((*libc)->functions.empty());

    // A second refresh keeps the same entries.
    const TCrashModuleInfo *first = items.front().get();
    // Entries of modules that stay loaded are reused, so a pointer taken before a refresh still
    // refers to the listed entry afterwards.
    list.RefreshModules();
    EXPECT_EQ(list.Items().front().get(), first);
}

TEST(CrashModulesList, NothingAtAnUnloadedAddress)
{
    TCrashModulesList list;
    // No module is mapped this close to address zero, so the lookup has to return null and not the
    // nearest module.
    EXPECT_EQ(list.GetModuleInfo(0x1000), nullptr);
    EXPECT_FALSE(FindModuleResourceData(16)); // the test program carries no block
}

} // namespace
} // namespace crashtrap
