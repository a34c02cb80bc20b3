#include "recording/file_info_window.h"

#include "recording/id3_tag.h"
#include "recording/id3v2_format.h"
#include "recording/tests/recording_test_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

using namespace ferlio::testing;

std::string framesOf(const FrameSpec &spec, int length, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += frame(spec, length);
    return bytes;
}

const std::string kMpeg1 = framesOf({3, 3, 9, 0, false, 0}, 417, 10);

// A file with only a version 2 tag, titled "Only two".
std::string writeTaggedFile(const TempAppFolder &folder)
{
    const std::string path = folder.file("song.mp3");
    writeBytes(path, kMpeg1);
    TID3Tag tag;
    tag.FileName = path;
    tag.V2Title = "Only two";
    tag.V2Genre = "Jazz";
    EXPECT_TRUE(tag.WriteID3v2());
    return path;
}

// The window, shown on a file with only a version 2 tag.
class FileInfoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = writeTaggedFile(folder);
        window.SetFileName(path);
        window.show();
    }

    TempAppFolder folder;
    std::string path;
    TfrmFileInfo window;
};

std::string audioAfterTag(const std::string &path)
{
    const std::string bytes = readBytes(path);
    const auto header = ParseID3v2Header(bytes);
    return bytes.substr(header ? header->size + 10 : 0);
}

TEST_F(FileInfoWindow, OnlyVersion2LeavesVersion1ReadOnly)
{
    EXPECT_EQ(window.windowTitle(), "MPEG Info + ID3 Tag Editer");
    ASSERT_EQ(window.cbbGenre->count(), 127);
    EXPECT_EQ(window.cbbGenre->itemText(0), "");
    EXPECT_EQ(window.cbbGenre->itemText(1), "A capella");
    EXPECT_EQ(window.cbbGenre2->count(), 127);
    EXPECT_FALSE(window.chkID3v1->isChecked());
    EXPECT_TRUE(window.edtTitle1->isReadOnly());
    EXPECT_FALSE(window.cbbGenre->isEnabled());
    EXPECT_TRUE(window.chkID3v2->isChecked());
    EXPECT_FALSE(window.edtTitle2->isReadOnly());
    EXPECT_EQ(window.edtTitle2->text(), "Only two");
    EXPECT_EQ(window.cbbGenre2->currentText(), "Jazz");
    EXPECT_FALSE(window.btnModify->isEnabled());
    window.edtTitle2->setText("Edited");
    EXPECT_TRUE(window.btnModify->isEnabled());
}

TEST_F(FileInfoWindow, UncheckingVersion2AndModifyRemovesTheTag)
{
    window.chkID3v2->click();
    EXPECT_TRUE(window.edtTitle2->isReadOnly());
    EXPECT_TRUE(window.btnModify->isEnabled());
    window.btnModify->click();
    EXPECT_EQ(readBytes(path), kMpeg1);
    EXPECT_FALSE(window.btnModify->isEnabled());
}

TEST_F(FileInfoWindow, ATagRemovedAndCheckedAgainIsWrittenBack)
{
    window.chkID3v2->click();
    window.btnModify->click();
    ASSERT_EQ(readBytes(path), kMpeg1);
    window.chkID3v2->click();
    window.btnModify->click();
    TID3Tag tag;
    tag.FileName = path;
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V2Title.str(), "Only two");
    EXPECT_EQ(audioAfterTag(path), kMpeg1);
}

TEST_F(FileInfoWindow, EditingTheVersion2GenreEnablesModify)
{
    ASSERT_FALSE(window.btnModify->isEnabled());
    window.cbbGenre2->setEditText("Free text genre");
    EXPECT_TRUE(window.btnModify->isEnabled());
    window.btnModify->click();
    TID3Tag tag;
    tag.FileName = path;
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V2Genre.str(), "Free text genre");
}

// A tag the window cannot read shows unchecked; editing the other tag must not delete it.
TEST(FileInfoWindowUnreadable, AVersion22TagSurvivesAVersion1Edit)
{
    TempAppFolder folder;
    const std::string path = folder.file("old.mp3");
    const std::string v22 =
        "ID3\x02" + std::string(2, '\0') + EncodeSynchsafe(10) + std::string("TT2\0\0\x04\0abc", 10);
    writeBytes(path, v22 + kMpeg1);
    TfrmFileInfo window;
    window.SetFileName(path);
    window.show();
    EXPECT_FALSE(window.chkID3v2->isChecked());
    window.chkID3v1->click();
    window.edtTitle1->setText("New");
    window.btnModify->click();
    window.btnModifyClick(); // again, after the window has looked at the file anew
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes.substr(0, v22.size() + kMpeg1.size()), v22 + kMpeg1);
    EXPECT_EQ(bytes.substr(v22.size() + kMpeg1.size(), 6), "TAGNew");
}

TEST_F(FileInfoWindow, ModifyTwiceKeepsTheAudio)
{
    window.edtTitle2->setText(QString(500, 'x')); // the tag must grow
    window.btnModify->click();
    window.chkID3v1->click();
    window.edtTitle1->setText("Version one");
    window.btnModify->click();
    window.btnCopyFromClick();
    window.btnModify->click();

    const std::string audio = audioAfterTag(path);
    ASSERT_EQ(audio.size(), kMpeg1.size() + 128);
    EXPECT_EQ(audio.substr(0, kMpeg1.size()), kMpeg1);
    TID3Tag tag;
    tag.FileName = path;
    ASSERT_TRUE(tag.ReadID3v1());
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V1Title.str(), "Version one");
    EXPECT_EQ(tag.V2Title.str(), "Version one");
    EXPECT_EQ(tag.V2Genre.str(), ""); // copied from the empty version 1 genre
}

// Left open while another entry is picked, the window shows that entry and Modify writes only it.
TEST_F(FileInfoWindow, AnotherFileNamedWhileOpenIsShownAndWritten)
{
    const std::string second = folder.file("second.mp3");
    writeBytes(second, kMpeg1);
    {
        TID3Tag tag;
        tag.FileName = second;
        tag.V2Title = "Second";
        ASSERT_TRUE(tag.WriteID3v2());
    }
    const std::string firstBytes = readBytes(path);
    window.SetFileName(second);
    EXPECT_EQ(window.edtTitle2->text(), "Second");
    EXPECT_EQ(window.cbbGenre2->currentText(), "");
    EXPECT_FALSE(window.btnModify->isEnabled());
    window.edtArtist2->setText("Artist of two");
    window.btnModify->click();

    TID3Tag tag;
    tag.FileName = second;
    ASSERT_TRUE(tag.ReadID3v2());
    EXPECT_EQ(tag.V2Title.str(), "Second");
    EXPECT_EQ(tag.V2Artist.str(), "Artist of two");
    EXPECT_EQ(tag.V2Genre.str(), "");
    EXPECT_EQ(readBytes(path), firstBytes);

    // An entry whose file is gone shows no tags at all.
    window.SetFileName(folder.file("gone.mp3"));
    EXPECT_FALSE(window.chkID3v2->isChecked());
    EXPECT_EQ(window.edtTitle2->text(), "");
    EXPECT_EQ(window.edtArtist2->text(), "");
}

TEST_F(FileInfoWindow, CopyToVersion1)
{
    window.mmoComment->setPlainText("A comment");
    window.btnCopyTo->click();
    EXPECT_TRUE(window.chkID3v1->isChecked());
    EXPECT_FALSE(window.edtTitle1->isReadOnly());
    EXPECT_EQ(window.edtTitle1->text(), "Only two");
    EXPECT_EQ(window.cbbGenre->currentText(), "Jazz");
    EXPECT_EQ(window.edtComment->text(), "A comment");
}

TEST(FileInfoWindowInfo, MPEGInformationLines)
{
    TempAppFolder folder;
    struct Case {
        std::string bytes;
        const char *lines;
    } cases[] = {
        {kMpeg1,
         "Size: 4170 bytes\nLength: 0 seconds\nMPEG 1.0 layer 3\n128 kbit, 417 frames\n44100 Hz Stereo\n"
         "CRCs: No\nCopyrighted: No\nOriginal: No\nEncoder: "},
        {framesOf({2, 3, 8, 0, false, 3}, 208, 200), "Size: 41600 bytes\nLength: 5 seconds\nMPEG 2.0 layer "
                                                     "3\n64 kbit, 208 frames\n22050 Hz Single-Channel\n"
                                                     "CRCs: No\nCopyrighted: No\nOriginal: No\nEncoder: "},
        {"not audio",
         "Size: 9 bytes\nLength: 0 seconds\nMPEG Unknown layer 0\n0 kbit, 0 frames\n0 Hz Stereo\n"
         "CRCs: No\nCopyrighted: No\nOriginal: No\nEncoder: "},
    };
    TfrmFileInfo window;
    for (const Case &c : cases) {
        writeBytes(folder.file("info.mp3"), c.bytes);
        window.SetFileName(folder.file("info.mp3"));
        window.btnUpdo->click();
        EXPECT_EQ(window.mmoMPEGInfo->toPlainText().toStdString(), c.lines);
    }
}

} // namespace
} // namespace ferlio
