// An update site behind HTTPS on this machine, its certificate issued by a CA made for the test:
// libcurl verifies it, so the update job installs from the site while the CA is trusted and finds
// no server when it is not.

#include "foundation/app_paths.h"
#include "foundation/threads_manager.h"
#include "platform/ini/ini_file.h"
#include "platform/net/curl_transfer.h"
#include "tests/support/signed_update_site.h"
#include "update/download/tests/download_test_support.h"
#include "update/tests/zip_fixture.h"
#include "update/update_servers.h"
#include "update/update_thread.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace {

using namespace ferlio;

// A static site over TLS (Python's http.server), on an ephemeral port it prints first.
constexpr const char *kHttpsServer = R"(
import http.server, os, ssl, sys
os.chdir(sys.argv[1])
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

// Each test gets its own certificates, signed site and server process, with the update servers
// pointed at that site. The tests differ only in whether the CA is trusted before run().
class HttpsUpdateTest : public ferlio::test::DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        SetCurLanguage("eng");
        // The certificate and key files must exist before the server starts, since it loads them
        // first.
        makeCertificates();
        const std::string zip = ferlio::test::BuildZip({{"Data/eng/data.dat", "channels over TLS"}});
        const std::string text =
            ferlio::test::PackageSection("Data", "2026121501", "data.zip", zip) + "[bin]\r\n";
        write(path("site/eng/index.htm"), text);
        // The signature covers the exact bytes of the description, so text must not change between
        // the two writes.
        write(path("site/eng/index.htm.sig"), ferlio::test::SignWithTestKey(text));
        write(path("site/eng/data.zip"), zip);
        server.start("/usr/bin/python3", {"-c", kHttpsServer, QString::fromStdString(path("site")),
                                          QString::fromStdString(path("server.pem")),
                                          QString::fromStdString(path("server.key"))});
        // The port is printed once the socket is bound and listening, so after this line a
        // connection is taken and the address below can be built.
        ASSERT_TRUE(server.waitForReadyRead(30000)) << server.readAllStandardError().toStdString();
        const std::string port = server.readLine().trimmed().toStdString();
        SetUpdateServersForTesting({EncipherServerBase("https://127.0.0.1:" + port + "/")},
                                   ferlio::test::TestUpdateKey());
        manager = std::make_unique<TThreadsManager>();
        InstallUpdateJobFactory(*manager);
        // The lambda captures nothing and gets the fixture back through the user pointer, the last
        // argument. Each report is kept as a pair of id and status.
        manager->SetCallback(
            [](void *user, TJobThread *, std::uint8_t id, TUpdateFileRec &, std::uint8_t status) {
                static_cast<HttpsUpdateTest *>(user)->reports.emplace_back(id, status);
            },
            this);
    }

    void TearDown() override
    {
        // The manager goes first, while the fixture its callback writes to and the server still
        // exist.
        manager.reset();
        // The server list and the CA bundle are set through free functions and outlive the
        // fixture; without the reset they would reach the next test.
        SetUpdateServersForTesting({});
        platform::setCaBundleForTesting("");
        server.kill();
        server.waitForFinished();
    }

    // Makes a self-signed CA, then a server key and request that this CA signs. The address goes
    // into subjectAltName because the site is reached by IP and the certificate has to name it;
    // otherwise even a trusted CA would not be enough. With set -e the first failing command ends
    // the script, and the exit code shows it.
    void makeCertificates()
    {
        const std::string script =
            "set -e; cd '" + root() +
            "'\n"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
            "-out ca.pem -days 2 -subj '/CN=Ferlio Test CA' 2>/dev/null\n"
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
            "-out server.csr -subj '/CN=127.0.0.1' 2>/dev/null\n"
            "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf\n"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
            "-days 2 -extfile ext.cnf 2>/dev/null\n";
        QProcess shell;
        shell.start("/bin/sh", {"-c", QString::fromStdString(script)});
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    void run()
    {
        reports.clear();
        // The 2 comes back as the id in the reports.
        ASSERT_TRUE(manager->StartUpdate(2, true));
        // qWaitFor handles events while it waits; the processEvents after it delivers what was
        // posted as the last job left the list.
        ASSERT_TRUE(QTest::qWaitFor([this] { return manager->Jobs().empty(); }, 60000));
        QCoreApplication::processEvents();
    }

    QProcess server;
    std::unique_ptr<TThreadsManager> manager;
    std::vector<std::pair<int, int>> reports;
};

TEST_F(HttpsUpdateTest, ASiteWithATrustedCertificateIsUsed)
{
    platform::setCaBundleForTesting(path("ca.pem"));
    run();
    // Comparing the whole list also rules out a second report or another status before the final
    // one.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>> {{2, 1}}));
    EXPECT_EQ(read(path("Data/eng/data.dat")), "channels over TLS");
    EXPECT_EQ(platform::IniFile(GetUserIniFile()).readString("Update", "data_eng"), "2026121501");
}

TEST_F(HttpsUpdateTest, ACertificateOfAnUnknownCaIsRefused)
{
    // The test's CA is not made known here, so the certificate cannot be verified. The job then
    // reports nothing and installs nothing, and only the error log tells the reason.
    run();
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(exists(path("Data/eng/data.dat")));
    EXPECT_NE(errorLog().find("certificate"), std::string::npos) << errorLog();
}

} // namespace
