#include "channels/music_list_box.h"
#include "channels/playlist_window.h"
#include "channels/tests/playlist_fake_host.h"
#include "foundation/app_paths.h"
#include "foundation/controls/drop_url_files_target.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace ferlio;

class EditorHost : public FakePlaylistHost {
public:
    void ShowEditorForLocation(ChannelNode *, const std::string &title, const std::string &url) override
    {
        calls.push_back("editor:" + title + "|" + url);
    }
};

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
    EditorHost host;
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
    EXPECT_EQ(host.calls, std::vector<std::string> {"editor:Live one|http://h/live"});

    const std::string song = root + "/song.mp3";
    std::ofstream(song) << "x";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(song))});
    drop(files);
    EXPECT_EQ(window->lstMusic->Model().count(), 0);
    EXPECT_EQ(host.calls.size(), 1u);
}

} // namespace
