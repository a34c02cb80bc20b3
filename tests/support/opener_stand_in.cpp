#include "tests/support/opener_stand_in.h"

#include "tests/support/media_files.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace ferlio::test {

OpenerStandIn::OpenerStandIn() : record_(dir_.path().toStdString() + "/opened.txt")
{
    const std::string program = dir_.path().toStdString() + "/xdg-open";
    // printf with an argument, so that the text is recorded as it came, whatever it holds.
    writeBytes(program, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record_ + "'\n");
    QFile::setPermissions(QString::fromStdString(program),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const char *old = std::getenv("PATH");
    path_ = std::make_unique<testing::ScopedEnv>("PATH", dir_.path().toStdString() + ":" + (old ? old : ""));
}

std::vector<std::string> OpenerStandIn::opened() const
{
    std::vector<std::string> lines;
    std::istringstream text(readBytes(record_));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

bool OpenerStandIn::waitUntilOpened(const std::string &arguments) const
{
    return QTest::qWaitFor([&] {
        const std::vector<std::string> lines = opened();
        return std::find(lines.begin(), lines.end(), arguments) != lines.end();
    });
}

} // namespace ferlio::test
