#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "platform/fs/files.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
