/*
 * Runs IniFile against real files in a temporary folder: each test writes exact bytes, reads or
 * changes them through the class, then compares the values returned or the bytes left on disk. The
 * fixture supplies the path and raw file access that bypasses IniFile, so a fault in its reading
 * cannot hide one in its writing. An IniFile reads its file only when made, so the tests write the
 * file first and make a new object when they want to see what was really saved.
 */
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::string write(const std::string &contents)
    {
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string does not allow.
        EXPECT_TRUE(platform::writeFileAtomically(path, contents));
        return path;
    }
    // The marker keeps a file that does not exist apart from an empty one.
    std::string contents() { return platform::readFile(path).value_or("<missing>"); }

    QTemporaryDir dir;
    // Must stay declared after dir, whose path it takes during initialisation. Nothing is created
    // here, so a test that skips write() starts with no file.
    std::string path = dir.path().toStdString() + "/User.ini";
};

TEST_F(IniFileTest, ReadsLikePrivateProfileFiles)
{
    write("; comment\r\n[Options]\r\n  Volume = 80 \r\nvolume=10\r\nName=\"quoted\"\r\nHex=0x1F\r\nBad=12a\r\n"
          "[options]\r\nVolume=5\r\nOther=1\r\n[Empty]\n");
    platform::IniFile ini(path);
    EXPECT_EQ(ini.readInteger("OPTIONS", "VOLUME", -1), 80); // first duplicate, any case
    EXPECT_EQ(ini.readString("Options", "Name"), "quoted");
    EXPECT_EQ(ini.readInteger("Options", "Hex", 0), 31);
    // "12a" is rejected as a whole: the result is the default 7, not the leading 12.
    EXPECT_EQ(ini.readInteger("Options", "Bad", 7), 7);
    EXPECT_EQ(ini.readString("Options", "Other", "def"), "def"); // in the second, shadowed section
    EXPECT_EQ(ini.readString("Missing", "x", "def"), "def");
    EXPECT_TRUE(ini.sectionExists("empty"));
    EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Options", "Empty"}));
    EXPECT_EQ(ini.readSection("Options"), (std::vector<std::string>{"Volume", "Name", "Hex", "Bad"}));
    EXPECT_TRUE(ini.readBool("Options", "Volume", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("Options", "Volume", 0), 80.0);
}

TEST_F(IniFileTest, EveryWrittenValueReadsBack)
{
    // Blanks at the edges and matching quotes are lost on a plain read, so these values survive
    // only if the writer protects them. The lone and the half-open quote must come back unchanged
    // too.
    const char *values[] = {" Blue ",   "Blue ", "\tx",        "\"quoted\"", "'single'",
                            "\"",        "\"half", "a \"b\" c", "",           " "};
    for (const char *value : values) {
        SCOPED_TRACE(value);
        {
            platform::IniFile ini(path);
            ASSERT_TRUE(ini.writeString("Skin", "SkinName", value));
        }
        // A new object has to take the value from disk. The default "def" shows that an empty
        // value reads back as an existing empty one, not as a missing key.
        EXPECT_EQ(platform::IniFile(path).readString("Skin", "SkinName", "def"), value);
    }
    platform::IniFile ini(path);
    ASSERT_TRUE(ini.writeString("Skin", "SkinName", "Blue"));
    // A value that needs no protection is stored bare. The ten writes before it replaced the same
    // line, so one section and one key remain.
    EXPECT_EQ(contents(), "[Skin]\r\nSkinName=Blue\r\n");
}

TEST_F(IniFileTest, WritesInPlaceKeepingOrderAndComments)
{
    write("; top\n[A]\nx=1\n\n[B]\n; keep me\ny=2\n");
    platform::IniFile ini(path);
    ASSERT_TRUE(ini.writeString("a", "X", "10"));
    ASSERT_TRUE(ini.writeString("A", "z", "3"));
    ASSERT_TRUE(ini.writeInteger("C", "w", 4));
    // z lands straight after x, ahead of the blank line that separates the sections, while the new
    // section C goes to the end. The key keeps its spelling x although it was written as X, and
    // the LF input comes out with CR LF throughout.
    EXPECT_EQ(contents(), "; top\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\n; keep me\r\ny=2\r\n[C]\r\nw=4\r\n");
    ASSERT_TRUE(ini.deleteKey("B", "y"));
    ASSERT_TRUE(ini.eraseSection("A"));
    // Erasing A takes its header, its keys and the blank line before [B], but not the comment
    // above it. The comment in B outlives the key below it.
    EXPECT_EQ(contents(), "; top\r\n[B]\r\n; keep me\r\n[C]\r\nw=4\r\n");
    EXPECT_EQ(platform::IniFile(path).readInteger("C", "W", 0), 4);
}

TEST_F(IniFileTest, BatchSavesOnce)
{
    platform::IniFile ini(path);
    ini.beginBatch();
    ini.writeString("S", "a", "1");
    ini.writeString("S", "b", "2");
    // Both writes have succeeded in memory, yet the file must not exist until endBatch().
    EXPECT_EQ(contents(), "<missing>");
    ASSERT_TRUE(ini.endBatch());
    EXPECT_EQ(contents(), "[S]\r\na=1\r\nb=2\r\n");
}

TEST_F(IniFileTest, UntrustedFileReadsEmptyAndIsNeverOverwritten)
{
    // The length is needed: 5 + 5 bytes of text and 3 control bytes make 13. Without it the string
    // would end at the NUL and the file would be ordinary text.
    const std::string binary("[A]\r\nx=1\r\n\0\x01\x02", 13);
    write(binary);
    platform::IniFile ini(path);
    EXPECT_FALSE(ini.usable());
    EXPECT_EQ(ini.readString("A", "x", "def"), "def");
    EXPECT_FALSE(ini.writeString("A", "x", "2"));
    EXPECT_EQ(contents(), binary);
}

TEST_F(IniFileTest, IntegersTakeOneSignAndFitThirtyTwoBits)
{
    // The default 99 marks a rejected text. 4294967295 fills 32 bits and wraps to -1, while
    // 4294967296 needs a 33rd bit and is rejected. The long "--" row leaves the smallest 64-bit
    // number after its first sign, and negating that would overflow.
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"-5", -5},
        {"+7", 7},
        {"$ff", 255},
        {"-0x10", -16},
        {"4294967295", -1}, // a 32-bit pattern, as the stored hotkeys and colours use
        {"4294967296", 99},
        {"--5", 99},
        {"+-5", 99},
        {"--9223372036854775808", 99},
        {"-", 99},
        {"0x", 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write(std::string("[A]\r\nx=") + c.text + "\r\n");
        EXPECT_EQ(platform::IniFile(path).readInteger("A", "x", 99), c.expected);
    }
}

TEST_F(IniFileTest, OddButReadableFiles)
{
    // The expected text is UTF-8 whatever the file used: the single byte E9 of the legacy code
    // page becomes C3 A9.
    struct Case {
        std::string contents;
        const char *expected;
    } cases[] = {
        {"", "def"},
        {"[A]\rx=cr\r", "cr"},             // CR-only line ends
        {"\xEF\xBB\xBF[A]\nx=bom\n", "bom"}, // UTF-8 BOM
        {"[A]\r\nx=caf\xE9\r\n", "caf\xC3\xA9"}, // legacy code page
        {"[A\r\nx=broken\r\n", "def"},       // unclosed header
        {"x=outside\r\n[A]\r\n", "def"},
    };
    for (const auto &c : cases) {
        write(c.contents);
        EXPECT_EQ(platform::IniFile(path).readString("A", "x", "def"), c.expected) << c.contents;
    }
}

// Lookups after reads and after each kind of change find what a scan of the file from the top finds.
TEST_F(IniFileTest, LookupsFollowTheFileThroughChanges)
{
    using Change = std::function<void(platform::IniFile &)>;
    // An empty change makes a read-only case. The expected value and sectionKeys describe the
    // state after the change.
    struct Case {
        const char *name;
        std::string contents;
        Change change;
        const char *section;
        const char *key;
        const char *expected; // nullptr: the key is not there
        std::vector<std::string> sectionKeys;
    } cases[] = {
        {"first of repeated sections", "[A]\nx=1\n[B]\ny=2\n[a]\nx=3\nz=4\n", {}, "A", "z", nullptr, {"x"}},
        {"case and blanks in names",
         "[  Mixed Case ]\n  My Key = v\n",
         {},
         " mixed CASE",
         "my key ",
         "v",
         {"My Key"}},
        {"header with blanks and a comment", "  [ A ] ; note\nx=1\n", {}, "a", "X", "1", {"x"}},
        {"commented header is none", "[A]\nx=1\n;[B]\ny=2\n", {}, "A", "y", "2", {"x", "y"}},
        {"empty section name", "[]\nx=e\n[A]\n", {}, "", "x", "e", {"x"}},
        {"keys before any section", "x=outside\n[A]\nx=in\n", {}, "A", "x", "in", {"x"}},
        {"keys before any section only", "x=outside\n", {}, "", "x", nullptr, {}},
        {"repeated key", "[A]\nx=1\nX=2\ny=3\n", {}, "A", "x", "1", {"x", "y"}},
        {"write adds a section",
         "[A]\nx=1\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.writeString("B", "y", "2")); },
         "b",
         "Y",
         "2",
         {"y"}},
        {"write adds a key to the first of repeated sections",
         "[A]\nx=1\n[B]\n[A]\nz=9\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.writeString("a", "z", "5")); },
         "A",
         "z",
         "5",
         {"x", "z"}},
        {"write before a later section",
         "[A]\nx=1\n\n[B]\ny=2\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.writeString("A", "w", "0")); },
         "B",
         "y",
         "2",
         {"y"}},
        {"write replaces a value",
         "[A]\nx=1\ny=2\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.writeString("A", "X", "7")); },
         "A",
         "x",
         "7",
         {"x", "y"}},
        {"erase uncovers a repeated section",
         "[A]\nx=1\n[B]\ny=2\n[A]\nx=3\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.eraseSection("A")); },
         "A",
         "x",
         "3",
         {"x"}},
        {"erase moves later sections",
         "[A]\nx=1\n[B]\ny=2\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.eraseSection("a")); },
         "B",
         "y",
         "2",
         {"y"}},
        {"delete uncovers a repeated key",
         "[A]\nx=1\nx=2\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.deleteKey("A", "x")); },
         "A",
         "x",
         "2",
         {"x"}},
        {"delete the last key",
         "[A]\nx=1\n[B]\n",
         [](platform::IniFile &ini) { ASSERT_TRUE(ini.deleteKey("A", "x")); },
         "A",
         "x",
         nullptr,
         {}},
        {"changes inside a batch",
         "[A]\nx=1\n",
         [](platform::IniFile &ini) {
             // C is appended, A removed and then added again behind C, all before anything is
             // saved, so lookups between these steps must follow the lines in memory.
             ini.beginBatch();
             ASSERT_TRUE(ini.writeString("C", "c", "3"));
             ASSERT_TRUE(ini.eraseSection("A"));
             ASSERT_TRUE(ini.writeString("A", "a", "4"));
             ASSERT_TRUE(ini.endBatch());
         },
         "A",
         "a",
         "4",
         {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.contents);
        platform::IniFile ini(path);
        // A read before the change, so that whatever it learnt about the file is put to the test.
        ini.readString(c.section, c.key);
        ini.readSection("B");
        if (c.change)
            c.change(ini);
        // valueExists() is checked as well because a missing key and a stored "def" would read the
        // same.
        auto check = [&c](const platform::IniFile &read) {
            EXPECT_EQ(read.readString(c.section, c.key, "def"), c.expected ? c.expected : "def");
            EXPECT_EQ(read.valueExists(c.section, c.key), c.expected != nullptr);
            EXPECT_EQ(read.readSection(c.section), c.sectionKeys);
        };
        {
            SCOPED_TRACE("same object");
            check(ini);
        }
        SCOPED_TRACE("read again");
        // Each change has saved by now, so a new object must agree with the one that made it.
        check(platform::IniFile(path));
    }
}

} // namespace
