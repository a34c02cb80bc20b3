#pragma once

// A real FTP server for tests: pyftpdlib under /usr/bin/python3, started by the constructor on
// 127.0.0.1 and an ephemeral port, serving rootFolder. Passive mode is refused (clients must use
// active mode) unless allowed. Logins: anonymous and "user" with password "secret" read, "uploader"
// with password "up-secret" also writes. SIZE fails for names holding "nosize". The destructor stops
// the server and waits for it. Use from one thread.

#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

namespace ferlio::test {

class FtpTestServer {
public:
    enum class Passive { Refused, Allowed };

    explicit FtpTestServer(const std::string &rootFolder, Passive passive = Passive::Refused);
    ~FtpTestServer();

    bool started() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    std::string url(const std::string &path) const; // "ftp://127.0.0.1:<port><path>"
    // Every command line received so far, oldest first ("USER anonymous", "CWD a/b", ...).
    std::vector<std::string> commands() const;
    void clearCommands();

private:
    QTemporaryDir logDir_;
    QProcess process_;
    uint16_t port_ = 0;
};

} // namespace ferlio::test
