#include "crashreport/os/forward_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>

namespace crashtrap {
namespace {

TEST(ForwardExportTest, DataVersionsThatAreForwarded)
{
    struct Case {
        int version;
        bool forwarded;
    } cases[] = {{6099, false}, {6100, true},  {6101, true}, {6150, true},
                 {6200, true},  {6201, false}, {0, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsCompatibleDataVersion(c.version), c.forwarded) << c.version;
}

TEST(ForwardExportTest, OtherModuleIsCalledOnlyWithACompatibleVersion)
{
    const void *inLibc = reinterpret_cast<const void *>(&std::fclose);
    const void *expected = ::dlsym(RTLD_DEFAULT, "fclose");
    struct Case {
        int version;
        bool found;
    } cases[] = {{6150, true}, {6100, true}, {6200, true}, {6099, false}, {6201, false}};
    for (const auto &c : cases)
        EXPECT_EQ(FindForwardExport(inLibc, "fclose", c.version), c.found ? expected : nullptr) << c.version;
    EXPECT_EQ(FindForwardExport(inLibc, "no_such_export_here", 6150), nullptr);
}

TEST(ForwardExportTest, ThisModuleIsNeverForwardedTo)
{
    EXPECT_EQ(FindForwardExport(reinterpret_cast<const void *>(&FindForwardExport), "main", 6101), nullptr);
    EXPECT_EQ(FindForwardExport(nullptr, "fclose", 6101), nullptr);
}

} // namespace
} // namespace crashtrap
