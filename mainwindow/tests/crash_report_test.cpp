// The crash reporter installed in the real program: the executable carries its configuration block,
// and a crash injected into a running Ferlio leaves a report beside the executable.

#include "crashreport/debuginfo/elf_sections.h"
#include "crashreport/modules/ctdata_block.h"
#include "crashreport/report/log_file.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string builtApp = FERLIO_BINARY_DIR "/app/";

TEST(CrashReportTest, TheProgramCarriesItsCrashReportBlock)
{
    std::string block;
    ASSERT_TRUE(crashtrap::ElfSectionData(builtApp + "Ferlio", crashtrap::kCTDataSectionName, block));
    EXPECT_EQ(crashtrap::SectionBlockVersion(block), std::optional<std::uint16_t>(6101));
}

TEST(CrashReportTest, ACrashOfTheRunningProgramLeavesAReportBesideIt)
{
    QTemporaryDir root;
    const std::string app = root.path().toStdString() + "/app/";
    fs::create_directories(app);
    fs::copy_file(builtApp + "Ferlio", app + "Ferlio");
    fs::copy_file(builtApp + "Ferlio.map", app + "Ferlio.map");
    // No dialog in a test: the copy's block says so.
    const std::string block = root.path().toStdString() + "/block";
    ASSERT_EQ(0, std::system((FERLIO_BINARY_DIR "/tools/ctdata/ctdatagen " FERLIO_SOURCE_DIR
                                                "/mainwindow/crash_report_options.txt " +
                              block + " DialogType=0 && objcopy --update-section ctdata=" + block + " " +
                              app + "Ferlio")
                                 .c_str()));
    for (const char *folder : {"home", "runtime", "config"})
        fs::create_directories(root.path().toStdString() + "/" + folder);
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);

    QProcess ferlio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", root.path() + "/home");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("LD_PRELOAD", FERLIO_BINARY_DIR "/crashreport/libcrashtrap_inject.so");
    ferlio.setProcessEnvironment(env);
    ferlio.start(QString::fromStdString(app + "Ferlio"), {});
    ASSERT_TRUE(ferlio.waitForFinished(60000));
    EXPECT_EQ(ferlio.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ferlio.exitCode(), SIGSEGV);

    ASSERT_TRUE(fs::exists(app + "Ferlio.elf"));
    const crashtrap::TLogFile log(app + "Ferlio.elf", true);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(log.Report(0).find("EAccessViolation"), std::string::npos);
    EXPECT_NE(log.CallStackText(0).find("|CrashInjectNullWrite"), std::string::npos) << log.CallStackText(0);
}

} // namespace
