/*
 * Feeds blocks made by the test writer to the section and suffix readers and checks options,
 * contents and the number of password requests. The blocks are plain strings in memory, so no
 * library has to be built or loaded. Most section tests go through one helper that starts from
 * default options and a marker version, which lets the rejection tests see whether a refused block
 * changed anything. Damaged input is made by cutting or overwriting a good block.
 */
#include "crashreport/modules/ctdata_block.h"

#include "crashreport/core/crash_module_options.h"
#include "crashreport/tests/ctdata_writer.h"

#include <gtest/gtest.h>

namespace crashtrap {
namespace {

using test::BlockSpec;

// What one read left behind, copied out so that a test can check the result, the effect on the
// options and the number of password calls together.
struct Loaded {
    bool ok = false;
    std::string host;
    TCTDataContents contents;
    int requests = 0;
};

// The two passwords stand for the answers of the module's own handler and of the main module's;
// the reader picks one through viaMain.
Loaded readSection(const std::string &block, bool refreshing = false, bool mainModule = true,
                   std::string ownPassword = {}, std::string mainPassword = {})
{
    Loaded result;
    TCrashModuleOptions options("");
    // A marker that none of the versions used in these tests maps to: if it is still 1 after a
    // failed read, the contents were not written.
    result.contents.dataVersion = 1; // untouched on rejection
    result.ok = ReadSectionBlock(block, options, result.contents, refreshing, mainModule, [&](bool viaMain) {
        ++result.requests;
        return viaMain ? mainPassword : ownPassword;
    });
    // Taken even when the read failed, so a rejected block can be shown to have left the default
    // host in place.
    result.host = options.Values().SmtpHost;
    return result;
}

TEST(CTDataBlock, CurrentSectionBlockGivesOptionsValuesAndDebugData)
{
    BlockSpec spec;
    spec.password = "secret";
    const Loaded r = readSection(test::sectionBlock(spec), false, true, "secret");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.host, "section.example.org");
    EXPECT_EQ(r.contents.dataVersion, 6101);
    EXPECT_EQ(r.contents.valueA, 0x11223344u);
    EXPECT_EQ(r.contents.valueB, 0x55667788u);
    EXPECT_EQ(r.contents.debugData, "debug-bytes");
    EXPECT_TRUE(r.contents.passwordValid);
    EXPECT_EQ(r.contents.password, "secret");
}

TEST(CTDataBlock, PasswordAskedOfOwnThenOfMainHandlers)
{
    struct Case {
        const char *name;
        bool mainModule;
        const char *own, *viaMain;
        bool valid;
        const char *password;
        int requests;
    };
    // The main module's handler is asked only if the own password fails and the block belongs to
    // another module. If neither fits, the first answer is kept: "wrong" is stored, not "bad". A
    // wrong password does not make the read fail.
    const Case cases[] = {
        {"own opens", false, "pw", "other", true, "pw", 1},
        {"main's opens", false, "wrong", "pw", true, "pw", 2},
        {"neither opens", false, "wrong", "bad", false, "wrong", 2},
        {"main module asks once", true, "wrong", "pw", false, "wrong", 1},
    };
    BlockSpec spec;
    spec.password = "pw";
    const std::string block = test::sectionBlock(spec);
    for (const Case &c : cases) {
        const Loaded r = readSection(block, false, c.mainModule, c.own, c.viaMain);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.contents.passwordValid, c.valid) << c.name;
        EXPECT_EQ(r.contents.password, c.password) << c.name;
        EXPECT_EQ(r.requests, c.requests) << c.name;
        EXPECT_EQ(r.contents.debugData, "debug-bytes") << c.name; // names stay enciphered, data is read
    }
}

TEST(CTDataBlock, RefreshingSkipsPasswordAndDebugData)
{
    const Loaded r = readSection(test::sectionBlock(BlockSpec {}), true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.host, "section.example.org");
    // Even the callback is skipped, so a refresh can't trigger a password prompt.
    EXPECT_EQ(r.requests, 0);
    EXPECT_TRUE(r.contents.debugData.empty());
}

TEST(CTDataBlock, VersionsAndHeaderSizes)
{
    struct Case {
        std::uint16_t stored;
        int version; // 0: rejected
        std::string record;
    };
    // Stored three-digit numbers from 600 up are widened, 602 to 6002, while 450 and 440 stay as
    // they are. The record has to be built for the layout of its version.
    const Case cases[] = {
        {602, 6002, test::currentRecord("section.example.org")}, // 16-byte header
        {600, 6000, test::currentRecord("section.example.org")},
        {6101, 6101, test::currentRecord("section.example.org")},
        {6102, 0, test::currentRecord("section.example.org")},   // newer than the library
        {450, 450, test::oldRecord(450, "section.example.org")}, // one deflated payload
        {440, 440, test::oldRecord(440, "section.example.org")}, // raw payload
    };
    for (const Case &c : cases) {
        BlockSpec spec;
        spec.storedVersion = c.stored;
        spec.record = c.record;
        const std::string block = test::sectionBlock(spec);
        const Loaded r = readSection(block);
        EXPECT_EQ(r.ok, c.version != 0) << c.stored;
        // Checked before the branch, so the version query must agree with the mapping for the
        // rejected block too.
        EXPECT_EQ(SectionBlockVersion(block), MapCTDataVersion(c.stored)) << c.stored;
        if (!c.version) {
            // A version that is too new must leave both outputs alone: default host, and the
            // marker 1 set by readSection.
            EXPECT_EQ(r.host, TCrashOptionsRecord {}.SmtpHost);
            EXPECT_EQ(r.contents.dataVersion, 1);
            continue;
        }
        EXPECT_EQ(r.contents.dataVersion, c.version);
        EXPECT_EQ(r.host, "section.example.org") << c.stored;
        EXPECT_EQ(r.contents.debugData, "debug-bytes") << c.stored;
    }
}

TEST(CTDataBlock, DamagedBlocksAreRejectedWithoutEffect)
{
    BlockSpec spec;
    const std::string good = test::sectionBlock(spec);
    // Every truncation: the debug data, the check value, the record or the header is cut.
    for (size_t n = 0; n < good.size(); ++n) {
        // n runs from the empty string to one byte short of the whole block, so a read past any
        // cut would show here. The host check proves that options are not applied before the later
        // parts have been verified.
        const Loaded r = readSection(good.substr(0, n));
        EXPECT_FALSE(r.ok) << n;
        EXPECT_EQ(r.host, TCrashOptionsRecord {}.SmtpHost) << n;
    }
    // Lengths far beyond the block: the tag table, the options record.
    for (size_t at : {16u, 20u}) {
        std::string bad = good;
        // Offset at + 3 is the top byte of a little-endian 32-bit length, so the value becomes at
        // least 0x7f000000. Adding that to a position must not slip past the bounds check.
        bad[at + 3] = '\x7f';
        EXPECT_FALSE(readSection(bad).ok) << at;
    }
    std::string foreign = good;
    // With its first byte changed the block is not recognised, and the version query must refuse
    // it just as the reader does.
    foreign[0] = 0;
    EXPECT_FALSE(readSection(foreign).ok);
    EXPECT_FALSE(SectionBlockVersion(foreign));
    // A debug length beyond the inflated data.
    BlockSpec longDebug;
    std::string block = test::sectionBlock(longDebug);
    std::string debug;
    // Claims 1000 bytes where only the 5 of "short" follow. The stream itself inflates correctly,
    // so the mistake can be noticed only by comparing the length with the inflated size.
    test::put32(debug, 1000);
    debug += "short";
    const size_t checkEnd = block.size() - test::deflated(std::string(4, '\0') + "debug-bytes").size();
    // Keeps everything before the debug data and replaces only that last deflated part.
    block = block.substr(0, checkEnd) + test::deflated(debug);
    EXPECT_FALSE(readSection(block).ok);
}

TEST(CTDataBlock, TagTable)
{
    BlockSpec spec;
    // Deliberately not in ascending order: tag 17 comes after 19 and must still be found, so a
    // lookup can't stop at the first larger number.
    spec.tags = {{16, 0x1000, 5}, {19, 0x2345, 7}, {17, 0x3000, 1}};
    const std::string block = test::sectionBlock(spec);
    EXPECT_EQ(FindCTDataTag(block, 19), 0x2345u);
    EXPECT_EQ(FindCTDataTag(block, 17), 0x3000u);
    EXPECT_FALSE(FindCTDataTag(block, 18));
    EXPECT_FALSE(FindCTDataTag(block.substr(0, 20), 16)); // table cut short
    spec.storedVersion = 440;
    spec.record = test::oldRecord(440, "x");
    EXPECT_FALSE(FindCTDataTag(test::sectionBlock(spec), 16)); // no table before version 500
}

TEST(CTDataBlock, SuffixBlock)
{
    BlockSpec spec;
    spec.record = test::currentRecord("suffix.example.org");
    // The literal is split because E is a hexadecimal digit: written in one piece, "\x7fE" would
    // be read as a single escape. The leading bytes also show that the block is located from the
    // end of the file.
    const std::string file = std::string("\x7f"
                                         "ELF-some-module-bytes") +
                             test::suffixBlock(spec);
    TCrashModuleOptions options("");
    TCTDataContents contents;
    ASSERT_TRUE(ReadSuffixBlock(file, options, contents, false));
    EXPECT_EQ(options.Values().SmtpHost, "suffix.example.org");
    EXPECT_EQ(contents.dataVersion, 6101);
    EXPECT_EQ(contents.valueB, 0x55667788u);
    EXPECT_EQ(contents.debugData, "debug-bytes");
    EXPECT_EQ(SuffixBlockVersion(file), 6101);

    // Fresh contents are needed, as the earlier ones already hold debug data and could not show
    // that a refresh skips it.
    TCTDataContents refreshed;
    ASSERT_TRUE(ReadSuffixBlock(file, options, refreshed, true));
    EXPECT_TRUE(refreshed.debugData.empty());

    std::string tooLong = file;
    // The fifth byte from the end is the top byte of the block length, which lies in front of the
    // last four bytes.
    tooLong[tooLong.size() - 5] = '\x7f'; // block length beyond the file
    EXPECT_FALSE(ReadSuffixBlock(tooLong, options, contents, false));
    EXPECT_FALSE(SuffixBlockVersion(tooLong));
    // Tails of 0 to 7 bytes are too short for the length and the four bytes after it, so the
    // reader must check the size before it looks back from the end.
    for (size_t n = 0; n < 8; ++n)
        EXPECT_FALSE(ReadSuffixBlock(file.substr(file.size() - n), options, contents, false));

    spec.storedVersion = 6102;
    // A new object, since options already carries the suffix host and could not prove that a
    // rejected block changes nothing.
    TCrashModuleOptions untouched("");
    EXPECT_FALSE(ReadSuffixBlock(test::suffixBlock(spec), untouched, contents, false));
    EXPECT_EQ(untouched.Values().SmtpHost, TCrashOptionsRecord {}.SmtpHost);
}

} // namespace
} // namespace crashtrap
