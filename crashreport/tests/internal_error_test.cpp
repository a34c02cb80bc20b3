// A failure of the reporter's own processing is told only to a developer running it under a debugger:
// one debug line and a dump beside the program, never over the program's own log; nothing for an abort.

#include "crashreport/os/safe_memory.h"
#include "crashreport/process/internal_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace crashtrap {
namespace {

TEST(InternalErrorTest, ToldOnlyUnderADebuggerAndNeverForAnAbort)
{
    // Seven bytes are given and the language fills the other 25 with zero, which is why the dump
    // expected below can show $00 as its eighth byte.
    static const unsigned char code[32] = {0x55, 0x48, 0x89, 0xE5, 0xC7, 0x00, 0x01};
    struct Case {
        const char *what;
        bool debugger, abort, told;
    } cases[] = {
        {"a run without a debugger", false, false, false},
        {"under a debugger", true, false, true},
        {"an abort under a debugger", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps a dump written by one case from being found by the
        // next.
        QTemporaryDir dir;
        const std::string program = dir.filePath("Ferlio").toStdString();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // InternalError runs.
        std::ofstream(program + ".log") << "the program's own log\n";
        // The address is that of the array above, so the reader finds real memory there and the
        // dumped bytes are known beforehand.
        TInternalErrorFacts facts {"702",
                                   "std::out_of_range",
                                   "vector::_M_range_check",
                                   reinterpret_cast<std::uint64_t>(code),
                                   c.abort ? "EAbort" : "EAccessViolation",
                                   c.abort};
        std::vector<std::string> lines;
        const ProcessMemory memory;
        TInternalErrorEnvironment env {[&] { return c.debugger; },
                                       [&](const std::string &line) { lines.push_back(line); }, program,
                                       &memory};
        // The return value and the dump's existence must agree in each case; the program's own log
        // is then read back and must hold just its first line.
        EXPECT_EQ(InternalError(facts, env), c.told);
        EXPECT_EQ(std::filesystem::exists(program + "_CrashTrap.log"), c.told);
        std::ifstream own(program + ".log");
        std::stringstream ownText;
        ownText << own.rdbuf();
        EXPECT_EQ(ownText.str(), "the program's own log\n");
        if (!c.told) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // This must stop the test on failure, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        char address[20];
        // Sixteen digits and the closing zero take 17 of the 20 characters.
        std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(facts.Address));
        EXPECT_EQ(lines[0], std::string("[ERROR] - Section: 702 - Address: ") + address +
                                " - Message: \"vector::_M_range_check\"");
        std::ifstream in(program + "_CrashTrap.log", std::ios::binary);
        std::stringstream dump;
        dump << in.rdbuf();
        // A leading line break in a field proves that it starts a line. The compiler and call
        // stack fields are checked by their beginning alone, since the rest depends on the build
        // and the run.
        for (const char *field :
             {"Version   : 7.0.0\r\n", "\r\nRAD       : GCC ",
              "\r\nDump      : $55 $48 $89 $E5 $C7 $00 $01 $00", "\r\nSection   : 702\r\n",
              "\r\nLastExcept: EAccessViolation\r\n", "\r\nException : std::out_of_range\r\n",
              "\r\nMessage   : vector::_M_range_check\r\n", "\r\nCall Stack: "})
            EXPECT_NE(dump.str().find(field), std::string::npos) << field << "\n" << dump.str();
    }
}

} // namespace
} // namespace crashtrap
