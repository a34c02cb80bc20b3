#include "platform/fs/files.h"
#include "platform/fs/scoped_fd.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(ScopedFd, ClosesOnceAndMovesOwnership)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    {
        platform::ScopedFd first(ends[0]);
        platform::ScopedFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), ends[0]);
        platform::ScopedFd third;
        third = std::move(second);
        EXPECT_TRUE(isOpen(ends[0]));
    }
    EXPECT_FALSE(isOpen(ends[0]));
}

TEST(ScopedFd, ReleaseHandsOverAndResetCloses)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform::ScopedFd read(ends[0]);
    {
        platform::ScopedFd write(ends[1]);
        EXPECT_EQ(write.release(), ends[1]);
    }
    EXPECT_TRUE(isOpen(ends[1]));
    close(ends[1]);
    read.reset();
    EXPECT_FALSE(read.valid());
    EXPECT_FALSE(isOpen(ends[0]));
}

TEST(ScopedFd, PositionalTransfersAndCopyRest)
{
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/a", b = dir.path().toStdString() + "/b";
    platform::ScopedFd fd(open(a.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.writeAt("hello world", 11, 0));
    ASSERT_TRUE(fd.writeAt("W", 1, 6));
    EXPECT_EQ(fd.size(), 11);
    char buffer[16] = {};
    EXPECT_EQ(fd.readAt(buffer, sizeof buffer, 6), 5);
    EXPECT_STREQ(buffer, "World");

    ASSERT_EQ(lseek(fd.get(), 6, SEEK_SET), 6);
    platform::ScopedFd out(open(b.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(platform::copyRest(fd, out));
    EXPECT_EQ(platform::readFile(b).value(), "World");
    EXPECT_FALSE(platform::copyRest(platform::ScopedFd(), out));
}

} // namespace
