#pragma once

// The SMTP server script of tests/data (aiosmtpd) started on 127.0.0.1 and an ephemeral port.

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

namespace crashtrap::test {

// The SMTP server script of tests/data on 127.0.0.1 that prints its port and works in folder();
// messages land there as 1.eml, 2.eml, ...
class ScriptServer {
public:
    explicit ScriptServer(QStringList credentials = {})
    {
        process_.start(
            "/usr/bin/python3",
            QStringList {FERLIO_SOURCE_DIR "/crashreport/tests/data/smtp_server.py", folder_.path()} +
                credentials);
        if (process_.waitForReadyRead(20000))
            port_ = static_cast<std::uint16_t>(process_.readLine().trimmed().toUInt());
    }
    ~ScriptServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    std::uint16_t port() const { return port_; }
    std::string message(int n) const
    {
        std::ifstream in(folder_.filePath(QString("%1.eml").arg(n)).toStdString(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string folder() const { return folder_.path().toStdString(); }
    int count() const { return static_cast<int>(QDir(folder_.path()).entryList({"*.eml"}).size()); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    std::uint16_t port_ = 0;
};

} // namespace crashtrap::test
