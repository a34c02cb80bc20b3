/*
 * Runs a Python FTP server as a child process for tests. The constructor waits for the script's
 * first output line, which holds the port, and the received commands are read back from a log file
 * in a temporary folder.
 */
#include "tests/support/ftp_test_server.h"

#include <fstream>

namespace ferlio::test {

FtpTestServer::FtpTestServer(const std::string &rootFolder, Passive passive)
{
    QStringList arguments {QStringLiteral(FERLIO_SOURCE_DIR "/tests/support/ftp_test_server.py"),
                           QString::fromStdString(rootFolder), logDir_.filePath("log")};
    if (passive == Passive::Allowed)
        arguments << "passive";
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3", arguments);
    if (!process_.waitForStarted(5000))
        return;
    // Waits for a full line, giving up after 10 seconds of silence. With no output the port parses
    // as 0 and started() is false.
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    port_ = static_cast<uint16_t>(process_.readLine().trimmed().toUInt());
}

FtpTestServer::~FtpTestServer()
{
    // The process ends before logDir_ removes the folder it logs to.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string FtpTestServer::url(const std::string &path) const
{
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FtpTestServer::commands() const
{
    std::vector<std::string> lines;
    std::ifstream log(logDir_.filePath("log").toStdString());
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

void FtpTestServer::clearCommands()
{
    std::ofstream(logDir_.filePath("log").toStdString(), std::ios::trunc);
}

} // namespace ferlio::test
