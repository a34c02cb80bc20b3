#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "platform/fs/files.h"
#include "tests/support/scoped_env.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(OpenUrl, OnlyWebMailAndExistingLocalPlacesReachTheDesktop)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ferlio::SetAppPathForTesting(folder + "/");
    ferlio::ResetLogForTesting();
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/Temp.txt", "report"));
    std::vector<std::string> opened;
    bool cursorShown = false;
    ferlio::SetUrlOpenerForTesting([&](const std::string &location) {
        opened.push_back(location);
        cursorShown = QGuiApplication::overrideCursor() != nullptr;
        return true;
    });
    struct Case {
        std::string location;
        bool allowed;
    } cases[] = {
        {"http://www.example.com/", true},
        {"HTTPS://example.com/a?b=c", true},
        {"ftp://files.example.com/x.zip", true},
        {"mailto:someone@example.com", true},
        {"mailto:someone@example.com?attach=/etc/passwd", false},
        {folder, true},
        {folder + "/Temp.txt", true},
        {folder + "/missing.txt", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"--help", false},
        {"relative/path", false},
        {"http://", false},
        {"http://x/\nrm -rf", false},
        {"", false},
    };
    for (const auto &c : cases) {
        opened.clear();
        EXPECT_EQ(ferlio::OpenURL(c.location), c.allowed) << c.location;
        EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u) << c.location;
    }
    EXPECT_TRUE(cursorShown);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is restored";
    const std::string errors = platform::readFile(ferlio::ErrorLogFileName()).value_or("");
    EXPECT_NE(errors.find("OpenURL refused \"javascript:alert(1)\""), std::string::npos);
    ferlio::SetUrlOpenerForTesting({});
    ferlio::ResetLogForTesting();
}

// The real desktop hand-over: xdg-open outside any desktop session runs $BROWSER, here a script
// that records what it was given.
TEST(OpenUrl, TheDesktopReceivesTheLocationWhole)
{
    using ferlio::testing::ScopedEnv;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string record = folder + "/opened.txt";
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/browser.sh",
                                              "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + record + ".part\"\n" +
                                                  "mv \"" + record + ".part\" \"" + record + "\"\n"));
    chmod((folder + "/browser.sh").c_str(), 0755);
    ScopedEnv browser("BROWSER", folder + "/browser.sh");
    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr), session("DESKTOP_SESSION", nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", folder + "/config"), data("XDG_DATA_HOME", folder + "/data");
    ferlio::SetUrlOpenerForTesting({});
    for (const std::string location : {"https://example.com/a?b=c&d=e f", "mailto:someone@example.com"}) {
        unlink(record.c_str());
        EXPECT_TRUE(ferlio::OpenURL(location)) << location;
        EXPECT_TRUE(QTest::qWaitFor([&] { return platform::readFile(record).has_value(); }, 10000))
            << location;
        EXPECT_EQ(platform::readFile(record).value_or(""), location + "|");
    }
}

// Texts from update servers open only web pages: a stand-in for xdg-open, first in PATH, records
// every hand-over in a file of its own; after the refused texts, the one web page is all it got.
TEST(OpenUrl, ServerTextsReachTheDesktopOnlyAsWebPages)
{
    using ferlio::testing::ScopedEnv;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string records = folder + "/opened";
    ASSERT_TRUE(std::filesystem::create_directory(records));
    ASSERT_TRUE(
        platform::writeFileAtomically(folder + "/xdg-open", "#!/bin/sh\nf=\"" + records +
                                                                "/$$\"\nprintf '%s' \"$1\" > \"$f.part\" "
                                                                "&& mv \"$f.part\" \"$f\"\n"));
    chmod((folder + "/xdg-open").c_str(), 0755);
    ScopedEnv path("PATH", folder + ":" + std::getenv("PATH"));
    ferlio::SetUrlOpenerForTesting({});
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/local.html", "<html>"));
    for (const std::string &text :
         {folder + "/local.html", folder, "file://" + folder + "/local.html",
          std::string("javascript:alert(1)"), std::string("mailto:?attach=/etc/passwd"),
          std::string("mailto:a@example.com"), std::string("ftp://example.com/x")})
        EXPECT_FALSE(ferlio::OpenWebLocation(text)) << text;
    EXPECT_TRUE(ferlio::OpenWebLocation("https://example.com/page"));
    const auto handedOver = [&] {
        std::vector<std::string> texts;
        for (const auto &entry : std::filesystem::directory_iterator(records))
            if (entry.path().extension() != ".part")
                texts.push_back(platform::readFile(entry.path().string()).value_or(""));
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedOver().empty(); }, 10000));
    EXPECT_EQ(handedOver(), std::vector<std::string> {"https://example.com/page"});
}

} // namespace
