// libmpv loaded at run time: the real library resolves completely; a missing library or one
// without mpv's functions is refused with a log line.

#include "platform/diag/problem_log.h"
#include "platform/media/mpv_library.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(MpvLibraryTest, ResolvesTheRealLibraryAndRefusesOthersWithALogLine)
{
    struct Case {
        const char *fileName;
        bool loads;
        const char *logged;
    };
    const Case cases[] = {
        {"libmpv.so.2", true, ""},
        {"libferlio-no-such-library.so.1", false, "cannot load libferlio-no-such-library.so.1"},
        {"libz.so.1", false, "libz.so.1 lacks mpv_create"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        std::vector<std::string> lines;
        setProblemSink([&lines](const std::string &line) { lines.push_back(line); });
        MpvLibrary table {};
        EXPECT_EQ(ResolveMpvLibrary(c.fileName, table), c.loads);
        setProblemSink(nullptr);
        if (c.loads) {
            EXPECT_TRUE(lines.empty());
            EXPECT_NE(table.render_context_set_update_callback, nullptr);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        }
    }
    EXPECT_NE(LoadMpvLibrary(), nullptr);
    EXPECT_EQ(LoadMpvLibrary(), LoadMpvLibrary());
}

} // namespace
} // namespace platform
