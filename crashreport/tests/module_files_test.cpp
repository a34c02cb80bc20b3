#include "crashreport/modules/module_files.h"

#include "crashreport/tests/core_test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crashtrap {
namespace {

TEST(ModuleFiles, Texts)
{
    const std::pair<std::uint64_t, const char *> sizes[] = {
        {0, "0 Kb"}, {511, "0 Kb"}, {512, "1 Kb"}, {1536, "2 Kb"}, {1024 * 1024, "1024 Kb"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
    const std::pair<const char *, const char *> versions[] = {
        {"7.2.32", "7.2.x"}, {"7.2.32.1", "7.2.x"}, {"7.2.", "7.2.x"}, {"7.2", "7.2"}, {"", ""}};
    for (const auto &[version, text] : versions)
        EXPECT_EQ(VersionTextX(version), text) << version;
    const std::pair<const char *, const char *> paths[] = {
        {"/usr/lib/", "/usr/lib"}, {"/usr/lib//", "/usr/lib"}, {"/", "/"}, {"/a", "/a"}, {"", ""}};
    for (const auto &[path, text] : paths)
        EXPECT_EQ(PathText(path), text) << path;
}

TEST(ModuleFiles, SizeAndForcedDeletion)
{
    char pattern[] = "/tmp/ct_files_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/read-only.bin";
    test::writeFile(file, std::string(1234, 'x'));
    chmod(file.c_str(), 0444);
    EXPECT_EQ(GetFileSizeOf(file), 1234u);
    EXPECT_TRUE(DeleteFileForce(file));
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(GetFileSizeOf(file), 0u);
    EXPECT_FALSE(DeleteFileForce(file));
    rmdir(dir.c_str());
}

} // namespace
} // namespace crashtrap
