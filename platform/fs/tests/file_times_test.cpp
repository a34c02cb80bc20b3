#include "platform/fs/date_time.h"
#include "platform/fs/file_times.h"
#include "platform/fs/files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::DateTimeParts;

TEST(DateTime, EncodesDaysSince1899AndTimeAsFraction)
{
    struct Case {
        DateTimeParts parts;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{2024, 2, 29, 23, 59, 59, 999}, 45351.0 + 86399.999 / 86400.0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(platform::encodeDateTime(c.parts), c.value);
        DateTimeParts back = platform::decodeDateTime(c.value);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.month, c.parts.month);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
        EXPECT_EQ(back.minute, c.parts.minute);
        EXPECT_EQ(back.second, c.parts.second);
        EXPECT_EQ(back.millisecond, c.parts.millisecond);
    }
    EXPECT_FALSE(platform::validDateTimeParts({2023, 2, 29, 0, 0, 0, 0}));
    EXPECT_TRUE(platform::validDateTimeParts({2024, 2, 29, 0, 0, 0, 0}));
}

TEST(FileTimes, FileTimeCountsFrom1601InHundredNanoseconds)
{
    EXPECT_EQ(platform::fileTimeFromTimespec({0, 0}), 116444736000000000ULL);
    EXPECT_EQ(platform::fileTimeFromTimespec({1, 500}), 116444736010000005ULL);
    timespec ts = platform::timespecFromFileTime(116444736010000005ULL);
    EXPECT_EQ(ts.tv_sec, 1);
    EXPECT_EQ(ts.tv_nsec, 500);
    platform::FileTime t = platform::fileTimeFromLocalDateTime(45351.5);
    EXPECT_DOUBLE_EQ(platform::localDateTimeFromFileTime(t), 45351.5);
}

TEST(FileTimes, WrittenTimesReadBack)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/f.txt";
    ASSERT_TRUE(platform::writeFileAtomically(path, "x"));
    platform::FileTime access = platform::fileTimeFromLocalDateTime(36526.25);
    platform::FileTime write = platform::fileTimeFromLocalDateTime(45000.75);
    ASSERT_TRUE(platform::writeFileTimes(path, access, write));
    auto times = platform::readFileTimes(path);
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->lastAccess, access);
    EXPECT_EQ(times->lastWrite, write);
    EXPECT_NE(times->creation, 0u);
    EXPECT_FALSE(platform::readFileTimes(path + ".missing").has_value());
    EXPECT_FALSE(platform::writeFileTimes(path + ".missing", access, write));
}

} // namespace
