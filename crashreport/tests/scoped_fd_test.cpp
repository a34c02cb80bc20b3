/*
 * Follows pipe and file descriptors through moves, release, reset and close, asking the kernel
 * through fcntl whether each is really open.
 */
#include "crashreport/os/scoped_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(ScopedFdTest, TheLastOwnerClosesAndAReleasedDescriptorStaysOpen)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        ScopedFd reader(ends[0]), writer(ends[1]);
        ScopedFd moved(std::move(reader));
        // Reading the moved-from object is intended: it must hold nothing, or the descriptor would
        // be closed twice.
        EXPECT_FALSE(reader.valid());
        ScopedFd last;
        last = std::move(moved);
        EXPECT_EQ(last.get(), ends[0]);
        EXPECT_EQ(writer.release(), ends[1]);
        EXPECT_TRUE(isOpen(ends[0]));
    }
    EXPECT_FALSE(isOpen(ends[0]));
    EXPECT_TRUE(isOpen(ends[1]));
    // The released writing end has no owner, so a new one takes it over and closes it.
    ScopedFd taken(ends[1]);
    taken.reset();
    EXPECT_FALSE(isOpen(ends[1]));
}

TEST(ScopedFdTest, CloseReportsAFailureAndLeavesNoneHeld)
{
    ScopedFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd.valid());
    EXPECT_TRUE(fd.close()); // none held: nothing to fail

    // Descriptors run from 0 to the limit minus 1, so the limit itself gives EBADF.
    ScopedFd stale(static_cast<int>(::sysconf(_SC_OPEN_MAX))); // never a descriptor of ours
    errno = 0;
    EXPECT_FALSE(stale.close());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(stale.valid());
}

} // namespace
} // namespace crashtrap
