/*
 * Checks the archive writer with independent readers: unzip and Python's zipfile open what it
 * wrote, with and without a password. The fixture creates source files in a temporary folder,
 * makeArchive packs them, and checkWithPython compares each entry with its source. The order and
 * names of the entries in makeArchive must match the lists in the Python script.
 */
#include "crashreport/codec/zip_writer.h"
#include "crashreport/tests/core_test_files.h"

#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>
#include <utime.h>

namespace crashtrap {
namespace {

using test::readFile;
using test::runCommand;
using test::writeFile;

class ZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString() + "/";
        std::string binary;
        // The unsigned product wraps at 32 bits and its top byte is kept, so i = 1 gives 9E and i
        // = 2 gives 3C. The bytes vary but are the same in each run.
        for (int i = 0; i < 70000; ++i)
            binary += static_cast<char>((i * 2654435761u) >> 24);
        writeFile(root_ + "report.elf", "CrashTrap 7.0.0\r\n\r\nApplication:\r\n----\r\n");
        writeFile(root_ + "Screenshot.png", binary);
        writeFile(root_ + "empty.txt", "");
        // A fixed modification time, checked against the entry's DOS time.
        std::tm local {};
        // tm_year counts from 1900 and tm_mon from 0, so 2 is March. The seconds are even because
        // DOS time stores them in steps of two.
        local.tm_year = 2024 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 15;
        local.tm_hour = 13;
        local.tm_min = 45;
        local.tm_sec = 30;
        // Lets mktime find out whether daylight saving time applies, so the local time stays
        // 13:45:30 in either case.
        local.tm_isdst = -1;
        const utimbuf times {std::mktime(&local), std::mktime(&local)};
        utime((root_ + "report.elf").c_str(), &times);
    }

    // Python's zipfile opens the archive, checks the date of report.elf and compares every entry
    // with its source file.
    int checkWithPython(const std::string &archive, const std::string &password)
    {
        const std::string script = root_ + "check.py";
        // A failed assertion ends Python with a nonzero status, which is what the callers test.
        // Bit 0 of an entry's flags marks encryption and must be set exactly when a password was
        // passed.
        writeFile(script,
                  "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "pw = sys.argv[3].encode() if len(sys.argv) > 3 else None\n"
                  "names = z.namelist()\n"
                  "assert names == ['report.elf', 'Screenshot.png', 'empty.txt', 'Отчёт/данные.txt'], names\n"
                  "for n, src in zip(names, ['report.elf', 'Screenshot.png', 'empty.txt', 'report.elf']):\n"
                  "    info = z.getinfo(n)\n"
                  "    assert info.compress_type == zipfile.ZIP_DEFLATED\n"
                  "    assert bool(info.flag_bits & 1) == (pw is not None)\n"
                  "    assert z.read(n, pwd=pw) == open(sys.argv[2] + src, 'rb').read(), n\n"
                  "assert z.getinfo('report.elf').date_time == (2024, 3, 15, 13, 45, 30)\n");
        // Without a password the third argument is left out entirely, so the script sees None and
        // not an empty password.
        return runCommand("/usr/bin/python3 " + script + " " + archive + " " + root_ +
                          (password.empty() ? "" : " '" + password + "'") + " 2>&1");
    }

    // The archive is ready for other programs only after zip is destroyed at the end of this
    // function, so the callers read it afterwards.
    void makeArchive(const std::string &archive, const std::string &password)
    {
        TZipWriter zip(archive, password);
        EXPECT_TRUE(zip.AddFile(root_ + "report.elf", "report.elf"));
        EXPECT_TRUE(zip.AddFile(root_ + "Screenshot.png", "Screenshot.png"));
        EXPECT_TRUE(zip.AddFile(root_ + "empty.txt", "empty.txt"));
        // A missing file is refused without spoiling the archive: the next file is still added,
        // and the script expects no entry for this one.
        EXPECT_FALSE(zip.AddFile(root_ + "missing.txt", "missing.txt"));
        EXPECT_TRUE(zip.AddFile(root_ + "report.elf", "Отчёт/данные.txt"));
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(ZipWriterTest, PlainArchiveOpensWithUnzipAndPython)
{
    const std::string archive = root_ + "BugReport.zip";
    makeArchive(archive, "");
    EXPECT_EQ(runCommand("unzip -tq " + archive + " >/dev/null 2>&1"), 0);
    EXPECT_EQ(checkWithPython(archive, ""), 0);
}

TEST_F(ZipWriterTest, EncryptedArchiveOpensWithThePasswordOnly)
{
    // A password far longer than usual, to show that its whole length is used in the same way by
    // the writer and the readers.
    const std::string password(300, 'p');
    for (const std::string &pw : {std::string("s3cret"), password}) {
        const std::string archive = root_ + "BugReport.zip";
        makeArchive(archive, pw);
        EXPECT_EQ(runCommand("unzip -tq -P '" + pw + "' " + archive + " >/dev/null 2>&1"), 0) << pw.size();
        // Without this check an archive that ignored its password could pass the extraction tests.
        EXPECT_NE(runCommand("unzip -tq -P wrong " + archive + " >/dev/null 2>&1"), 0);
        std::string out;
        EXPECT_EQ(runCommand("unzip -p -P '" + pw + "' " + archive + " report.elf", &out), 0);
        EXPECT_EQ(out, readFile(root_ + "report.elf"));
        EXPECT_EQ(checkWithPython(archive, pw), 0);
    }
}

TEST_F(ZipWriterTest, NewWriterReplacesAnExistingArchive)
{
    const std::string archive = root_ + "BugReport.zip";
    // The old file is much larger than the new archive. Had the writer appended to it or left its
    // tail, the size check at the end would fail.
    writeFile(archive, std::string(100000, 'g'));
    {
        // The inner block destroys the writer before unzip reads the file.
        TZipWriter zip(archive, "");
        EXPECT_TRUE(zip.AddFile(root_ + "empty.txt", "empty.txt"));
    }
    std::string listing;
    EXPECT_EQ(runCommand("unzip -Z1 " + archive, &listing), 0);
    EXPECT_EQ(listing, "empty.txt\n");
    EXPECT_LT(readFile(archive).size(), 1000u);
}

TEST_F(ZipWriterTest, UncreatableArchiveRefusesEveryFile)
{
    // The constructor reports nothing here; the failure shows when AddFile returns false, although
    // the source file exists.
    TZipWriter zip(root_ + "report.elf/BugReport.zip", ""); // parent is a file
    EXPECT_FALSE(zip.AddFile(root_ + "report.elf", "report.elf"));
}

} // namespace
} // namespace crashtrap
