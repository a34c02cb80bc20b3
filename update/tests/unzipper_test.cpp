/*
 * Runs TUnZipper on archives made by Python's zipfile, the zip tool and the BuildZip fixture, and
 * compares the extracted files, counts, exceptions and log. Tests for ordinary extraction go
 * through the fixture's unzip(), which sets the options, reads the directory and extracts; tests
 * for other options set up their own TUnZipper. Two kinds of failure are kept apart: an archive
 * that cannot be read throws, while a bad entry is only counted and logged and the others are
 * still extracted. The wildcard, DOS time and PKWARE stream byte helpers are checked directly.
 */
#include "update/zip/pkware_crypt.h"
#include "update/zip/unzipper.h"
#include "update/zip/wildcard.h"
#include "update/zip/zip_errors.h"

#include "update/download/tests/download_test_support.h"
#include "update/tests/zip_fixture.h"

#include <QProcess>

namespace {

using ferlio::TUnZipper;
using namespace ferlio::test;

// The helpers share one test folder: shell() runs in it, so a relative name in a script and path()
// of that name mean the same file.
class UnZipperTest : public DownloadTest {
protected:
    // Runs a shell command in the test folder; true when it exits with 0.
    bool shell(const std::string &command)
    {
        // False also covers a shell that does not start, a crash and a run longer than 30 seconds,
        // so a stuck tool fails the test and does not hang it.
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(root()));
        process.start("/bin/sh", {"-c", QString::fromStdString(command)});
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    bool python(const std::string &script)
    {
        write(path("make.py"), script);
        return shell("/usr/bin/python3 make.py");
    }

    // Extracts as the update job does: overwrite always, folders re-created, every entry.
    int unzip(const std::string &archive, const std::string &dest, const std::string &password = "")
    {
        // Each call starts with a new object, so counts and entries of an earlier archive cannot
        // leak into the next check.
        zipper_ = std::make_unique<TUnZipper>();
        zipper_->SetZipName(archive);
        zipper_->OverwriteMode = ferlio::TOverwriteMode::Always;
        zipper_->SetDestDir(dest);
        zipper_->RecreateDirs = true;
        zipper_->DoAll = true;
        zipper_->Password = password;
        // ReadZip throws when the archive cannot be read, so UnZip is not reached then. UnZip also
        // works without this call, as the tests that skip it show.
        zipper_->ReadZip();
        return zipper_->UnZip();
    }

    std::string fixture(const std::string &name, const std::vector<FixtureEntry> &entries,
                        const FixtureOptions &options = {})
    {
        write(path(name), BuildZip(entries, options));
        return path(name);
    }

    // Kept after unzip() returns so that a test can ask for FailedCount, Count or EndCentral. It
    // is null until the first unzip() and describes only the latest archive.
    std::unique_ptr<TUnZipper> zipper_;
};

TEST_F(UnZipperTest, ExtractsPythonArchiveWithFoldersTimesAttributesAndLongComment)
{
    // A comment of 65535 bytes is the longest its 16-bit length field can state. It pushes the
    // 22-byte end record as far from the end of the file as the format allows, so the backward
    // search has to cover all of that distance.
    ASSERT_TRUE(python(R"(
import zipfile
with zipfile.ZipFile("main.zip", "w") as z:
    z.comment = b"c" * 65535
    z.writestr(zipfile.ZipInfo("readme.txt", (2020, 5, 6, 7, 8, 10)), "hello " * 1000, zipfile.ZIP_DEFLATED)
    z.writestr("a/b/c.txt", "deep", zipfile.ZIP_STORED)
    ro = zipfile.ZipInfo("ro.txt")
    ro.external_attr = 1
    z.writestr(ro, "read only")
    z.writestr("empty/", "")
)"));
    const std::string dest = path("out");
    // Four entries give a result of 3, because the folder entry "empty/" is created but not
    // counted.
    EXPECT_EQ(unzip(path("main.zip"), dest), 3);
    EXPECT_EQ(zipper_->FailedCount(), 0);
    EXPECT_EQ(read(dest + "/readme.txt").size(), 6000u);
    EXPECT_EQ(read(dest + "/a/b/c.txt"), "deep");
    EXPECT_TRUE(std::filesystem::is_directory(dest + "/empty"));
    // Entries are numbered from 0, so 1 is the second one written.
    EXPECT_EQ(zipper_->FullName(1), "a/b/c.txt");
    EXPECT_EQ(zipper_->EndCentral().commentLength, 65535);

    std::tm local {};
    // tm counts years from 1900 and months from 0, so 120 and 4 mean May 2020. The archive stores
    // local time in steps of two seconds; the even 10 survives unchanged.
    local.tm_year = 120;
    local.tm_mon = 4;
    local.tm_mday = 6;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 10;
    // A negative value lets mktime work out whether daylight saving applied, so the check holds in
    // any time zone.
    local.tm_isdst = -1;
    EXPECT_EQ(writeTime(dest + "/readme.txt"), static_cast<double>(std::mktime(&local)));
    struct stat st {};
    // External attribute 1 is the DOS read-only flag, which must clear the write bits of owner,
    // group and others.
    stat((dest + "/ro.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    // The archive has entries 0 to 3, so an index past the end throws and does not return an empty
    // entry.
    EXPECT_THROW(zipper_->Entry(9), ferlio::EFatalUnzipError);
}

TEST_F(UnZipperTest, OnlyTheExecuteBitsOfUnixEntriesAreKept)
{
    // The upper 16 bits of the external attributes hold the Unix mode, but only when the creating
    // system is 3 (Unix). The "dos" entry carries the same bits as "program" with system 0, so
    // they must be ignored.
    ASSERT_TRUE(python(R"(
import zipfile
def entry(z, name, mode, system=3):
    info = zipfile.ZipInfo(name)
    info.create_system = system
    info.external_attr = mode << 16
    z.writestr(info, name)
with zipfile.ZipFile("modes.zip", "w") as z:
    entry(z, "program", 0o100755)
    entry(z, "private", 0o100700)
    entry(z, "setuid", 0o104777)
    entry(z, "plain", 0o100644)
    entry(z, "dos", 0o100755, 0)
)"));
    const std::string dest = path("out");
    EXPECT_EQ(unzip(path("modes.zip"), dest), 5);
    // The expected mode is 0644 plus the execute bits of the entry. For "private", 0700 adds only
    // the owner's execute bit and gives 0744; for "setuid", 04777 loses the setuid bit and the
    // write bits of group and others and gives 0755.
    const struct {
        const char *name;
        mode_t mode;
    } cases[] = {{"program", 0755}, {"private", 0744}, {"setuid", 0755}, {"plain", 0644}, {"dos", 0644}};
    for (const auto &c : cases) {
        struct stat st {};
        ASSERT_EQ(stat((dest + "/" + c.name).c_str(), &st), 0) << c.name;
        // The mask 07777 includes the setuid, setgid and sticky bits, so one that slipped through
        // would show here.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    }
}

TEST_F(UnZipperTest, DataDescriptorsAndZip64)
{
    // Pipe has no seek or tell, so zipfile cannot go back to fill in the local header. It writes
    // the checksum and sizes in a data descriptor after each entry's data instead.
    ASSERT_TRUE(python(R"(
import zipfile, sys
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open("descriptor.zip", "wb") as f:
    with zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("one.txt", "first " * 500)
        z.writestr("two.txt", "second")
)"));
    EXPECT_EQ(unzip(path("descriptor.zip"), path("d")), 2);
    EXPECT_EQ(read(path("d/two.txt")), "second");

    const std::string text = std::string(3000, 'z');
    const auto archive = fixture("64.zip", {{"big/z.txt", text, 8, RawDeflate(text)}, {"s.txt", "stored"}},
                                 FixtureOptions {true, "", -1});
    EXPECT_EQ(unzip(archive, path("z")), 2);
    // Shows that the Zip64 records were really read; without this check an ordinary archive would
    // pass the test too.
    EXPECT_TRUE(zipper_->EndCentral().zip64);
    EXPECT_EQ(read(path("z/big/z.txt")), text);
    EXPECT_EQ(read(path("z/s.txt")), "stored");
}

TEST_F(UnZipperTest, PkwareEncryptedEntries)
{
    write(path("plain.txt"), "secret contents");
    // The second archive goes through a pipe, so zip marks a data descriptor and checks the time.
    ASSERT_TRUE(
        shell("zip -q -P s3cret enc.zip plain.txt && zip -q -P s3cret - plain.txt | cat > piped.zip"));
    // Both archives extract to the same two folders. On the second round right/plain.txt already
    // exists, so the returned count of 1, not the contents, proves that the piped archive was
    // decrypted.
    for (const char *archive : {"enc.zip", "piped.zip"}) {
        EXPECT_EQ(unzip(path(archive), path("right"), "s3cret"), 1) << archive;
        EXPECT_EQ(read(path("right/plain.txt")), "secret contents");
        EXPECT_EQ(unzip(path(archive), path("wrong"), "nope"), 0) << archive;
        EXPECT_FALSE(exists(path("wrong/plain.txt")));
        // A wrong password is a failed entry, not an exception, and leaves no partial file.
        EXPECT_EQ(zipper_->FailedCount(), 1);
    }
    EXPECT_NE(errorLog().find("wrong password"), std::string::npos);
}

TEST_F(UnZipperTest, LegacyMethodsRoundTrip)
{
    // Lines repeat after 37 numbers, which gives the encoders long matches to find. The byte 0x90
    // has its high bit set, so decoders must cope with more than plain ASCII.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i % 37) + " of the legacy methods \x90 test\n";
    std::string noisy;
    std::uint32_t seed = 7;
    for (int i = 0; i < 60000; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so this generator yields the same text on each
        // run. The upper bits pick one of the 16 letters from 'a' to 'p'.
        seed = seed * 1103515245 + 12345;
        noisy += static_cast<char>('a' + (seed >> 16) % 16);
    }
    std::vector<FixtureEntry> entries;
    entries.push_back({"shrunk.txt", text, 1, ShrinkEncode(text)});
    // Enough distinct strings to fill the code table: code size increments and partial clears.
    entries.push_back({"shrunk-noisy.txt", noisy, 1, ShrinkEncode(noisy)});
    // Reduce with factor 1 to 4 is stored as method 2 to 5, hence 1 + factor. Each factor is tried
    // without and with follower sets, which makes eight entries.
    for (int factor = 1; factor <= 4; ++factor)
        for (bool followers : {false, true})
            entries.push_back({"reduced" + std::to_string(factor) + (followers ? "f" : "") + ".txt", text,
                               static_cast<std::uint16_t>(1 + factor),
                               ReduceEncode(text, factor, followers)});
    // Bits 1 and 2 of the entry flags choose the window size and the number of trees for implode.
    // The four values cover each combination, and the same flags go to the encoder and the header
    // so that the decoder reads what was written.
    for (std::uint16_t flags : {0, 2, 4, 6})
        entries.push_back(
            {"imploded" + std::to_string(flags) + ".txt", text, 6, ImplodeEncode(text, flags), flags});
    const auto archive = fixture("legacy.zip", entries);
    EXPECT_EQ(unzip(archive, path("legacy")), static_cast<int>(entries.size()));
    // Compared with EXPECT_TRUE so that a mismatch prints the entry name and not 60000 characters
    // of text.
    for (const auto &e : entries)
        EXPECT_TRUE(read(path("legacy/" + e.name)) == e.data) << e.name;
}

TEST_F(UnZipperTest, DamagedArchivesRaise)
{
    const std::string good = BuildZip({{"a.txt", "contents"}});
    // The signature and 16 zero bytes make 20 bytes, but an end record needs 22. The signature is
    // therefore found too close to the end to be a whole record.
    std::string lateEnd = std::string(100, 'x') + "PK\5\6" + std::string(16, '\0');
    FixtureOptions pastEnd;
    // Offset 1048576 lies far beyond an archive of a few dozen bytes. With no entries and 64
    // filler bytes in front, there are no local headers to rebuild from either, so reading must
    // fail.
    pastEnd.centralOffsetOverride = 1 << 20;
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"end record in the last 21 bytes", lateEnd},
        {"central directory past the end", BuildZip({}, pastEnd).replace(0, 0, std::string(64, 'x'))},
        {"short file", "PK"},
    };
    for (const auto &c : cases) {
        write(path("bad.zip"), c.bytes);
        EXPECT_THROW(unzip(path("bad.zip"), path("bad")), ferlio::EZipError) << c.name;
        // The failure comes before anything is created, so not even the target folder appears.
        EXPECT_FALSE(exists(path("bad"))) << c.name;
    }
    // An empty file counts as an archive without entries, unlike the two-byte "PK" above, which
    // throws.
    write(path("empty.zip"), "");
    EXPECT_EQ(unzip(path("empty.zip"), path("e")), 0);
    EXPECT_EQ(zipper_->Count(), 0);
    EXPECT_THROW(unzip(path("missing.zip"), path("m")), ferlio::ENotAZipFile);
}

TEST_F(UnZipperTest, CentralDirectoryPastTheEndIsRebuiltFromLocalHeaders)
{
    FixtureOptions broken;
    // The same impossible offset as in the damaged case above, but here local headers exist. The
    // rebuild happens in the default incomplete mode, because an end record is present and only
    // its offset is wrong.
    broken.centralOffsetOverride = 1 << 20;
    const auto archive = fixture("rebuilt.zip", {{"a.txt", "first"}, {"b/c.txt", "second"}}, broken);
    EXPECT_EQ(unzip(archive, path("r")), 2);
    EXPECT_EQ(read(path("r/b/c.txt")), "second");
}

// Every key whose low half reaches 0xB505 overflows an int in the stream byte's product; a constant
// evaluation refuses that overflow, so these lines only compile with unsigned arithmetic.
static_assert(ferlio::PkwareStreamByte(0xFFFFFFFFu) == 0x00);
// By the PKWARE formula, 0xB505 with bit 1 set is 0xB507, and 0xB507 * 0xB506 = 0x8002312A, just
// above the largest int. The result is the second lowest byte, 0x31.
static_assert(ferlio::PkwareStreamByte(0x0000B505u) == 0x31);
// Only the low half counts: 0x7892 * 0x7893 = 0x38C9ABD6, which gives 0xAB. This product fits an
// int, so the line checks the formula apart from the overflow.
static_assert(ferlio::PkwareStreamByte(0x34567890u) == 0xAB);

TEST_F(UnZipperTest, RebuildStopsAtASizeThatWrapsOrRunsPastTheEnd)
{
    // One local header whose Zip64 compressed size brings the position back to itself (or far past
    // the end); no central directory, so the reader rebuilds from the local headers.
    auto archive = [](std::uint64_t compressedSize) {
        std::string bytes = "PK\3\4";
        // Appends a value of the given number of bytes, lowest byte first, as zip headers store
        // them.
        auto le = [&bytes](std::uint64_t value, int size) {
            for (int i = 0; i < size; ++i)
                bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        // The comma operator runs these calls from left to right, so their order is the order of
        // the header fields.
        le(45, 2), le(0, 2), le(0, 2), le(0x6000, 2), le(0x5A21, 2), le(0, 4);
        // Both 32-bit sizes are 0xFFFFFFFF, which sends the reader to the Zip64 extra field for
        // the real ones: a 4-byte head and two 8-byte sizes, 20 bytes in all.
        le(0xFFFFFFFF, 4), le(0xFFFFFFFF, 4), le(1, 2), le(20, 2);
        bytes += "a";
        le(1, 2), le(16, 2), le(5, 8), le(compressedSize, 8);
        return bytes + "hello";
    };
    // The data starts at byte 51: 30 for the fixed header, 1 for the name and 20 for the extra
    // field. ~51 + 1 is 2^64 - 51, and 51 plus that wraps to 0, where the same header would be
    // found again without end.
    const std::uint64_t headerSize = 30 + 1 + 20;
    for (const std::uint64_t size : {~headerSize + 1, std::uint64_t {1} << 40}) {
        SCOPED_TRACE(size);
        write(path("wrap.zip"), archive(size));
        TUnZipper zipper;
        zipper.SetZipName(path("wrap.zip"));
        zipper.SetDestDir(path("wrap"));
        zipper.DoAll = true;
        // Without a central directory the default mode would throw; this mode makes the reader
        // rebuild from the local headers.
        zipper.IncompleteZipMode = ferlio::TIncompleteZipMode::izAssumeBad;
        EXPECT_EQ(zipper.UnZip(), 0);
        // The header is listed once, so the scan neither returned to it nor gave up before
        // recording it.
        EXPECT_EQ(zipper.Count(), 1);
        EXPECT_FALSE(exists(path("wrap/a")));
    }
}

TEST_F(UnZipperTest, IncompleteArchivesBySeparateDirectoryOrLocalHeaders)
{
    const std::string whole = BuildZip({{"a.txt", "first"}, {"b/c.txt", "second"}});
    // The first central header signature divides the archive: local headers and data before it,
    // the directory and end record from there on.
    const std::size_t central = whole.find("PK\1\2");
    // The local part alone, with its directory stored beside it as "<name>.zfc".
    write(path("split.zip"), whole.substr(0, central));
    write(path("split.zfc"), whole.substr(central));
    EXPECT_EQ(unzip(path("split.zip"), path("zfc")), 2);
    EXPECT_EQ(read(path("zfc/b/c.txt")), "second");

    write(path("cut.zip"), whole.substr(0, central));
    // No cut.zfc lies beside this one, so the default mode reports the archive as incomplete.
    EXPECT_THROW(unzip(path("cut.zip"), path("cut")), ferlio::EIncompleteZip);
    TUnZipper zipper;
    zipper.SetZipName(path("cut.zip"));
    zipper.SetDestDir(path("cut"));
    zipper.RecreateDirs = true;
    zipper.DoAll = true;
    zipper.IncompleteZipMode = ferlio::TIncompleteZipMode::izAssumeNotAZip;
    EXPECT_THROW(zipper.ReadZip(), ferlio::ENotAZipFile);
    // The same object can read again after a failed ReadZip; only the mode has changed.
    zipper.IncompleteZipMode = ferlio::TIncompleteZipMode::izAssumeBad;
    EXPECT_EQ(zipper.UnZip(), 2);
    EXPECT_EQ(read(path("cut/a.txt")), "first");
    // The same name in other letter case keeps what was read.
    zipper.SetZipName(path("CUT.ZIP"));
    // No file CUT.ZIP was written, so a fresh read under that name would have nothing to count
    // where letter case matters.
    EXPECT_EQ(zipper.Count(), 2);
}

TEST_F(UnZipperTest, BadEntriesFailAloneAndKeepTheOldFiles)
{
    const std::string zeros(1 << 20, '\0');
    // A mebibyte of zeros packs to about a thousandth of its size, so a tiny entry can expand
    // enormously.
    const std::string packed = RawDeflate(zeros);
    ASSERT_LT(packed.size(), 1100u);
    std::vector<FixtureEntry> entries = {
        {"good.txt", "good"},
        {"badcrc.txt", "new contents"},
        {"bomb.bin", zeros, 8, packed},
        {"unknown.bin", "x", 99, "x"},
        {"../escape.txt", "out"},
        {"a/../../escape2.txt", "out"},
        {"/abs.txt", "absolute lands inside"},
        {"C:/drive.txt", "drive lands inside"},
        {"b\\win.txt", "backslash folders"},
        {"newbadcrc.txt", "never written"},
    };
    // The overrides below go by position: the last entry, then 1 for badcrc.txt and 2 for
    // bomb.bin. A new entry must not shift them.
    entries.back().crcOverride = 1;
    entries[1].crcOverride = 12345;
    entries[2].sizeOverride = 100; // a small stated size over a large output
    const auto archive = fixture("mixed.zip", entries);
    const std::string dest = path("dest");
    write(dest + "/badcrc.txt", "old contents");
    write(dest + "/bomb.bin", "old bomb");
    EXPECT_EQ(unzip(archive, dest), 4);
    // The six are two bad checksums, the oversized output, the unknown method and the two names
    // that climb out of the folder.
    EXPECT_EQ(zipper_->FailedCount(), 6);
    EXPECT_FALSE(exists(dest + "/newbadcrc.txt"));
    EXPECT_EQ(read(dest + "/good.txt"), "good");
    EXPECT_EQ(read(dest + "/badcrc.txt"), "old contents");
    EXPECT_EQ(read(dest + "/bomb.bin"), "old bomb");
    EXPECT_FALSE(exists(dest + "/unknown.bin"));
    // Both climbing names resolve to the parent of dest, so that is where an escaped file would
    // appear.
    EXPECT_FALSE(exists(path("escape.txt")));
    EXPECT_FALSE(exists(path("escape2.txt")));
    EXPECT_EQ(read(dest + "/abs.txt"), "absolute lands inside");
    EXPECT_EQ(read(dest + "/drive.txt"), "drive lands inside");
    EXPECT_EQ(read(dest + "/b/win.txt"), "backslash folders");
    // Nothing but the targets: no temporary files left behind.
    int files = 0;
    for (const auto &item : std::filesystem::recursive_directory_iterator(dest))
        files += item.is_regular_file();
    // Four extracted files plus the old badcrc.txt and bomb.bin.
    EXPECT_EQ(files, 6);
    const std::string log = errorLog();
    for (const char *text :
         {"bad CRC", "File is larger than uncompressed size!", "Unknown Compression Method", "refused"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST_F(UnZipperTest, GarbledOrCutDataFailsEachMethodAlone)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "entry data " + std::to_string(i % 23) + " for every method\n";
    // 4000 repeatable pseudo-random bytes stand where each decoder expects its compressed stream.
    std::string noise(4000, '\0');
    std::uint32_t seed = 99;
    for (char &c : noise) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    struct Method {
        std::uint16_t method, flags;
        std::string packed;
    } methods[] = {
        {1, 0, ShrinkEncode(text)},          {2, 0, ReduceEncode(text, 1, true)},
        {5, 0, ReduceEncode(text, 4, true)}, {6, 0, ImplodeEncode(text, 0)},
        {6, 6, ImplodeEncode(text, 6)},      {8, 0, RawDeflate(text)},
    };
    std::vector<FixtureEntry> entries = {{"good.txt", "good"}};
    for (const auto &m : methods) {
        const std::string tag = std::to_string(m.method) + "-" + std::to_string(m.flags);
        // The entry states the size and checksum of the real text. Even noise that a decoder
        // accepts as valid codes must then fail on one of those.
        entries.push_back({"noise" + tag, text, m.method, noise, m.flags});
        entries.push_back({"cut" + tag, text, m.method, m.packed.substr(0, m.packed.size() / 2), m.flags});
    }
    const auto archive = fixture("garbled.zip", entries);
    EXPECT_EQ(unzip(archive, path("g")), 1);
    // Six methods with two entries each make 12 failures; good.txt is the one success.
    EXPECT_EQ(zipper_->FailedCount(), static_cast<int>(entries.size()) - 1);
    int files = 0;
    for (const auto &item : std::filesystem::recursive_directory_iterator(path("g")))
        files += item.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(UnZipperTest, ReadOnlyTargetNeedsReplaceReadOnly)
{
    const auto archive = fixture("ro.zip", {{"t.txt", "new"}});
    const std::string target = path("ro/t.txt");
    write(target, "old");
    chmod(target.c_str(), 0444);
    // Overwrite mode Always is not enough for a read-only file: the entry is not extracted and the
    // old contents stay.
    EXPECT_EQ(unzip(archive, path("ro")), 0);
    EXPECT_EQ(read(target), "old");

    TUnZipper zipper;
    zipper.SetZipName(archive);
    zipper.SetDestDir(path("ro/"));
    zipper.OverwriteMode = ferlio::TOverwriteMode::Always;
    zipper.DoAll = true;
    zipper.ReplaceReadOnly = true;
    EXPECT_EQ(zipper.UnZip(), 1);
    EXPECT_EQ(read(target), "new");
}

TEST_F(UnZipperTest, SelectionByPatternsAndOverwriteNever)
{
    const auto archive = fixture("sel.zip", {{"Data/A.DAT", "a"}, {"data/b.txt", "b"}, {"c.dat", "c"}});
    TUnZipper zipper;
    zipper.SetZipName(archive);
    zipper.SetDestDir(path("sel"));
    zipper.OverwriteMode = ferlio::TOverwriteMode::Never;
    // DoAll stays off, so this list selects the entries. The pattern ignores letter case and also
    // covers the folder part, which is why Data/A.DAT matches.
    zipper.FilesList = {"*.dat"};
    write(path("sel/c.dat"), "kept");
    EXPECT_EQ(zipper.UnZip(), 1); // A.DAT lands flat; c.dat exists and is kept
    EXPECT_EQ(read(path("sel/A.DAT")), "a");
    EXPECT_EQ(read(path("sel/c.dat")), "kept");
    EXPECT_FALSE(exists(path("sel/b.txt")));
}

TEST(ZipHelpers, WildcardsAndDosTimeRepair)
{
    // '*' also crosses '/', '?' needs exactly one character, and both '!' and '^' negate a set.
    // The whole text must match: "*a*b" fails on "xaxbc" because of the final c.
    struct Case {
        const char *pattern, *text;
        bool match;
    } cases[] = {
        {"*.dat", "data/a.dat", true}, {"a?c", "abc", true},   {"a?c", "ac", false}, {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},      {"[^a]*", "zzz", true}, {"*", "", true},      {"*a*b", "xaxb", true},
        {"*a*b", "xaxbc", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ferlio::WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;

    auto local = [](int y, int mo, int d, int h, int mi, int s) {
        std::tm t {};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    // Hour 31, minute 63, second 62, day 0, month 15, year 2107.
    const std::uint16_t time = 31 << 11 | 63 << 5 | 31;
    const std::uint16_t date = 127 << 9 | 15 << 5 | 0;
    // Fields out of range are pulled to the nearest allowed value, not carried over: month 15
    // becomes 12, day 0 becomes 1 and hour 31 becomes 23. The year stops at 2099 and the seconds
    // at the even 58.
    EXPECT_EQ(ferlio::DosDateTimeToTime(date, time), local(2099, 12, 1, 23, 59, 58));
    // All zero bits mean month 0 and day 0, which are both raised to 1.
    EXPECT_EQ(ferlio::DosDateTimeToTime(0, 0), local(1980, 1, 1, 0, 0, 0));
}

} // namespace
