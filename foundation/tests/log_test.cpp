#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/fs/files.h"

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ferlio::SetAppPathForTesting(dir.path().toStdString() + "/");
        ferlio::ResetLogForTesting();
    }
    void TearDown() override { ferlio::ResetLogForTesting(); }

    static std::string read(const std::string &path) { return platform::readFile(path).value_or(""); }
    static std::string hex8(unsigned value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.8x", value);
        return text;
    }
    static std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> result;
        size_t start = 0;
        for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
            result.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
        return result;
    }

    QTemporaryDir dir;
    const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";
};

TEST_F(LogTest, FilesAreNamedAfterTheExecutable)
{
    const std::string exe = platform::executablePath();
    const std::string base = exe.substr(exe.rfind('/') + 1);
    EXPECT_EQ(ferlio::LogFileName(), dir.path().toStdString() + "/" + base + ".log");
    EXPECT_EQ(ferlio::ErrorLogFileName(), dir.path().toStdString() + "/" + base + "E.log");
}

TEST_F(LogTest, LinesFromTheFirstThreadAndFromAnotherAreByteExact)
{
    ferlio::WriteLog("first thread");
    pid_t otherId = 0;
    std::thread other([&] {
        otherId = gettid();
        ferlio::WriteLog("update job");
    });
    other.join();
    ferlio::WriteLog("first again");
    const std::string pid = "\\[" + hex8(static_cast<unsigned>(getpid())) + "\\] ";
    std::vector<std::string> got = lines(read(ferlio::LogFileName()));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex(pid + stamp + "  first thread"))) << got[0];
    EXPECT_TRUE(std::regex_match(
        got[1], std::regex(pid + stamp + " \\[" + hex8(static_cast<unsigned>(otherId)) + "\\] update job")))
        << got[1];
    EXPECT_TRUE(std::regex_match(got[2], std::regex(pid + stamp + "  first again"))) << got[2];
    EXPECT_FALSE(std::ifstream(ferlio::ErrorLogFileName()).good());
}

TEST_F(LogTest, TheThreadThatWritesFirstIsTheOneWithoutAnId)
{
    std::thread other([] { ferlio::WriteLog("worker first"); });
    other.join();
    ferlio::WriteLog("main later");
    std::vector<std::string> got = lines(read(ferlio::LogFileName()));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(std::regex_match(got[0], std::regex(R"(\[[0-9a-f]{8}\] )" + stamp + "  worker first")));
    EXPECT_TRUE(std::regex_match(
        got[1], std::regex(R"(\[[0-9a-f]{8}\] )" + stamp + R"( \[[0-9a-f]{8}\] main later)")));
}

TEST_F(LogTest, ExceptionGoesToBothFilesWithTheSameText)
{
    ferlio::LogException("UpgradeFiles", "EAccessViolation", "Access violation at address 0");
    ferlio::LogException("TDownDataThread.Execute", std::runtime_error("timed out"));
    const std::string errors = read(ferlio::ErrorLogFileName());
    EXPECT_EQ(errors.substr(errors.find("  ") + 2, errors.find("\r\n") - errors.find("  ") - 2),
              "!!!Exception : UpgradeFiles (EAccessViolation: Access violation at address 0)");
    EXPECT_NE(errors.find("  !!!Exception : TDownDataThread.Execute (std::runtime_error: timed out)\r\n"),
              std::string::npos);
    std::vector<std::string> all = lines(read(ferlio::LogFileName()));
    std::vector<std::string> onlyErrors = lines(errors);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(onlyErrors.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(all[i].substr(all[i].find("!!!")), onlyErrors[i].substr(onlyErrors[i].find("!!!")));
}

TEST_F(LogTest, FilesOverFourMegabytesAreDeletedAtTheFirstWrite)
{
    const std::string big(5000000, 'a');
    const std::string exact(4 * 1024 * 1024, 'b');
    ASSERT_TRUE(platform::writeFileAtomically(ferlio::LogFileName(), big));
    ASSERT_TRUE(platform::writeFileAtomically(ferlio::ErrorLogFileName(), exact));
    ferlio::WriteLog("fresh");
    EXPECT_EQ(lines(read(ferlio::LogFileName())).size(), 1u);
    EXPECT_EQ(read(ferlio::ErrorLogFileName()), exact) << "exactly 4194304 bytes stay";

    // Only at the first write of a run: growing past the limit later deletes nothing.
    ASSERT_TRUE(platform::writeFileAtomically(ferlio::LogFileName(), big));
    ferlio::WriteLog("appended");
    EXPECT_GT(read(ferlio::LogFileName()).size(), big.size());
}

TEST_F(LogTest, ReadOnlyBigErrorLogIsStillDeleted)
{
    ASSERT_TRUE(platform::writeFileAtomically(ferlio::ErrorLogFileName(), std::string(4194305, 'c')));
    chmod(ferlio::ErrorLogFileName().c_str(), 0444);
    ferlio::WriteLog("error after cut", true);
    std::vector<std::string> got = lines(read(ferlio::ErrorLogFileName()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("error after cut"), std::string::npos);
}

TEST_F(LogTest, ErrorLineThatCannotOpenItsFileWritesNothingToTheFilesButGoesToStderr)
{
    ASSERT_EQ(mkdir(ferlio::ErrorLogFileName().c_str(), 0755), 0);
    ::testing::internal::CaptureStderr();
    ferlio::WriteLog("lost error", true);
    ferlio::WriteLog("normal line");
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> got = lines(read(ferlio::LogFileName()));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("normal line"), std::string::npos);
    const std::string reason = " (cannot write " + ferlio::ErrorLogFileName() + ": Is a directory)\n";
    ASSERT_GT(stderrText.size(), reason.size());
    EXPECT_EQ(stderrText.substr(stderrText.size() - reason.size()), reason);
    EXPECT_TRUE(std::regex_match(stderrText.substr(0, stderrText.size() - reason.size()),
                                 std::regex(R"(\[[0-9a-f]{8}\] )" + stamp + "  lost error")))
        << stderrText;
}

TEST_F(LogTest, LinesFromManyThreadsAreNeverMixed)
{
    constexpr int threads = 8, perThread = 250;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i)
                ferlio::WriteLog("w" + std::to_string(t) + " " + body, i % 5 == 0);
        });
    for (auto &w : writers)
        w.join();
    const std::regex shape(R"(\[[0-9a-f]{8}\] )" + stamp +
                           R"((  | \[[0-9a-f]{8}\] )w([0-7]) ([a-h])\3{299})");
    for (const std::string &file : {ferlio::LogFileName(), ferlio::ErrorLogFileName()}) {
        std::vector<std::string> got = lines(read(file));
        EXPECT_EQ(got.size(), file == ferlio::LogFileName() ? size_t(threads * perThread)
                                                            : size_t(threads * perThread / 5));
        for (const auto &line : got) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
            EXPECT_EQ(m[3].str()[0] - 'a', m[2].str()[0] - '0') << line;
        }
    }
}

} // namespace
