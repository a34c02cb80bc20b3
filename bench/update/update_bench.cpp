// One run each, our code against the command-line tool on the same input, printing the ratio
// (above 1 means we are faster), and a full signed update check against the unsigned one. Scratch
// files go to a temporary folder that is removed after.

#include "foundation/app_paths.h"
#include "foundation/threads_manager.h"
#include "platform/hash/md5.h"
#include "tests/support/http_test_server.h"
#include "tests/support/signed_update_site.h"
#include "update/download/http_downloader.h"
#include "update/update_job_ids.h"
#include "update/update_servers.h"
#include "update/update_thread.h"
#include "update/zip/unzipper.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()> &work)
{
    // The best of two runs, so that both sides see a warm page cache.
    double best = 1e9;
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void run(const std::string &command)
{
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void report(const char *what, double ours, double theirs, const char *tool, double target)
{
    const double ratio = theirs / ours;
    std::printf("%-34s ours %7.3f s  %-10s %7.3f s  ratio %.2f (target >= %.2f) %s\n", what, ours, tool,
                theirs, ratio, target, ratio >= target ? "ok" : "BELOW TARGET");
}

void benchUnzip(const std::string &scratch)
{
    // Mixed files, 200 MB in all: compressible text, incompressible noise, many small files.
    const std::string script = R"(
import os, random
random.seed(1)
os.makedirs("data/text", exist_ok=True); os.makedirs("data/noise", exist_ok=True); os.makedirs("data/small", exist_ok=True)
words = [("w%d" % i).encode() for i in range(5000)]
for i in range(100):
    with open("data/text/t%d.txt" % i, "wb") as f:
        out = bytearray()
        while len(out) < 1 << 20:
            out += random.choice(words) + b" "
        f.write(out[:1 << 20])
for i in range(50):
    with open("data/noise/n%d.bin" % i, "wb") as f:
        f.write(random.randbytes(1 << 20))
for i in range(2000):
    with open("data/small/s%d.txt" % i, "wb") as f:
        f.write((b"small file %d " % i) * 1800)
)";
    std::ofstream(scratch + "/make.py") << script;
    run("cd " + scratch + " && /usr/bin/python3 make.py && zip -q -r archive.zip data && rm -rf data");
    const std::string archive = scratch + "/archive.zip";
    const double ours = seconds([&] {
        fs::remove_all(scratch + "/ours");
        ferlio::TUnZipper zipper;
        zipper.SetZipName(archive);
        zipper.OverwriteMode = ferlio::TOverwriteMode::Always;
        zipper.SetDestDir(scratch + "/ours");
        zipper.RecreateDirs = true;
        zipper.DoAll = true;
        if (zipper.UnZip() != 2150)
            std::fprintf(stderr, "unzip: not every file was extracted\n");
    });
    const double theirs = seconds([&] {
        fs::remove_all(scratch + "/theirs");
        run("unzip -o -q " + archive + " -d " + scratch + "/theirs");
    });
    run("diff -r -q " + scratch + "/ours " + scratch + "/theirs");
    report("extract 200 MB archive", ours, theirs, "unzip", 1.0);
}

void benchDownload(const std::string &scratch)
{
    std::string body(200u << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 2654435761u) >> 13);
    ferlio::test::HttpTestServer server;
    server.on("/big.bin", ferlio::test::HttpTestServer::file(body, "application/octet-stream"));
    const std::string url = server.url("/big.bin");
    ferlio::THttpDownloader downloader;
    const double ours = seconds([&] {
        if (downloader.DownLoad2(url, scratch + "/ours.bin", true) != 1)
            std::fprintf(stderr, "download failed\n");
    });
    const double theirs = seconds([&] { run("curl -s -o " + scratch + "/theirs.bin " + url); });
    run("cmp " + scratch + "/ours.bin " + scratch + "/theirs.bin");
    report("download 200 MB over local HTTP", ours, theirs, "curl", 0.9);

    std::string digest;
    const double md5Ours =
        seconds([&] { digest = platform::fileMd5Hex(scratch + "/ours.bin").value_or(""); });
    const double md5Theirs =
        seconds([&] { run("md5sum " + scratch + "/theirs.bin > " + scratch + "/sum.txt"); });
    std::ifstream sum(scratch + "/sum.txt");
    std::string theirsDigest;
    sum >> theirsDigest;
    for (char &c : theirsDigest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (theirsDigest != digest)
        std::fprintf(stderr, "md5 differs: %s %s\n", digest.c_str(), theirsDigest.c_str());
    report("MD5 of 200 MB", md5Ours, md5Theirs, "md5sum", 0.95);
}

// A full data update (description, 20 MB package, checks, unpacking) from a signed site against
// the same site unsigned: the signature and the SHA-256 may cost at most 5 % more time.
void benchSignedCheck(const std::string &scratch)
{
    const std::string script = R"(
import os, random
random.seed(2)
os.makedirs("pkg/Data/eng", exist_ok=True)
words = [("c%d" % i).encode() for i in range(3000)]
for i in range(10):
    with open("pkg/Data/eng/tree_%d.dat" % i, "wb") as f:
        f.write(random.randbytes(1 << 20))
    with open("pkg/Data/eng/data_%d.dat" % i, "wb") as f:
        out = bytearray()
        while len(out) < 4 << 20:
            out += random.choice(words) + b"\r\n"
        f.write(out)
)";
    std::ofstream(scratch + "/make_pkg.py") << script;
    run("cd " + scratch +
        " && /usr/bin/python3 make_pkg.py && cd pkg && zip -q -r ../data.zip Data && cd .. && rm -rf pkg");
    std::ifstream in(scratch + "/data.zip", std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text =
        ferlio::test::PackageSection("Data", "2026121501", "data.zip", zip) + "[bin]\r\n";
    ferlio::test::HttpTestServer server;
    server.on("/eng/", ferlio::test::HttpTestServer::file(text, "text/plain"));
    server.on("/eng/index.htm.sig",
              ferlio::test::HttpTestServer::file(ferlio::test::SignWithTestKey(text), "text/plain"));
    server.on("/eng/data.zip", ferlio::test::HttpTestServer::file(zip, "application/zip"));
    ferlio::SetCurLanguage("eng");
    ferlio::TThreadsManager manager;
    ferlio::InstallUpdateJobFactory(manager);
    int failures = 0;
    manager.SetCallback([](void *user, ferlio::TJobThread *, std::uint8_t, ferlio::TUpdateFileRec &,
                           std::uint8_t status) { *static_cast<int *>(user) += status != 1; },
                        &failures);
    const auto check = [&](const std::string &key, bool allowUnsigned) {
        ferlio::SetUpdateServersForTesting({ferlio::EncipherServerBase(server.url("/"))}, key);
        ferlio::AllowUnsignedUpdatesForTesting(allowUnsigned);
        // From an empty temp folder, so that the package is fetched again.
        fs::remove_all(scratch + "/temp");
        fs::remove_all(scratch + "/Data");
        const auto start = Clock::now();
        manager.StartUpdate(ferlio::kChannelDataJob, true);
        while (!manager.Jobs().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // The best of nine each, taken in turns so that both sides see the same machine.
    double signedTime = 1e9, unsignedTime = 1e9;
    for (int i = 0; i < 9; ++i) {
        signedTime = std::min(signedTime, check(ferlio::test::TestUpdateKey(), false));
        unsignedTime = std::min(unsignedTime, check("", true));
    }
    ferlio::AllowUnsignedUpdatesForTesting(false);
    ferlio::SetUpdateServersForTesting({});
    if (failures > 0)
        std::fprintf(stderr, "update check: %d runs failed\n", failures);
    report("signed check of a 20 MB package", signedTime, unsignedTime, "unsigned", 0.95);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    const std::string scratch = base + "/ferlio-update-bench";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    ferlio::SetAppPathForTesting(scratch + "/");
    QCoreApplication app(argc, argv);
    benchSignedCheck(scratch);
    benchUnzip(scratch);
    benchDownload(scratch);
    fs::remove_all(scratch);
    return 0;
}
