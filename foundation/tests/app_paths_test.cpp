#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/diag/problem_log.h"
#include "platform/fs/files.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ferlio::testing::ScopedEnv;

class AppPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ferlio::SetAppPathForTesting(app);
        ferlio::ResetLogForTesting();
    }
    void TearDown() override
    {
        chmod(app.c_str(), 0755);
        ferlio::SetCurLanguage("eng");
        ferlio::ResetLogForTesting();
    }
    void writeUserIni(const std::string &bytes)
    {
        ASSERT_TRUE(platform::writeFileAtomically(ferlio::GetUserIniFile(), bytes));
    }
    std::string errorLog() { return platform::readFile(ferlio::ErrorLogFileName()).value_or(""); }

    QTemporaryDir dir {QDir::tempPath() + "/app folder XXXXXX"};
    std::string app = dir.path().toStdString() + "/";
    ScopedEnv lcAll {"LC_ALL", "en_US.UTF-8"};
};

TEST_F(AppPathsTest, PathsAreBuiltInTheApplicationFolderWithBlanksKept)
{
    ferlio::SetCurLanguage("chs");
    EXPECT_EQ(ferlio::GetAppPath(), app);
    EXPECT_EQ(ferlio::GetExePath(), app);
    EXPECT_EQ(ferlio::GetIniFile(), app + "Ferlio.ini");
    EXPECT_EQ(ferlio::GetUserIniFile(), app + "User.ini");
    EXPECT_EQ(ferlio::GetLanguagePath(), app + "Language/");
    EXPECT_EQ(ferlio::GetSkinsPath(), app + "Skins/");
    EXPECT_EQ(ferlio::GetDefaultSkinPath(), app + "Skins/default/");
    EXPECT_EQ(ferlio::GetSoundPath(), app + "Sound/");
    EXPECT_EQ(ferlio::GetDataPath(), app + "Data/chs/");
    EXPECT_EQ(ferlio::GetSysDataFile(), app + "Data/chs/data.dat");
    EXPECT_EQ(ferlio::GetUserDataFile(), app + "Data/chs/datauser.dat");
    EXPECT_EQ(ferlio::GetCachePath(), app + "temp/cache/");
    ferlio::SetCurLanguage("eng");
    EXPECT_EQ(ferlio::GetDataPath(), app + "Data/eng/");
    EXPECT_NE(app.find(' '), std::string::npos);
}

TEST_F(AppPathsTest, LanguageFromUserIniElseFromTheSystem)
{
    struct Case {
        const char *userIni; // nullptr: no User.ini
        const char *locale;
        const char *expected;
        int systemId;
    } cases[] = {
        {nullptr, "zh_SG.UTF-8", "cht", 4100},
        {nullptr, "en_US.UTF-8", "eng", 1033},
        {nullptr, "zh_CN.UTF-8", "chs", 2052},
        {"[Language]\r\nCurLng=deu\r\n", "zh_CN.UTF-8", "deu", 2052},
        {"[language]\ncurlng = chs\n", "en_US.UTF-8", "chs", 1033},
        {"[Language]\rCurLng=cht\r", "en_US.UTF-8", "cht", 1033},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userIni ? c.userIni : "(none)");
        unlink(ferlio::GetUserIniFile().c_str());
        if (c.userIni)
            writeUserIni(c.userIni);
        ScopedEnv locale("LC_ALL", c.locale);
        EXPECT_EQ(ferlio::ChooseCurLanguage(), c.expected);
        EXPECT_EQ(ferlio::CurLanguage(), c.expected);
        EXPECT_EQ(ferlio::SystemLanguageId(), c.systemId);
    }
}

TEST_F(AppPathsTest, BadUserIniGivesDefaultsALogLineAndStaysAsItWas)
{
    platform::setProblemSink([](const std::string &line) { ferlio::WriteLog(line, true); });
    struct Case {
        const char *name;
        std::string bytes;
        bool refused; // the file cannot be read as settings: an error line
    } cases[] = {
        {"empty", "", false},
        {"binary", std::string("[Language]\r\nCurLng=chs\0\x01\x02", 25), true},
        {"CR only", std::string(4096, '\r'), false},
        {"huge", "[Language]\r\nCurLng=chs\r\n" + std::string(17 << 20, 'x'), true},
        {"climbs out", "[Language]\r\nCurLng=../x\r\n", true},
        {"slash", "[Language]\r\nCurLng=a/b\r\n", true},
        {"backslash", "[Language]\r\nCurLng=..\\..\\etc\r\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(ferlio::ErrorLogFileName().c_str());
        unlink(ferlio::LogFileName().c_str());
        writeUserIni(c.bytes);
        EXPECT_EQ(ferlio::ChooseCurLanguage(), "eng");
        EXPECT_EQ(ferlio::GetDataPath(), app + "Data/eng/");
        EXPECT_EQ(platform::readFile(ferlio::GetUserIniFile(), 64u << 20).value(), c.bytes);
        EXPECT_EQ(!errorLog().empty(), c.refused) << errorLog();
        EXPECT_NE(platform::readFile(ferlio::LogFileName()).value_or("").find("gives \"eng\""),
                  std::string::npos);
    }
    platform::setProblemSink({});
}

// Runs body in a child process that cannot write the application folder (root ignores the mode
// bits, so a root child drops to "nobody" first). Returns the child's stderr, or nothing when the
// body failed.
std::optional<std::string> runWithoutWriteAccess(const std::function<bool()> &body)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        bool dropped =
            geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
        _exit(dropped && body() ? 0 : 1);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

TEST_F(AppPathsTest, ReadOnlyApplicationFolderChoosesALanguageAndLogsToStderr)
{
    const std::string settings = "[Language]\r\nCurLng=chs\r\n";
    writeUserIni(settings);
    chmod(ferlio::GetUserIniFile().c_str(), 0644);
    chmod(app.c_str(), 0555);
    std::optional<std::string> stderrText = runWithoutWriteAccess([] {
        bool chosen = ferlio::ChooseCurLanguage() == "chs";
        ferlio::WriteLog("an error line in a read-only folder", true);
        ferlio::WriteLog("a normal line in a read-only folder");
        return chosen;
    });
    ASSERT_TRUE(stderrText.has_value()) << "the child failed or crashed";
    EXPECT_NE(stderrText->find("  an error line in a read-only folder (cannot write " +
                               ferlio::ErrorLogFileName() + ": Permission denied)\n"),
              std::string::npos)
        << *stderrText;
    EXPECT_NE(
        stderrText->find("  a normal line in a read-only folder (cannot write " + ferlio::LogFileName()),
        std::string::npos)
        << *stderrText;
    EXPECT_FALSE(platform::readFile(ferlio::LogFileName()).has_value());
    EXPECT_EQ(platform::readFile(ferlio::GetUserIniFile()).value(), settings);
}

TEST_F(AppPathsTest, LanguageCodesForSystemIds)
{
    struct Case {
        int id;
        const char *code;
    } cases[] = {{2052, "chs"}, {1028, "cht"}, {3076, "cht"}, {4100, "cht"},
                 {5124, "cht"}, {1033, "eng"}, {1031, "eng"}};
    for (const auto &c : cases)
        EXPECT_EQ(ferlio::LanguageCodeForId(c.id), c.code) << c.id;
}

} // namespace
