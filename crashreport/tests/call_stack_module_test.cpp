// Address look-up through a shared library whose configuration block carries a line table.
#include "crashreport/modules/crash_modules_list.h"
#include "crashreport/stack/crash_stack.h"
#include "crashreport/tests/core_test_files.h"
#include "crashreport/tests/ctdata_writer.h"
#include "crashreport/tests/line_table_writer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace crashtrap;

// Builds a small library, writes a line table for one of its two functions, adds it as a section
// and loads the result, so that look-ups go the whole way from an address to the table in the
// library's file.
TEST(CallStackModuleTest, LineTableOfALibraryNamesItsFunctions)
{
    // mkdtemp writes the chosen name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/ct_stack_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    test::writeFile(dir + "/lib.c", "int ct_stack_beta(int x) { return x * 3; }\n"
                                    "int ct_stack_alpha(int x) { return ct_stack_beta(x) + 1; }\n");
    if (test::runCommand("cc -shared -fPIC -O0 -o " + dir + "/plain.so " + dir + "/lib.c") != 0)
        GTEST_SKIP() << "no C compiler";
    std::uint64_t beta = 0;
    for (const ElfFunction &f : ElfDynamicFunctions(dir + "/plain.so"))
        if (f.name == "ct_stack_beta")
            beta = f.value; // the library's lowest address is 0: this is the offset from its base
    ASSERT_NE(0u, beta);
    // The same password has to stand here, in the block and in the answer to the password request
    // below, or the names in the table cannot be read.
    const test::TableWriter writer {6101, "pw"};
    test::BlockSpec block;
    block.password = "pw";
    block.debugData =
        writer.table({writer.unit("lib", 1, static_cast<std::uint32_t>(beta - 1), 0x10,
                                  writer.record(1, 1, 1, "Calc.Beta") + writer.record(0, 2, 8))});
    test::writeFile(dir + "/block.bin", test::sectionBlock(block));
    ASSERT_EQ(0, test::runCommand("objcopy --add-section ctdata=" + dir + "/block.bin --set-section-flags " +
                                  "ctdata=noload,readonly " + dir + "/plain.so " + dir + "/section.so"));
    // Set before the library is loaded and looked up. The module list is shared by the whole
    // process, so the request is taken back at the end of the test.
    CrashModulesList().SetDebugPasswordRequest(
        [](const TCrashModuleInfo &, bool) { return std::string("pw"); });
    void *lib = dlopen((dir + "/section.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib) << dlerror();
    const auto address = reinterpret_cast<std::uint64_t>(dlsym(lib, "ct_stack_beta"));

    struct Case {
        std::uint64_t at;
        int kind, line, lineOffset;
    } cases[] = {{address, 4, 2, 0}, {address + 8, 4, 4, 2}, {address + 0xE, 4, 4, 2}};
    for (const Case &c : cases) {
        TCrashStackEntry entry;
        // The line offset counts from the procedure's first line: 4 - 2 = 2 from offset 8 on.
        GetAddressInfo(c.at, 5, entry, 0, 1);
        EXPECT_EQ(c.kind, entry.kind);
        EXPECT_EQ("lib.pas", entry.unitName);
        EXPECT_EQ("Calc", entry.className);
        EXPECT_EQ("Beta", entry.procedureName);
        EXPECT_EQ(c.line, entry.line);
        EXPECT_EQ(c.lineOffset, entry.lineOffset) << "ct_stack_beta begins with push rbp; mov rbp, rsp";
        EXPECT_TRUE(entry.moduleFileName.ends_with("section.so"));
    }
    // Past the table's unit: the library's exported functions name the address.
    TCrashStackEntry entry;
    // Offset 0xF is the first byte behind the unit, so the result changes from kind 4 to kind 2
    // inside the same function.
    GetAddressInfo(address + 0xF, 5, entry, 0, 1);
    EXPECT_EQ(2, entry.kind);
    EXPECT_EQ("ct_stack_beta", entry.procedureName);
    // An address two bytes into the function must find it as well, not just its exact start.
    GetAddressInfo(reinterpret_cast<std::uint64_t>(dlsym(lib, "ct_stack_alpha")) + 2, 5, entry, 0, 1);
    EXPECT_EQ(2, entry.kind);
    EXPECT_EQ("ct_stack_alpha", entry.procedureName);
    dlclose(lib);
    CrashModulesList().SetDebugPasswordRequest(nullptr);
    std::filesystem::remove_all(dir);
}

TEST(CallStackModuleTest, ALibrarysDataIsNoPartOfItsLastFunction)
{
    // libc's exported functions know their sizes: code inside one is named, its data is not.
    const auto poll = reinterpret_cast<std::uint64_t>(dlsym(RTLD_DEFAULT, "poll"));
    ASSERT_NE(poll, 0u);
    TCrashStackEntry entry;
    GetAddressInfo(poll + 1, 5, entry, 0, 1);
    // Only some name is required, because libc may export one address under several names.
    EXPECT_NE(entry.procedureName, "") << "inside poll";
    // This is the address of the variable stdout itself, not of the stream it points to. The
    // module is still found, but the nearest function before it must not lend its name.
    GetAddressInfo(reinterpret_cast<std::uint64_t>(&stdout), 5, entry, 0, 1);
    EXPECT_TRUE(entry.moduleFileName.find("libc.so") != std::string::npos) << entry.moduleFileName;
    EXPECT_EQ(entry.procedureName, "") << "a data object of libc";
}
