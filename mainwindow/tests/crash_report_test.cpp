// The crash reporter installed in the real program: the executable carries its configuration block,
// and a crash injected into a running Ferlio leaves a report beside the executable.

#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/report/log_file.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string builtApp = FERLIO_BINARY_DIR "/app/";

TEST(CrashReportTest, TheProgramCarriesItsCrashReportBlock)
{
    std::string block;
    ASSERT_TRUE(crashtrap::ElfSectionData(builtApp + "Ferlio", crashtrap::kCTDataSectionName, block));
    EXPECT_EQ(crashtrap::SectionBlockVersion(block), std::optional<std::uint16_t>(6101));
}

// A copy of the built program in root/app/ whose block asks for no dialog, started offscreen with
// its own folders and the library preloaded.
void startCopy(QProcess &ferlio, const QTemporaryDir &root, const char *preload)
{
    const std::string app = root.path().toStdString() + "/app/";
    fs::create_directories(app);
    fs::copy_file(builtApp + "Ferlio", app + "Ferlio");
    fs::copy_file(builtApp + "Ferlio.map", app + "Ferlio.map");
    const std::string block = root.path().toStdString() + "/block";
    ASSERT_EQ(0, std::system((FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                "/mainwindow/crash_report_options.txt " +
                              block + " DialogType=0 && objcopy --update-section ctdata=" + block + " " +
                              app + "Ferlio")
                                 .c_str()));
    for (const char *folder : {"home", "runtime", "config"})
        fs::create_directories(root.path().toStdString() + "/" + folder);
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", root.path() + "/home");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("LD_PRELOAD", preload);
    ferlio.setProcessEnvironment(env);
    ferlio.start(QString::fromStdString(app + "Ferlio"), {});
}

TEST(CrashReportTest, ACrashOfTheRunningProgramLeavesAReportBesideIt)
{
    QTemporaryDir root;
    QProcess ferlio;
    startCopy(ferlio, root, FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so");
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    EXPECT_EQ(ferlio.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ferlio.exitCode(), SIGSEGV);

    const std::string report = root.path().toStdString() + "/app/Ferlio.elf";
    ASSERT_TRUE(fs::exists(report));
    const crashtrap::TLogFile log(report, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log.Report(0).find("EAccessViolation"), std::string::npos);
    EXPECT_NE(log.CallStackText(0).find("|CrashInjectNullWrite"), std::string::npos) << log.CallStackText(0);
}

TEST(CrashReportTest, AnExceptionEscapingAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    QTemporaryDir root;
    QProcess ferlio;
    startCopy(ferlio, root, FERLIO_BINARY_DIR "/mainwindow/libferlio_throw_inject.so");
    const std::string report = root.path().toStdString() + "/app/Ferlio.elf";
    const auto reported = [&] {
        return fs::exists(report) && crashtrap::TLogFile(report, true).Count() == 1;
    };
    ASSERT_TRUE(QTest::qWaitFor(reported, 60000));
    // Still running after the report: it answers a later start, which hands over and ends.
    QProcess second;
    second.setProcessEnvironment(ferlio.processEnvironment());
    second.start(ferlio.program(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const std::string programLog = root.path().toStdString() + "/app/Ferlio.log";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::ifstream in(programLog);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find("Brought to the front by a second start") != std::string::npos;
        },
        60000));
    EXPECT_EQ(ferlio.state(), QProcess::Running);
    ferlio.terminate();
    ferlio.waitForFinished(30000);

    const crashtrap::TLogFile log(report, true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log.Report(0).find("Injected by the test"), std::string::npos) << log.Report(0);
    EXPECT_NE(log.CallStackText(0).find("ThrowInjectFromHandler"), std::string::npos) << log.CallStackText(0);
}

} // namespace
