#include "recording/id3_tag.h"

#include "foundation/log.h"
#include "recording/id3_genres.h"
#include "recording/id3v2_format.h"
#include "recording/tests/recording_test_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

// Stands for the audio: bytes that no tag edit may change.
const std::string kAudio = [] {
    std::string audio;
    for (int i = 0; i < 5000; ++i)
        audio.push_back(static_cast<char>((i * 31) & 0xFF));
    return "\xFF\xFB\x90\x64" + audio;
}();

// Runs a mutagen script on one file; the script sees the path as `path`.
CommandResult mutagen(const TempAppFolder &folder, const std::string &path, const std::string &script)
{
    writeBytes(folder.file("script.py"),
               "import sys\nimport mutagen.id3 as id3\n"
               "globals().update({k: getattr(id3, k) for k in dir(id3) if k[0] != '_'})\n"
               "path = sys.argv[1]\n" +
                   script);
    return runCommand("/usr/bin/python3 " + quoted(folder.file("script.py")) + " " + quoted(path));
}

bool haveMutagen()
{
    return runCommand("/usr/bin/python3 -c 'import mutagen'").exitCode == 0;
}

void fillV2(TID3Tag &tag, const std::string &suffix)
{
    tag.V2Title = "Title" + suffix;
    tag.V2Artist = "Artist" + suffix;
    tag.V2Album = "Album" + suffix;
    tag.V2Year = "2001";
    tag.V2Comment = "Comment" + suffix;
    tag.V2Genre = "Blues";
    tag.V2Composer = "Composer" + suffix;
    tag.V2OrigArtist = "Orig" + suffix;
    tag.V2Copyright = "Copy" + suffix;
    tag.V2URL = "http://example.org/" + suffix;
    tag.V2Encodedby = "Enc" + suffix;
    tag.V2Track = "7";
}

std::size_t textsLength(const TID3Tag &tag)
{
    std::size_t sum = 0;
    for (const TID3Text *t :
         {&tag.V2Title, &tag.V2Artist, &tag.V2Album, &tag.V2Year, &tag.V2Comment, &tag.V2Genre,
          &tag.V2Composer, &tag.V2OrigArtist, &tag.V2Copyright, &tag.V2URL, &tag.V2Encodedby, &tag.V2Track})
        sum += t->str().size();
    return sum;
}

std::string tagOf(const std::string &path, std::size_t *tagArea = nullptr)
{
    const std::string bytes = readBytes(path);
    const auto header = ParseID3v2Header(bytes);
    if (tagArea)
        *tagArea = header ? header->size + 10 : 0;
    return bytes;
}

TEST(ID3Tag, GenreNumbers)
{
    TempAppFolder folder;
    std::vector<std::string> list;
    GetID3GenreList(list);
    ASSERT_EQ(list.size(), 127u);
    EXPECT_EQ(list[0], "");
    EXPECT_EQ(list[1], "Blues");
    EXPECT_EQ(list[126], "Dance Hall");
    struct Case {
        const char *genre;
        int stored;
        const char *readBack;
    } cases[] = {{"Blues", 0, "Blues"},
                 {"Dance Hall", 125, "Dance Hall"},
                 {"", 255, ""},
                 {"dance hall", 125, "Dance Hall"},
                 {"Polka-Techno", 255, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.genre);
        writeBytes(folder.file("g.mp3"), kAudio);
        TID3Tag tag;
        tag.FileName = folder.file("g.mp3");
        tag.V1Title = "x";
        tag.V1Genre = c.genre;
        ASSERT_TRUE(tag.WriteID3v1());
        const std::string bytes = readBytes(folder.file("g.mp3"));
        EXPECT_EQ(static_cast<unsigned char>(bytes.back()), c.stored);
        ASSERT_TRUE(tag.ReadID3v1());
        EXPECT_EQ(tag.V1Genre.str(), c.readBack);
    }
}

TEST(ID3Tag, Version1RoundTripAndMutagen)
{
    TempAppFolder folder;
    const std::string path = folder.file("a.mp3");
    writeBytes(path, kAudio);
    TID3Tag tag;
    tag.FileName = path;
    EXPECT_FALSE(tag.ReadID3v1());
    tag.V1Title = "A title that is longer than thirty bytes";
    tag.V1Artist = "Artist";
    tag.V1Album = "Album";
    tag.V1Year = "1999";
    tag.V1Comment = "Comment";
    tag.V1Genre = "Jazz";
    ASSERT_TRUE(tag.WriteID3v1());
    EXPECT_FALSE(tag.V1Changed());
    EXPECT_EQ(readBytes(path), kAudio + readBytes(path).substr(kAudio.size()));
    EXPECT_EQ(std::filesystem::file_size(path), kAudio.size() + 128);

    TID3Tag again;
    again.FileName = path;
    ASSERT_TRUE(again.ReadID3v1());
    EXPECT_EQ(again.V1Title.str(), "A title that is longer than th");
    EXPECT_EQ(again.V1Year.str(), "1999");
    EXPECT_EQ(again.V1Genre.str(), "Jazz");
    // A second write replaces the tag in place.
    again.V1Artist = "Other";
    ASSERT_TRUE(again.WriteID3v1());
    EXPECT_EQ(std::filesystem::file_size(path), kAudio.size() + 128);

    if (haveMutagen()) {
        const CommandResult r =
            mutagen(folder, path, "t = ID3(path)\nprint(t['TIT2'], t['TPE1'], t['TCON'])\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "A title that is longer than th Other Jazz\n");
    }
    ASSERT_TRUE(again.DeleteID3v1());
    EXPECT_EQ(readBytes(path), kAudio);
}

// Runs a test in Chinese (code page 936) and gives the next test back the language it had.
class ID3TagInChinese : public ::testing::Test {
protected:
    void SetUp() override { SetCurLanguage("chs"); }
    void TearDown() override { SetCurLanguage(language_); }

private:
    const std::string language_ = CurLanguage();
};

// Version 1 texts are in the language's code page; a two-byte character is never cut in half.
TEST_F(ID3TagInChinese, Version1CutsWholeCharacters)
{
    TempAppFolder folder;
    std::string fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += "电";
    struct Case {
        std::string title;
        std::string readBack;
    } cases[] = {
        {fifteen, fifteen},                                           // 30 bytes: fits
        {"a" + fifteen, "a" + fifteen.substr(0, fifteen.size() - 3)}, // 31 bytes: one character less
        {std::string(40, 'x'), std::string(30, 'x')},
    };
    for (const Case &c : cases) {
        writeBytes(folder.file("cp.mp3"), kAudio);
        TID3Tag tag;
        tag.FileName = folder.file("cp.mp3");
        tag.V1Title = c.title;
        tag.V1Artist = "艺术家";
        ASSERT_TRUE(tag.WriteID3v1());
        TID3Tag again;
        again.FileName = tag.FileName;
        ASSERT_TRUE(again.ReadID3v1());
        EXPECT_EQ(again.V1Title.str(), c.readBack);
        EXPECT_EQ(again.V1Artist.str(), "艺术家");
    }
}

TEST(ID3Tag, Version2IntoUntaggedFileInsertsNeededPlusTen)
{
    TempAppFolder folder;
    const std::string path = folder.file("b.mp3");
    writeBytes(path, kAudio);
    TID3Tag tag;
    tag.FileName = path;
    EXPECT_FALSE(tag.ReadID3v2());
    fillV2(tag, "");
    const std::size_t needed =
        textsLength(tag) + 147; // one byte more than the classic tag: the URL's terminator
    ASSERT_TRUE(tag.WriteID3v2());
    std::size_t area = 0;
    const std::string bytes = tagOf(path, &area);
    EXPECT_EQ(area, needed + 10);
    EXPECT_EQ(bytes.size(), kAudio.size() + needed + 10);
    EXPECT_EQ(bytes.substr(area), kAudio);
    EXPECT_EQ(bytes.substr(0, 6), std::string("ID3\x03\0\0", 6));

    TID3Tag again;
    again.FileName = path;
    ASSERT_TRUE(again.ReadID3v2());
    EXPECT_EQ(again.V2Title.str(), "Title");
    EXPECT_EQ(again.V2Comment.str(), "Comment");
    EXPECT_EQ(again.V2URL.str(), "http://example.org/");
    EXPECT_EQ(again.V2Track.str(), "7");
    EXPECT_FALSE(again.V2Changed());

    // A shorter text fits the existing area: rewritten in place.
    again.V2Title = "T";
    ASSERT_TRUE(again.WriteID3v2());
    EXPECT_EQ(tagOf(path).size(), bytes.size());
    EXPECT_EQ(tagOf(path).substr(area), kAudio);

    ASSERT_TRUE(again.DeleteID3v2());
    EXPECT_EQ(readBytes(path), kAudio);
}

TEST(ID3Tag, MutagenReadsOurVersion2Tags)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen missing";
    TempAppFolder folder;
    const std::string path = folder.file("c.mp3");
    writeBytes(path, kAudio);
    TID3Tag tag;
    tag.FileName = path;
    fillV2(tag, "");
    tag.V2Title = "电台 Ünïcode";
    tag.V2Comment = "Kommentar ä";
    ASSERT_TRUE(tag.WriteID3v2());
    const CommandResult r =
        mutagen(folder, path,
                "t = ID3(path, translate=False)\n"
                "print(t.version)\n"
                "for k in ['TRCK','TENC','TCOP','TOPE','TCOM','TCON','TYER','TALB','TPE1','TIT2']:\n"
                "    print(k, t[k].text[0])\n"
                "print('COMM', t.getall('COMM')[0].lang, repr(t.getall('COMM')[0].desc), "
                "t.getall('COMM')[0].text[0])\n"
                "print('WXXX', repr(t.getall('WXXX')[0].desc), t.getall('WXXX')[0].url)\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "(2, 3, 0)\nTRCK 7\nTENC Enc\nTCOP Copy\nTOPE Orig\nTCOM Composer\nTCON Blues\n"
                        "TYER 2001\nTALB Album\nTPE1 Artist\nTIT2 电台 Ünïcode\nCOMM eng '' Kommentar ä\n"
                        "WXXX '' http://example.org/\n");
}

// Tags of other programs: every field is read, and a rewrite keeps the frames this class does not
// manage and the audio.
TEST(ID3Tag, ReadsMutagenTagsAndKeepsForeignFrames)
{
    if (!haveMutagen())
        GTEST_SKIP() << "python3-mutagen missing";
    TempAppFolder folder;
    struct Case {
        const char *name;
        const char *save;
    } cases[] = {{"v2.3", "t.save(path, v2_version=3)"}, {"v2.4", "t.save(path)"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("m.mp3");
        writeBytes(path, kAudio);
        const CommandResult made = mutagen(
            folder, path,
            "t = ID3()\n"
            "t.add(TIT2(encoding=3, text='Mutagen 标题'))\nt.add(TPE1(encoding=0, text='Artiste é'))\n"
            "t.add(TALB(encoding=1, text='Album'))\nt.add(TDRC(encoding=0, text='1987'))\n"
            "t.add(TCON(encoding=0, text='Rock'))\nt.add(TRCK(encoding=0, text='3/9'))\n"
            "t.add(COMM(encoding=3, lang='eng', desc='iTunNORM', text='norm'))\n"
            "t.add(COMM(encoding=1, lang='eng', desc='', text='Hello'))\n"
            "t.add(WXXX(encoding=0, desc='', url='http://x.org/'))\n"
            "t.add(APIC(encoding=0, mime='image/png', type=3, desc='cover', data=b'PNGDATA' * 100))\n"
            "t.add(TXXX(encoding=3, desc='REPLAYGAIN', text='-3 dB'))\n" +
                std::string(c.save) + "\n");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        std::size_t area = 0;
        ASSERT_EQ(tagOf(path, &area).substr(area), kAudio);

        TID3Tag tag;
        tag.FileName = path;
        ASSERT_TRUE(tag.ReadID3v2());
        EXPECT_EQ(tag.V2Title.str(), "Mutagen 标题");
        EXPECT_EQ(tag.V2Artist.str(), "Artiste é");
        EXPECT_EQ(tag.V2Album.str(), "Album");
        EXPECT_EQ(tag.V2Year.str(), "1987");
        EXPECT_EQ(tag.V2Genre.str(), "Rock");
        EXPECT_EQ(tag.V2Track.str(), "3/9");
        EXPECT_EQ(tag.V2Comment.str(), "Hello");
        EXPECT_EQ(tag.V2URL.str(), "http://x.org/");

        tag.V2Title = std::string(3000, 'L'); // forces the tag to grow
        ASSERT_TRUE(tag.WriteID3v2());
        ASSERT_EQ(tagOf(path, &area).substr(area), kAudio);
        const CommandResult r =
            mutagen(folder, path,
                    "t = ID3(path, translate=False)\n"
                    "print(len(t['TIT2'].text[0]), t['TYER'].text[0], t['TPE1'].text[0])\n"
                    "print(t.getall('APIC')[0].data == b'PNGDATA' * 100, t['TXXX:REPLAYGAIN'].text[0],\n"
                    "      int(t['TXXX:REPLAYGAIN'].encoding))\n"
                    "print(sorted((c.desc, c.text[0]) for c in t.getall('COMM')))\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Version 2.3 has no UTF-8: the kept frame is UTF-16 in both cases.
        EXPECT_EQ(r.output, "3000 1987 Artiste é\nTrue -3 dB 1\n[('', 'Hello'), ('iTunNORM', 'norm')]\n");
    }
}

TEST(ID3Tag, Version1StaysAtTheEndAfterVersion2Edits)
{
    TempAppFolder folder;
    const std::string path = folder.file("d.mp3");
    writeBytes(path, kAudio);
    TID3Tag tag;
    tag.FileName = path;
    tag.V1Title = "one";
    ASSERT_TRUE(tag.WriteID3v1());
    ASSERT_TRUE(tag.ReadID3v1());
    // Modify twice without reading again: version 2 first (the file grows at its start), then version 1.
    fillV2(tag, "");
    ASSERT_TRUE(tag.WriteID3v2());
    tag.V1Title = "two";
    ASSERT_TRUE(tag.WriteID3v1());
    std::size_t area = 0;
    const std::string bytes = tagOf(path, &area);
    ASSERT_EQ(bytes.size(), area + kAudio.size() + 128);
    EXPECT_EQ(bytes.substr(area, kAudio.size()), kAudio);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 6), "TAGtwo");
    ASSERT_TRUE(tag.DeleteID3v2());
    ASSERT_TRUE(tag.DeleteID3v1());
    EXPECT_EQ(readBytes(path), kAudio);
}

TEST(ID3Tag, HeaderSizeIsSynchsafe)
{
    const auto header = ParseID3v2Header(std::string("ID3\x03\0\0\0\0\x02\x2C", 10));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, 300u);
    EXPECT_EQ(EncodeSynchsafe(300), std::string("\0\0\x02\x2C", 4));
    EXPECT_FALSE(ParseID3v2Header(std::string("ID3\x03\0\0\x80\0\0\0", 10)));
}

TEST(ID3Tag, Version2TagOf300BytesIsReadFully)
{
    TempAppFolder folder;
    const std::uint8_t none[2] {};
    std::string frames = EncodeID3v2Frame("TIT2", none, std::string(1, '\0') + "Three hundred") +
                         EncodeID3v2Frame("TPE1", none, std::string(1, '\0') + "Artist");
    frames.resize(300, '\0');
    writeBytes(folder.file("e.mp3"), std::string("ID3\x03\0\0\0\0\x02\x2C", 10) + frames + kAudio);
    TID3Tag tag;
    tag.FileName = folder.file("e.mp3");
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V2Title.str(), "Three hundred");
    EXPECT_EQ(tag.V2Artist.str(), "Artist");
}

// Older writers put the location of WXXX right after the encoding byte, without a description.
TEST(ID3Tag, ReadsAURLFrameWithoutADescription)
{
    TempAppFolder folder;
    const std::uint8_t none[2] {};
    struct Case {
        const char *name;
        std::string data;
        const char *url;
    } cases[] = {
        {"bare", std::string(1, '\0') + "http://old.example/", "http://old.example/"},
        {"empty description", std::string(2, '\0') + "http://new.example/", "http://new.example/"},
        {"described", std::string(1, '\0') + "home" + std::string(1, '\0') + "http://d.example/",
         "http://d.example/"},
        {"description only", std::string(1, '\0') + "home" + std::string(1, '\0'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = EncodeID3v2Frame("WXXX", none, c.data);
        writeBytes(folder.file("w.mp3"),
                   "ID3\x03" + std::string(2, '\0') + EncodeSynchsafe(frames.size()) + frames + kAudio);
        TID3Tag tag;
        tag.FileName = folder.file("w.mp3");
        ASSERT_TRUE(tag.ReadID3v2());
        EXPECT_EQ(tag.V2URL.str(), c.url);
    }
}

// A tag that grows replaces the file the link points at; the link stays.
TEST(ID3Tag, ALinkedFileIsTaggedThroughItsLink)
{
    TempAppFolder folder;
    const std::string target = folder.file("target.mp3");
    const std::string link = folder.file("link.mp3");
    writeBytes(target, kAudio);
    std::filesystem::create_symlink(target, link);
    TID3Tag tag;
    tag.FileName = link;
    fillV2(tag, "");
    ASSERT_TRUE(tag.WriteID3v2());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::size_t area = 0;
    EXPECT_EQ(tagOf(target, &area).substr(area), kAudio);
    EXPECT_GT(area, 0u);
    ASSERT_TRUE(tag.DeleteID3v2());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(target), kAudio);
}

TEST(ID3Tag, AFrameClaimingTooMuchStopsAtTheTagEnd)
{
    TempAppFolder folder;
    const std::string frame = std::string("TIT2\0\0\x03\xE8\0\0", 10) + std::string(1, '\0') + "cut";
    writeBytes(folder.file("f.mp3"),
               "ID3\x03" + std::string(2, '\0') + EncodeSynchsafe(frame.size()) + frame + "AUDIO");
    TID3Tag tag;
    tag.FileName = folder.file("f.mp3");
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V2Title.str(), "cut");
}

TEST(ID3Tag, BadFilesFailWithoutDamage)
{
    TempAppFolder folder;
    ResetLogForTesting();
    const std::string hugeTag =
        "ID3\x03" + std::string(2, '\0') + std::string("\x7F\x7F\x7F\x7F", 4) + kAudio;
    const std::string notSynchsafe = "ID3\x03" + std::string(2, '\0') + std::string("\x80\0\0\0", 4) + kAudio;
    const std::string version22 =
        "ID3\x02" + std::string(2, '\0') + EncodeSynchsafe(10) + std::string("TT2\0\0\x04\0abc", 10) + kAudio;
    struct Case {
        const char *name;
        std::string bytes;
        bool readable;
    } cases[] = {{"empty", "", false},
                 {"2 GB tag size", notSynchsafe, false},
                 {"256 MB tag size", hugeTag, true},
                 {"version 2.2", version22, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("bad.mp3");
        writeBytes(path, c.bytes);
        TID3Tag tag;
        tag.FileName = path;
        EXPECT_EQ(tag.ReadID3v2(), c.readable);
        EXPECT_FALSE(tag.ReadID3v1());
        if (!c.bytes.empty()) {
            fillV2(tag, "");
            EXPECT_FALSE(tag.WriteID3v2());
            EXPECT_EQ(c.name == std::string("version 2.2"), tag.DeleteID3v2());
        }
        if (c.name != std::string("version 2.2")) {
            EXPECT_EQ(readBytes(path), c.bytes);
        }
    }
    // A folder and a read-only file.
    TID3Tag tag;
    tag.FileName = folder.path();
    EXPECT_FALSE(tag.ReadID3v1());
    EXPECT_FALSE(tag.ReadID3v2());
    tag.V1Title = "x";
    EXPECT_FALSE(tag.WriteID3v1());
    const std::string readOnly = folder.file("ro.mp3");
    writeBytes(readOnly, kAudio);
    ::chmod(readOnly.c_str(), 0444);
    tag.FileName = readOnly;
    fillV2(tag, "ro");
    EXPECT_FALSE(tag.WriteID3v2());
    EXPECT_FALSE(tag.WriteID3v1());
    EXPECT_EQ(readBytes(readOnly), kAudio);
    const std::string errors = readBytes(ErrorLogFileName());
    EXPECT_NE(errors.find("TID3Tag.WriteID3v2(" + readOnly + "): the file is read-only"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("the tag size is damaged"), std::string::npos) << errors;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".mp3."), std::string::npos) << "temporary file left";
}

TEST(ID3Tag, AVersion2SizeReachingIntoVersion1LosesNeither)
{
    TempAppFolder folder;
    const std::string path = folder.file("overlap.mp3");
    const std::uint8_t none[2] {};
    const std::string title = EncodeID3v2Frame("TIT2", none, std::string(1, '\0') + "old");
    const std::string v1 = "TAG" + std::string("kept") + std::string(121, '\0');
    // The stated size covers the audio and the first bytes of the version 1 tag.
    const std::string body = title + kAudio;
    const std::string file =
        "ID3\x03" + std::string(2, '\0') + EncodeSynchsafe(body.size() + 10) + body + v1;
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        writeBytes(path, file);
        TID3Tag tag;
        tag.FileName = path;
        ASSERT_TRUE(tag.ReadID3v1());
        EXPECT_EQ(tag.V1Title.str(), "kept");
        fillV2(tag, "");
        EXPECT_FALSE(remove ? tag.DeleteID3v2() : tag.WriteID3v2());
        EXPECT_EQ(readBytes(path), file);
        ASSERT_TRUE(tag.ReadID3v1());
        EXPECT_EQ(tag.V1Title.str(), "kept");
    }
}

// Rewriting these would lose or garble what they hold, so they are left alone.
TEST(ID3Tag, WriteRefusesTagLayoutsItCannotKeep)
{
    TempAppFolder folder;
    const std::uint8_t none[2] {};
    const std::uint8_t grouped[2] {0, 0x40};
    const std::string title = EncodeID3v2Frame("TIT2", none, std::string(1, '\0') + "old");
    const auto tag = [](char major, char flags, const std::string &body) {
        return "ID3" + std::string {major, '\0', flags} + EncodeSynchsafe(body.size()) + body;
    };
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"unsynchronised", tag(3, '\x80', title)},
        {"extended header", tag(3, '\x40', std::string("\0\0\0\x06", 4) + std::string(6, '\0') + title)},
        {"version 2.4 footer", tag(4, '\x10', title) + "3DI" + std::string(7, '\0')},
        {"version 2.4 frame flags", tag(4, 0, title + EncodeID3v2Frame("TXXX", grouped, "\x01g\0x"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("layout.mp3");
        writeBytes(path, c.bytes + kAudio);
        TID3Tag id3;
        id3.FileName = path;
        fillV2(id3, "");
        EXPECT_FALSE(id3.WriteID3v2());
        EXPECT_EQ(readBytes(path), c.bytes + kAudio);
    }
}

TEST(ID3Tag, AZeroByteFileTakesATag)
{
    TempAppFolder folder;
    writeBytes(folder.file("zero.mp3"), "");
    TID3Tag tag;
    tag.FileName = folder.file("zero.mp3");
    fillV2(tag, "");
    ASSERT_TRUE(tag.WriteID3v2());
    tag.V1Title = "z";
    ASSERT_TRUE(tag.WriteID3v1());
    TID3Tag again;
    again.FileName = tag.FileName;
    EXPECT_TRUE(again.ReadID3v2());
    EXPECT_TRUE(again.ReadID3v1());
    EXPECT_EQ(again.V1Title.str(), "z");
    EXPECT_EQ(again.V2Title.str(), "Title");
}

} // namespace
} // namespace ferlio
