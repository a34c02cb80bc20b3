#include "update/download/download_files.h"

#include "update/download/tests/download_test_support.h"

#include <type_traits>
#include <utility>

namespace {

using ferlio::DownloadFile;

static_assert(!std::is_copy_constructible_v<DownloadFile> && !std::is_copy_assignable_v<DownloadFile>,
              "two copies would close one descriptor twice");

using DownloadFileTest = ferlio::test::DownloadTest;

// The part file goes with its owner: the one moved from can neither write nor close it, and letting
// that one go leaves the file open for the new owner.
TEST_F(DownloadFileTest, AMovedFileHasOneOwner)
{
    const std::string name = path("package.zip.tmp");
    DownloadFile owner;
    {
        DownloadFile first;
        ASSERT_TRUE(first.open(name));
        ASSERT_TRUE(first.write("ab", 2));
        owner = std::move(first);
        EXPECT_FALSE(first.write("x", 1));
        EXPECT_FALSE(first.close());
    }
    EXPECT_TRUE(owner.write("cd", 2)) << owner.errorText();
    EXPECT_TRUE(owner.close()) << owner.errorText();
    EXPECT_EQ(read(name), "abcd");
    EXPECT_FALSE(owner.close()); // closed once
}

} // namespace
