#include "channels/editor_window.h"
#include "channels/music_list_box.h"
#include "channels/playlist_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/controls/drop_url_files_target.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

// Drops from outside the program reach the playlist window's drop target.
class MusicListDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppPathForTesting(root + "/app/");
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        window = std::make_unique<TfrmPlayList>(host);
        window->resize(300, 300);
        window->show();
    }
    // What the drop target hands on after a drop at (5, 5).
    void drop(QMimeData &data)
    {
        TDropURLFilesTarget &target = *window->dropURLFiles;
        ASSERT_TRUE(target.Extract(&data));
        target.OnDrop(&target, DropKeyState {}, QPoint(5, 5), dtCopy);
    }
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    FakePlaylistHost host;
    std::unique_ptr<TfrmPlayList> window;
};

TEST_F(MusicListDropTest, FilesGoIntoTheShownMusicList)
{
    const std::string song = root + "/song.mp3";
    std::ofstream(song) << "x";
    window->SetTreeVisible(false);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    drop(data);
    EXPECT_EQ(window->lstMusic->Model().entries(), std::vector<std::string> {song});
}

TEST_F(MusicListDropTest, ALocationOnTheTreeOpensTheEditorAndFilesAreIgnored)
{
    window->SetTreeVisible(true);
    QMimeData link;
    const QString moz = "http://h/live\nLive one"; // UTF-16, as browsers send it
    link.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
    drop(link);
    TfrmEditor *editor = window->Tools().Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->UserMode());
    EXPECT_EQ(editor->edtStationName->text(), "Live one");
    EXPECT_EQ(editor->cbbStreamUrl->currentText(), "http://h/live");
    editor->close();

    const std::string song = root + "/song.mp3";
    std::ofstream(song) << "x";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    drop(files);
    EXPECT_EQ(window->lstMusic->Model().count(), 0);
    EXPECT_FALSE(editor->isVisible());
}

} // namespace
