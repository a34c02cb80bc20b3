// The real main window, offscreen: start-up from User.ini, the face's buttons and sliders, the
// commands reaching the video window, menus, bad input and exit.

#include "mainwindow/main_window.h"

#include "channels/channel_tree_model.h"
#include "channels/data_tool.h"
#include "channels/music_list_box.h"
#include "channels/playlist_frame_painter.h"
#include "channels/playlist_window.h"
#include "channels/radio_table.h"
#include "channels/table_journal.h"
#include "channels/tree_generator.h"
#include "foundation/app_paths.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "foundation/shared_routines.h"
#include "foundation/skin.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/adjust_time.h"
#include "mainwindow/close_dialog.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/main_face_slider.h"
#include "mainwindow/main_hotkeys.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/plan_window.h"
#include "mainwindow/tests/app_folder_test.h"
#include "mainwindow/tests/main_window_access.h"
#include "mainwindow/tests/main_window_parts.h"
#include "mainwindow/tests/message_catcher.h"
#include "mainwindow/tests/read_only_folder.h"
#include "mainwindow/tests/test_files.h"
#include "mainwindow/thread_notify.h"
#include "platform/ini/ini_file.h"
#include "recording/file_info_window.h"
#include "recording/recorder_window.h"
#include "tests/support/held_answer.h"
#include "tests/support/media_files.h"
#include "tests/support/opener_stand_in.h"
#include "tests/support/scoped_env.h"
#include "update/site_locations.h"
#include "video/ferlio_video.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace ferlio {
namespace {

using testing::fileText;
using testing::putFile;

// A second skin made from the shipped one: faces drawn in inverted colours (so the mask colours no
// longer cut the corners), other tree colours, the playlist window at the right.
void writeInvertedSkin(const std::string &folder)
{
    // An ASSERT here leaves only this helper, since it is a void function; the calling test goes
    // on after such a failure and then finds a skin folder that is incomplete or unchanged.
    ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app/Skins/default", folder));
    for (const char *face : {"main.bmp", "main_down.bmp", "playlist.bmp"}) {
        QImage image(QString::fromStdString(folder + "/" + face));
        ASSERT_FALSE(image.isNull());
        image.invertPixels();
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + face), "BMP"));
    }
    std::string ini = fileText(folder + "/skin.ini");
    // Replaces the value of a key that the section must already have. The search looks for the
    // line break and the key together, so "Color" in Tree does not match the tail of "FontColor=",
    // nor "FontColor" that of "PlayingItemFontColor=". It does not stop at the next section
    // header, so a key absent from its own section would be changed in a later one.
    const auto set = [&ini](const std::string &section, const std::string &key, const std::string &value) {
        const size_t at = ini.find("[" + section + "]");
        ASSERT_NE(at, std::string::npos);
        const size_t line = ini.find("\r\n" + key + "=", at);
        ASSERT_NE(line, std::string::npos);
        // Searched from line + 2, past the line break found before the key; from line itself it
        // would find that same break. The break that ends the value is left in place.
        const size_t end = ini.find("\r\n", line + 2);
        ini.replace(line + 2, end - line - 2, key + "=" + value);
    };
    set("Skin", "PlayListFormAlign", "2");
    set("Tree", "Color", "10,20,30");
    set("Tree", "FontColor", "250,240,0");
    set("Tree", "PlayingItemFontColor", "255,0,0");
    putFile(folder + "/skin.ini", ini);
}

// Holds at most one running main window. Files that the start should meet, such as User.ini, skins
// and channel tables, are put under app_ before start(), and what an exit saves is read after
// exitProgram(). app_ ends with a separator, so paths are made by plain joining.
class MainWindowTest : public testing::AppFolderTest {
protected:
    // A user channel in datauser.dat.
    void writeUserChannel(int id, const std::string &name, const std::string &url)
    {
        SetCurLanguage("eng");
        QDir().mkpath(QString::fromStdString(GetDataPath()));
        TRadioTable table;
        // The id alone picks the table, so it must be one that belongs to the user table, as
        // 100001 and 100002 do.
        SelectTableForId(table, id);
        ASSERT_TRUE(table.Open());
        // Fifteen tab-separated fields: the id first, the name second, four empty ones after the
        // bit rate, and the URL last. No line ending is passed. A tab in name or url would shift
        // the fields after it.
        ASSERT_TRUE(table.AppendRecord(std::to_string(id) + "\t" + name +
                                       "\tGenre\tCountry\tState\tCity\tLang\t0\t0\t64K\t\t\t\t\t" + url));
        table.Close();
    }
    // Does nothing to the window when the test has already called exitProgram() or never started
    // one. The language strings are reset last, when no window is left that could still show them.
    void TearDown() override
    {
        if (main_)
            main_->close();
        main_.reset();
        ResetLangStringsForTesting();
    }
    // The tray, the global hotkeys and the updates are switched off, so a test does not depend on
    // the desktop or the network for them. The new window is built before the assignment destroys
    // an earlier one, so a test that starts twice must call exitProgram() in between or two
    // windows exist at once.
    TfrmMain &start()
    {
        MainWindowOptions options;
        options.useTray = false;
        options.useGlobalHotkeys = false;
        options.startUpdates = false;
        main_ = std::make_unique<TfrmMain>(options);
        main_->ShowAtStart();
        return *main_;
    }
    // Closes and then destroys the window, so that what it saves on the way out is in User.ini
    // when this returns. Needs a started window; references that start() returned are dead
    // afterwards, and TearDown finds main_ empty.
    void exitProgram()
    {
        main_->close();
        main_.reset();
    }
    // The middle of a face button in window coordinates, where button is an index into
    // kMainFormButtons. The rectangle is read from the skin in force at each call, so it stays
    // right after a skin change, but a skin must have been loaded first.
    QPoint centre(int button) const
    {
        return SkinDescription::rectOf(SharedSkin()->current().description.MainFormButtons,
                                       kMainFormButtons[button])
            .toQRect()
            .center();
    }
    // Press and release fall on the same point, which is what makes it a click: a release
    // elsewhere does not run the button's command. The command has been run when this returns.
    void click(int button)
    {
        testing::pressFace(*main_, centre(button));
        testing::releaseFace(*main_, centre(button));
    }

    // Empty before start() and after exitProgram(); click() and exitProgram() use it without a
    // check.
    std::unique_ptr<TfrmMain> main_;
};

TEST_F(MainWindowTest, FirstStartCopiesFerlioIniAppliesTheSkinAndDocksThePlaylist)
{
    TfrmMain &w = start();
    // Read while the window still runs, so the settings file is known to come from the start and
    // not from the save at exit.
    EXPECT_TRUE(fileText(app_ + "User.ini").find("[Options]") != std::string::npos);
    EXPECT_TRUE(w.SkinLoaded());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), SharedSkin()->current().mainFace.size());
    EXPECT_TRUE(w.PlayList().isVisible());
    // The shipped skin puts the playlist window below the main window (PlayListFormAlign 4).
    ASSERT_EQ(SharedSkin()->current().description.PlayListFormAlign, 4);
    EXPECT_EQ(w.PlayList().geometry().x(), w.geometry().x());
    // QRect::bottom() is the last row inside the window, y + height - 1, so the row directly below
    // it is bottom() + 1.
    EXPECT_EQ(w.PlayList().geometry().y(), w.geometry().bottom() + 1);
    EXPECT_EQ(w.PlayList().width(), w.width() + 30);
    EXPECT_TRUE(testing::checkTimer(w).isActive());
    EXPECT_EQ(testing::checkTimer(w).interval(), 1000);
    // The values below are read from the file only after the exit, which writes the settings of
    // the run.
    exitProgram();
    platform::IniFile user(app_ + "User.ini");
    EXPECT_EQ(user.readString("Skin", "SkinName"), "Default");
    EXPECT_EQ(user.readString("Language", "CurLng"), "eng");
    EXPECT_EQ(user.readString("Player", "Volume"), "100");
    // The pair is the modifiers and the virtual key in decimal: 80 is 0x50, the code of P, so this
    // is the same combination that MatchHotkey finds for Play with 3 and 0x50.
    EXPECT_EQ(user.readString("Hotkeys", "Play"), "3,80");
    EXPECT_EQ(user.readString("frmPlayList", "Visible"), "1");
}

TEST_F(MainWindowTest, HintsShowAfter300MsAndStay20Seconds)
{
    start();
    // The delays are asked of the application's style, which all windows share, so the window
    // itself is not needed here.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 300);
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay), 20000);
}

TEST_F(MainWindowTest, SettingsComeBackAfterAnExit)
{
    // The values differ from those of a first start, which gives a volume of 100 and a visible
    // playlist window, so defaults cannot pass for values that were read.
    putFile(app_ + "User.ini",
            "[Player]\r\nVolume=30\r\nBalance=-50\r\n[Options]\r\nAlwaysOnTop=1\r\n"
            "[frmMain]\r\nLeft=50\r\nTop=60\r\n[frmPlayList]\r\nLeft=400\r\nTop=70\r\nVisible=0\r\n");
    TfrmMain &w = start();
    EXPECT_EQ(w.Playback().GetVolume(), 30);
    EXPECT_EQ(w.Playback().GetBalance(), -50);
    EXPECT_EQ(w.pos(), QPoint(50, 60));
    // A place the user gave the playlist window outweighs the skin's.
    EXPECT_EQ(w.PlayList().pos(), QPoint(400, 70));
    EXPECT_FALSE(w.PlayList().isVisible());
    EXPECT_TRUE(testing::menuItem(w, "nAlwaysOnTop").isChecked());
    exitProgram();
    platform::IniFile user(app_ + "User.ini");
    EXPECT_EQ(user.readString("Player", "Volume"), "30");
    EXPECT_EQ(user.readString("Player", "Balance"), "-50");
    EXPECT_EQ(user.readString("frmMain", "Left"), "50");
    EXPECT_EQ(user.readString("frmPlayList", "Visible"), "0");
    EXPECT_EQ(user.readString("Options", "AlwaysOnTop"), "1");
}

TEST_F(MainWindowTest, BadUserIniStartsWithDefaultsAndWindowsOnScreen)
{
    std::string channels = "[Channel]\r\n";
    // Far more entries than the ninety numbers the pages can show. Entry i is bound to channel i *
    // 7, so the third button, index 2, must hold 3 * 7 = 21 and "Name 3".
    for (int i = 1; i <= 10000; ++i)
        channels += std::to_string(i) + "=" + std::to_string(i * 7) + "-Name " + std::to_string(i) + "\r\n";
    // Each value is bad in its own way: text where a number belongs, a place far off the screen, a
    // negative and a non-numeric size, and a skin name that climbs out of the skins folder. The
    // channel list after them must still be read.
    putFile(app_ + "User.ini",
            "[Player]\r\nVolume=loud\r\n[frmMain]\r\nLeft=-50000\r\nTop=90000\r\n"
            "[frmPlayList]\r\nWidth=-5\r\nHeight=huge\r\n[Skin]\r\nSkinName=../../etc\r\n" +
                channels);
    TfrmMain &w = start();
    EXPECT_EQ(w.Playback().GetVolume(), 100);
    EXPECT_TRUE(w.SkinLoaded());
    EXPECT_EQ(w.Settings().SkinName, "Default");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only an overlap with the screen is asked for, not that the whole window fits; an overlap is
    // enough to rule out the places given in the file.
    EXPECT_TRUE(screen.intersects(w.geometry()));
    EXPECT_TRUE(screen.intersects(w.PlayList().geometry()));
    EXPECT_EQ(TfrmMainTestAccess::channelOf(w, 2), 21);
    EXPECT_EQ(TfrmMainTestAccess::channelNameOf(w, 2), "Name 3");
}

// A User.ini that cannot be read (binary bytes, a FIFO that no one writes) is said once on screen
// and kept as it is through an exit; the start does not wait on it.
TEST_F(MainWindowTest, UnreadableUserIniIsSaidOnceAndKept)
{
    // The zero bytes are added as a counted string, because a literal turned into std::string
    // would end at the first of them and lose the rest.
    const std::string damaged = std::string("[Player]\r\nVolume=30\r\n") + std::string(3, '\0') + "garbage";
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "binary bytes");
        const std::string userIni = app_ + "User.ini";
        // mkfifo fails on a name that exists, so the file of the first pass has to go before the
        // second.
        std::remove(userIni.c_str());
        if (fifo)
            ASSERT_EQ(mkfifo(userIni.c_str(), 0600), 0);
        else
            putFile(userIni, damaged);
        // Set up before the start, so that a message shown during the start is already caught.
        testing::MessageCatcher catcher;
        TfrmMain &w = start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.texts.empty(); }));
        // The damaged file does hold Volume=30; the default of 100 shows that no part of an
        // unreadable file is taken over.
        EXPECT_EQ(w.Playback().GetVolume(), 100);
        exitProgram();
        // Lets a message still queued at the exit arrive, so that the count of one below covers
        // the exit as well as the start.
        QCoreApplication::processEvents();
        ASSERT_EQ(catcher.texts.size(), 1u);
        EXPECT_NE(catcher.texts[0].find(userIni + " cannot be read"), std::string::npos) << catcher.texts[0];
        struct stat st {};
        ASSERT_EQ(lstat(userIni.c_str(), &st), 0);
        // The FIFO is checked by its type only: opening it to read its content would wait for a
        // writer that never comes.
        if (fifo)
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        else
            EXPECT_EQ(fileText(userIni), damaged);
    }
}

// A User.ini that is a symbolic link stays one: the settings are read and saved where it leads,
// and a link that leads nowhere yet gets the shipped settings there.
TEST_F(MainWindowTest, ASymlinkedUserIniStaysALink)
{
    const std::string synced = app_ + "synced/";
    QDir().mkpath(QString::fromStdString(synced));
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "leading nowhere yet" : "leading to settings");
        const std::string userIni = app_ + "User.ini";
        // Each pass has a target of its own, so the second link really leads nowhere; with one
        // shared name it would find the file that the first pass saved.
        const std::string target = synced + (dangling ? "new.ini" : "User.ini");
        // Removes the link and not the file it leads to, since std::remove does not follow a
        // symbolic link.
        std::remove(userIni.c_str());
        if (!dangling)
            putFile(target, "[Player]\r\nVolume=30\r\n");
        ASSERT_EQ(symlink(target.c_str(), userIni.c_str()), 0);
        TfrmMain &w = start();
        EXPECT_EQ(w.Playback().GetVolume(), dangling ? 100 : 30);
        exitProgram();
        struct stat st {};
        // lstat looks at the link itself. stat would follow it and report a regular file whether
        // or not the link had survived.
        ASSERT_EQ(lstat(userIni.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        platform::IniFile saved(target);
        EXPECT_EQ(saved.readInteger("Player", "Volume", -1), dangling ? 100 : 30);
        // In the first pass the test wrote a Player section only, so this section at the target
        // shows that the program wrote through the link.
        EXPECT_TRUE(saved.sectionExists("frmMain"));
    }
}

// A channel table that cannot be read, or a journal that does not fit its table, is said once on
// screen at start; the table and the journal are kept.
TEST_F(MainWindowTest, ATableFaultIsSaidOnceAndTheTableKept)
{
    // spoil gets the path of a well-formed table with one channel and damages it or puts a journal
    // beside it; said is the part of the message that tells the two cases apart.
    struct Case {
        const char *name;
        std::function<void(const std::string &table)> spoil;
        const char *said;
    };
    const Case cases[] = {
        {"garbage in the user table",
         [](const std::string &table) {
             std::string garbage(200000, '\0');
             // A fixed seed gives the same bytes in every run, so a failure can be repeated.
             std::mt19937 random(200000);
             for (char &c : garbage)
                 c = char(random());
             putFile(table, garbage);
         },
         "datauser.dat cannot be read"},
        {"a journal of another table state",
         [](const std::string &table) {
             // An appended channel of a table 40 bytes longer than this one.
             const FileStamp stamp = StampOfFile(table);
             const std::string record = "100002\tTwo\t\t\t\t\t\t0\t0\t\t\t\t\t\thttp://127.0.0.1:9/two\r\n";
             TableJournal journal;
             // An append replaces nothing, so the old size, the start of the change and its old
             // end are one number. At 40 bytes more than the real table, the journal speaks of a
             // state in which the table was longer.
             journal.oldSize = journal.from = journal.oldEnd = stamp.size + 40;
             // Device and inode are the real ones, so the journal does belong to this file and
             // only the size disagrees. That leads to the message about a table cut short.
             journal.device = stamp.device;
             journal.inode = stamp.inode;
             // The length is stored apart from the bytes and has to agree with them, or the
             // journal would be malformed in a second way.
             journal.newLength = int64_t(record.size());
             journal.newBytes = record;
             putFile(GetDataPath() + "datauser.jnl", EncodeTableJournal(journal));
         },
         "datauser.dat was cut short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table, its index files and a kept journal from the case before would otherwise be
        // taken for those of this case.
        for (const char *file : {"datauser.dat", "datauser.idp", "datauser.idi", "datauser.jnl.kept"})
            std::remove((GetDataPath() + file).c_str());
        writeUserChannel(100001, "One", "http://127.0.0.1:9/one");
        const std::string table = GetDataPath() + "datauser.dat";
        // Done after the channel is written, because the journal case takes the stamp of the
        // finished table.
        c.spoil(table);
        const std::string before = fileText(table);
        // fileText gives "<missing>" for a file that is not there, as in the garbage case; the
        // check at the end uses that to skip the kept journal when there was none.
        const std::string journal = fileText(GetDataPath() + "datauser.jnl");
        testing::MessageCatcher catcher;
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.texts.empty(); }));
        exitProgram();
        QCoreApplication::processEvents();
        ASSERT_EQ(catcher.texts.size(), 1u);
        EXPECT_NE(catcher.texts[0].find(c.said), std::string::npos) << catcher.texts[0];
        EXPECT_EQ(fileText(table), before);
        if (journal != "<missing>")
            EXPECT_EQ(fileText(GetDataPath() + "datauser.jnl.kept"), journal);
    }
}

// A read-only application folder: a user channel still plays, through an index built in memory,
// and the user is told once that changes cannot be saved.
TEST_F(MainWindowTest, ReadOnlyApplicationFolderPlaysAndSaysOnceThatChangesCannotBeSaved)
{
    writeUserChannel(100001, "One", "http://127.0.0.1:9/one");
    // Without its index files the table needs a new index at a moment when nothing can be written
    // to the folder.
    std::remove((GetDataPath() + "datauser.idp").c_str());
    std::remove((GetDataPath() + "datauser.idi").c_str());
    putFile(app_ + "User.ini", "[Channel]\r\n1=100001-One\r\n");
    const std::string before = fileText(app_ + "User.ini");
    // The separator at the end of app_ is dropped, giving the folder's own name, which is also
    // looked for in the message.
    const std::string folder = app_.substr(0, app_.size() - 1);
    testing::ReadOnlyFolder readOnly(folder);
    if (!readOnly.made())
        GTEST_SKIP() << "no read-only folder can be made here: " << readOnly.reason();
    testing::MessageCatcher catcher;
    TfrmMain &w = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.texts.empty(); }));
    // Index 0 is number button 1, which User.ini binds to channel 100001; finding its URL takes
    // the index.
    click(0);
    EXPECT_EQ(w.Playback().State().ChannelID, 100001);
    EXPECT_EQ(w.Playback().State().UrlList, (std::vector<std::string> {"http://127.0.0.1:9/one"}));
    exitProgram();
    QCoreApplication::processEvents();
    // Restored only after the exit, so that the save at exit also meets the read-only folder. The
    // single message counted below therefore covers the start, the playing and the exit.
    readOnly.restore();
    ASSERT_EQ(catcher.texts.size(), 1u);
    EXPECT_NE(catcher.texts[0].find(folder), std::string::npos) << catcher.texts[0];
    EXPECT_NE(catcher.texts[0].find("cannot be saved"), std::string::npos) << catcher.texts[0];
    EXPECT_EQ(fileText(app_ + "User.ini"), before);
    // The channel played although no index file was written, so its index existed in memory only.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(GetDataPath() + "datauser.idp")));
}

TEST_F(MainWindowTest, SkinWithMissingBitmapsFallsBackAndTheMenuKeepsTheOldSkin)
{
    QDir(QString::fromStdString(app_)).mkpath("Skins/Broken");
    // The skin has a readable skin.ini but names bitmaps that do not exist. The skin is therefore
    // found and fails only when its faces are loaded, at the start as well as through ChooseSkin.
    putFile(app_ + "Skins/Broken/skin.ini",
            "[Skin]\r\nFace_MainForm=none.bmp\r\nFace_PlayListForm=none.bmp\r\n");
    putFile(app_ + "User.ini", "[Skin]\r\nSkinName=Broken\r\n");
    TfrmMain &w = start();
    EXPECT_TRUE(w.SkinLoaded());
    EXPECT_EQ(w.Settings().SkinName, "Default");
    w.ChooseSkin("Broken");
    EXPECT_EQ(w.Settings().SkinName, "Default");
    EXPECT_TRUE(w.isVisible());
    // The menu lists both folders, the one in force checked.
    w.RebuildMainMenu();
    QStringList names;
    for (QAction *a : testing::subMenu(w, "nSkin").actions())
        if (!a->isSeparator())
            names << a->text() + (a->isChecked() ? "*" : "");
    // Only the first two entries are compared, as the menu may go on after the skins. The folder
    // is "default" while the setting says "Default", so the check mark has to disregard case.
    EXPECT_EQ(names.mid(0, 2), (QStringList {"Broken", "default*"}));
}

TEST_F(MainWindowTest, TheTreeShowsTheSkinsIconsAndANewUserGroupTakesOneOfThem)
{
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    // The first number of a row is its image: News has 2 and is compared with icons[2] below.
    // Favorites has 9, the highest in the tree and also the last of the ten icons.
    putFile(GetDataPath() + "treesys.dat", "2/-1/5/News=news.dat\r\n9/-1/-99/Favorites=fav.dat\r\n");
    putFile(GetDataPath() + "news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n\t1/-1/-1/Sub\r\n");
    TfrmMain &w = start();
    ChannelTreeModel &model = w.PlayList().rtvRadio->Model();
    const auto &icons = SharedSkin()->current().treeIcons;
    ASSERT_EQ(icons.size(), 10u);
    EXPECT_EQ(model.ImageCount(), 10);
    const QModelIndex news = model.index(0, 0);
    const QIcon newsIcon = news.data(Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(newsIcon.isNull());
    // Both images are brought to one format first, because QImage counts images of different
    // formats as unequal even when their pixels look alike.
    EXPECT_EQ(newsIcon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              icons[2].convertToFormat(QImage::Format_ARGB32));
    // A group's rows are read from its own file on demand, so the children must be loaded before
    // the model can be asked for them.
    w.PlayList().Tree().EnsureGroupLoaded(model.nodeOf(news));
    EXPECT_FALSE(model.index(0, 0, news).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.index(1, 0, news).data(Qt::DecorationRole).value<QIcon>().isNull());
    // The highest group image is the list's last: a new group stays inside the list.
    w.PlayList().rtvRadio->setCurrentIndex(QModelIndex());
    w.PlayList().Commands().AddGroup("Mine");
    ChannelNode *mine = model.Top(model.TopCount() - 1);
    ASSERT_EQ(mine->caption, "Mine");
    // The ten icons have the indices 0 to 9; an image of 10 would leave the new group without an
    // icon.
    EXPECT_EQ(mine->imageIndex, 9);
    EXPECT_FALSE(model.indexOf(mine).data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(MainWindowTest, TheShownTaskEditorTakesTheNameOfTheChannelSelectedInTheTree)
{
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    putFile(GetDataPath() + "treesys.dat", "2/-1/5/News=news.dat\r\n");
    putFile(GetDataPath() + "news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n\t0/-1/2/Beta\r\n");
    TfrmMain &w = start();
    ChannelTreeModel &model = w.PlayList().rtvRadio->Model();
    const QModelIndex news = model.index(0, 0);
    w.PlayList().Tree().EnsureGroupLoaded(model.nodeOf(news));
    // Selects a row and runs the selection's follow-up at once with SyncSelection, so no waiting
    // is needed. Returns the text expected in the editor, the node's value and caption joined by a
    // dash.
    auto select = [&](int row) {
        const QModelIndex channel = model.index(row, 0, news);
        w.PlayList().rtvRadio->setCurrentIndex(channel);
        w.PlayList().Commands().SyncSelection();
        const ChannelNode *node = model.nodeOf(channel);
        return std::to_string(node->value) + "-" + node->caption;
    };
    // The editor has to be open before the first selection, because only a shown one follows the
    // tree.
    w.Command(MainCommand::Tasks).trigger();
    auto *task = w.findChild<TfrmTask *>();
    ASSERT_NE(task, nullptr);
    const std::string alpha = select(0);
    EXPECT_EQ(task->edtName->text().toStdString(), alpha);
    // A hidden editor keeps its name.
    task->hide();
    select(1);
    EXPECT_EQ(task->edtName->text().toStdString(), alpha);
}

// The skin the settings name (in any case) is read once, on a worker while the window is built,
// and is the one shown. A bad value in it notes each read in the log.
TEST_F(MainWindowTest, TheSkinTheSettingsNameIsReadOnceAndShown)
{
    writeInvertedSkin(app_ + "Skins/Inverted");
    // Given its default, which is the value the skin has further down.
    std::string ini = fileText(app_ + "Skins/Inverted/skin.ini");
    // The 8 characters replaced are "[Skin]" and its line break, so the bad value becomes the
    // first line of that section and the rest of the skin stays as it was.
    ini.replace(ini.find("[Skin]\r\n"), 8, "[Skin]\r\nMoveResizeStyle=x\r\n");
    putFile(app_ + "Skins/Inverted/skin.ini", ini);
    putFile(app_ + "User.ini", "[Skin]\r\nSkinName=inverted\r\n");
    TfrmMain &w = start();
    EXPECT_TRUE(w.SkinLoaded());
    EXPECT_EQ(w.Settings().SkinName, "inverted");
    const SkinData &skin = SharedSkin()->current();
    // The setting says "inverted" and the folder on disk is "Inverted"; the skin keeps the
    // spelling of the disk, while the setting above keeps the user's.
    EXPECT_EQ(skin.folder, app_ + "Skins/Inverted/");
    QImage shipped(QString::fromStdString(app_ + "Skins/default/main.bmp"));
    shipped.invertPixels();
    // The expected pixel comes from the shipped bitmap, inverted here, and not from the loaded
    // skin, so a wrongly loaded face cannot agree with itself.
    EXPECT_EQ(w.grab().toImage().pixel(20, 8), shipped.pixel(20, 8));
    const std::string log = fileText(ErrorLogFileName());
    const std::string read = "Skin " + skin.folder + ": 1 bad values";
    ASSERT_NE(log.find(read), std::string::npos) << log;
    // The search goes on one character after the first hit. A second hit would mean that the skin
    // was read again, for instance once by the worker and once more by the window.
    EXPECT_EQ(log.find(read, log.find(read) + 1), std::string::npos) << log;
}

TEST_F(MainWindowTest, ASkinChosenAtRunTimeRepaintsBothWindowsShapesThemAndPlacesThePlaylist)
{
    writeInvertedSkin(app_ + "Skins/Inverted");
    TfrmMain &w = start();
    TfrmPlayList &list = w.PlayList();
    // Taken before the change, since the shapes and the picture of the old skin cannot be had
    // afterwards.
    const QRegion mainRegion = w.mask(), listRegion = list.mask();
    ASSERT_EQ(list.pos(), QPoint(w.x(), w.geometry().bottom() + 1));
    const QImage listBefore = list.grab().toImage();

    w.ChooseSkin("Inverted");
    EXPECT_EQ(w.Settings().SkinName, "Inverted");
    const SkinData &skin = SharedSkin()->current();
    // The main window's face.
    const QImage mainNow = w.grab().toImage();
    EXPECT_EQ(mainNow.pixel(20, 8), skin.mainFace.pixel(20, 8));
    // The playlist window's frame, drawn from the new face at the same size.
    const QImage listNow = list.grab().toImage();
    const QImage frame = PaintPlayListFrame(skin, list.size());
    // Three points 4 pixels inside the top, left and bottom edges, where the frame itself shows
    // and not the lists it encloses.
    for (const QPoint at : {QPoint(list.width() / 2, 4), QPoint(4, list.height() / 2),
                            QPoint(list.width() / 2, list.height() - 4)}) {
        SCOPED_TRACE(QString("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        EXPECT_EQ(listNow.pixel(at), frame.pixel(at));
        // The second comparison keeps the first honest: the pixel must also have changed, so a
        // window that was not repainted fails even if both skins happened to agree there.
        EXPECT_NE(listNow.pixel(at), listBefore.pixel(at));
    }
    // Both shapes change with the mask colours.
    EXPECT_NE(w.mask(), mainRegion);
    EXPECT_NE(list.mask(), listRegion);
    // The tree's colours.
    EXPECT_EQ(list.rtvRadio->palette().color(QPalette::Base), QColor(10, 20, 30));
    // These are the colours that writeInvertedSkin put into the Tree section.
    EXPECT_EQ(list.rtvRadio->palette().color(QPalette::Text), QColor(250, 240, 0));
    // And the playlist window goes to the right, as the new skin says.
    EXPECT_EQ(list.pos(), QPoint(w.geometry().right() + 1, w.y()));
}

TEST_F(MainWindowTest, TheWebsiteButtonOpensTheSite)
{
    std::vector<std::string> opened;
    // Takes the place of the desktop's opener for the whole process, so no browser starts; true
    // reports that the location was opened.
    SetUrlOpenerForTesting([&opened](const std::string &location) {
        opened.push_back(location);
        return true;
    });
    // The locations are shared by the whole process. Emptying them first makes the first click one
    // without a website, and such a click must open nothing.
    SiteLocations() = {};
    start();
    click(28);
    EXPECT_TRUE(opened.empty());
    TSiteLocations sites;
    sites.Website = "http://127.0.0.1:9/site";
    ApplySiteLocations(sites);
    click(28);
    SiteLocations() = {};
    // The opener refers to the local vector, so it must be taken out before the test ends and the
    // vector goes away.
    SetUrlOpenerForTesting({});
    EXPECT_EQ(opened, std::vector<std::string> {"http://127.0.0.1:9/site"});
}

TEST_F(MainWindowTest, TheWebsiteButtonHandsTheDesktopAWebAddressOnly)
{
    test::OpenerStandIn desktop;
    start();
    // Only http and https count, in any case of letters. A bare host without a scheme is refused
    // like a path, a mail address or an ftp location. The refused ones come first, so that a late
    // opening would be in the list by the time the last case is checked.
    struct Case {
        const char *website;
        bool opened;
    } cases[] = {
        {"/etc/hostname", false},
        {"file:///etc/hostname", false},
        {"mailto:someone@example.org", false},
        {"ftp://127.0.0.1/pub/", false},
        {"127.0.0.1/site", false},
        {"http://127.0.0.1:9/site", true},
        {"HTTPS://127.0.0.1:9/other", true},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.website);
        TSiteLocations sites;
        sites.Website = c.website;
        ApplySiteLocations(sites);
        click(28);
        if (c.opened) {
            expected.push_back(c.website);
            EXPECT_TRUE(desktop.waitUntilOpened(c.website));
        }
    }
    SiteLocations() = {};
    // The last case opened after every refused one: nothing else came.
    EXPECT_EQ(desktop.opened(), expected);
}

TEST_F(MainWindowTest, SkinButtonsReachTheVideoWindow)
{
    TfrmMain &w = start();
    click(18); // mute
    EXPECT_TRUE(w.Playback().GetMute());
    click(18);
    EXPECT_FALSE(w.Playback().GetMute());
    w.Playback().SetVolume(50);
    click(24); // volume up: 100 div 40 = 2
    EXPECT_EQ(w.Playback().GetVolume(), 52);
    click(25);
    click(25);
    // Two steps of 2 down from 52.
    EXPECT_EQ(w.Playback().GetVolume(), 48);
    click(20); // stop
    EXPECT_TRUE(w.Playback().IsUserStopped());
    click(17); // playlist window
    EXPECT_FALSE(w.PlayList().isVisible());
    click(17);
    EXPECT_TRUE(w.PlayList().isVisible());
    // A press that leaves the button before the release does nothing.
    testing::pressFace(w, centre(18));
    testing::releaseFace(w, QPoint(-5, -5));
    EXPECT_FALSE(w.Playback().GetMute());
}

TEST_F(MainWindowTest, ACommandGivenWhileALocationIsAskedAboutWinsOverTheLateAnswer)
{
    test::HttpTestServer server;
    const std::string sound = test::makeWav(1.0);
    server.on("/other.wav", test::HttpTestServer::file(sound, "audio/wav"));
    server.on("/found.wav", test::HttpTestServer::file(sound, "audio/wav"));
    writeUserChannel(100002, "Other", server.url("/other.wav"));
    enum class Command { Stop, OtherChannel, Exit };
    // One run: a location is opened, the answer at heldPath is held back, the command is given,
    // and only then is the answer let go. late is what would play if that answer still counted.
    struct Case {
        const char *name;
        Command command;
        // The location opened, the path whose answer is held, that answer, and what it would play.
        std::string location, heldPath;
        test::HttpTestServer::Handler answer;
        std::string late;
    };
    // The location has no file ending that tells what it is, so the server must be asked. The
    // answer says it is audio, and the location itself would then play.
    const auto probe = [&](const char *name, Command command) {
        return Case {name,
                     command,
                     server.url("/radio"),
                     "/radio",
                     test::HttpTestServer::file(sound, "audio/mpeg"),
                     server.url("/radio")};
    };
    // The location is a page whose text names the stream, so the late answer would lead to
    // /found.wav. The server's handlers go by the path alone, hence heldPath without the query.
    const auto page = [&](const char *name, Command command) {
        return Case {name,
                     command,
                     server.url("/list.html?cf=found.wav"),
                     "/list.html",
                     test::HttpTestServer::file("<a href=\"" + server.url("/found.wav") + "\">", "text/html"),
                     server.url("/found.wav")};
    };
    const Case cases[] = {
        probe("Stop while the server is asked what the location is", Command::Stop),
        page("Stop while the page naming the stream downloads", Command::Stop),
        probe("another channel while the server is asked", Command::OtherChannel),
        page("another channel while the page downloads", Command::OtherChannel),
        probe("Exit while the server is asked", Command::Exit),
        page("Exit while the page downloads", Command::Exit),
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain &w = start();
        test::HeldAnswer held(c.answer);
        // The command comes while the answer is still held; the answer follows it.
        server.on(c.heldPath, held.handler([&] {
            QMetaObject::invokeMethod(
                &w,
                [&] {
                    if (c.command == Command::Stop)
                        click(20);
                    else if (c.command == Command::OtherChannel)
                        w.Playback().PlayChannel(100002);
                    else
                        testing::menuItem(w, "nExit").trigger();
                    // Released after the command and not before, which makes the answer the late
                    // one. Both happen while PlayUrls waits, so the checks after it need no
                    // waiting of their own.
                    held.release();
                },
                Qt::QueuedConnection);
        }));
        // The server counts over all cases, so each case compares with the counts from before it.
        const int asked = server.requestCount(c.heldPath), found = server.requestCount("/found.wav");
        w.Playback().PlayUrls(c.location, "Held", '0');
        ASSERT_EQ(server.requestCount(c.heldPath), asked + 1);
        TPlayer *engine = w.Playback().Engine();
        // Stop and Exit may leave no engine at all; if there is one, it must not hold the late
        // location.
        EXPECT_TRUE(!engine || engine->Url != c.late);
        if (c.command == Command::OtherChannel) {
            EXPECT_EQ(w.Playback().State().ChannelID, 100002);
            ASSERT_NE(engine, nullptr);
            EXPECT_EQ(engine->Url, server.url("/other.wav"));
        } else {
            EXPECT_TRUE(w.Playback().IsUserStopped());
            // After Stop and Exit the state label must show text 35, "Stopped" in English, and not
            // some stage of the opening that was given up.
            EXPECT_EQ(w.findChild<TScrollLabel *>("slblState")->Caption().toStdString(), LangStrings(35));
        }
        EXPECT_EQ(server.requestCount("/found.wav"), found);
        // Also needed after Exit: the menu item ends the run but leaves the window object, which
        // the checks above still use.
        exitProgram();
    }
}

TEST_F(MainWindowTest, NumberButtonsPlayTheirChannelsAndPagesStopAtTheEnds)
{
    writeUserChannel(100001, "One", "http://127.0.0.1:9/one");
    // Entry 2 has no number before a dash and counts as unbound. Entry 15 lies on the second page,
    // which starts at 11, so it is index 4 there.
    putFile(app_ + "User.ini", "[Channel]\r\n1=100001-One\r\n2=abc\r\n15=100015\r\n");
    TfrmMain &w = start();
    EXPECT_EQ(TfrmMainTestAccess::channelOf(w, 0), 100001);
    EXPECT_EQ(TfrmMainTestAccess::channelNameOf(w, 0), "One");
    EXPECT_EQ(TfrmMainTestAccess::channelOf(w, 1), 0);
    click(0);
    EXPECT_EQ(w.Playback().State().ChannelID, 100001);
    // The first page is already shown, so going up must leave it at 1 and not wrap to the last
    // page.
    w.Command(MainCommand::PageUp).trigger();
    EXPECT_EQ(testing::numberShown(w, 0), "1");
    click(11); // page down
    EXPECT_EQ(testing::numberShown(w, 0), "11");
    EXPECT_EQ(TfrmMainTestAccess::channelOf(w, 4), 100015);
    // Ten pages down from 11 would lead to 111; the paging stops at 81, the page with the numbers
    // 81 to 90.
    for (int i = 0; i < 10; ++i)
        w.Command(MainCommand::PageDown).trigger();
    EXPECT_EQ(testing::numberShown(w, 0), "81");
    EXPECT_EQ(testing::numberShown(w, 9), "90");
}

TEST_F(MainWindowTest, VolumeBarClickBesideTheThumbSetsTheVolumeAtOnce)
{
    TfrmMain &w = start();
    const SliderSkin bar = SharedSkin()->current().description.VolumeBar;
    const QRect r = bar.BoundsRect.toQRect();
    // The left end of the bar is fraction 0. The volume starts at 100 with its thumb at the other
    // end, so the press lands beside the thumb and 0 can only come from the click.
    testing::pressFace(w, QPoint(r.left(), r.center().y()));
    testing::releaseFace(w, QPoint(r.left(), r.center().y()));
    EXPECT_EQ(w.Playback().GetVolume(), 0);
    EXPECT_TRUE(testing::namedChild<TScrollLabel>(w, "slblVolume").isHidden());
}

TEST_F(MainWindowTest, CtrlKeysAndHotkeysRunTheirEntries)
{
    TfrmMain &w = start();
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w.Playback().GetMute());
    // The arguments are the modifiers and the virtual key, the same pair that User.ini stores; the
    // call does what a press of the global hotkey would lead to.
    w.HotkeyPressed(3, 0x4D); // Ctrl+Alt+M
    EXPECT_FALSE(w.Playback().GetMute());
    // The playlist window forwards the shortcuts its lists leave alone.
    QTest::keyClick(&w.PlayList(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(w.Playback().GetMute());
    // Brings mute back to off, so that the hotkey pressed next, while hotkeys are disabled, would
    // show by turning it on.
    QTest::keyClick(&w.PlayList(), Qt::Key_M, Qt::ControlModifier);
    w.SetEnabledHotkeys(false);
    w.HotkeyPressed(3, 0x4D);
    EXPECT_FALSE(w.Playback().GetMute());
}

TEST_F(MainWindowTest, CommandsOpenTheirWindows)
{
    TfrmMain &w = start();
    w.Command(MainCommand::Recorder).trigger();
    ASSERT_NE(w.findChild<TfrmRecorder *>(), nullptr);
    EXPECT_TRUE(w.findChild<TfrmRecorder *>()->isVisible());
    w.Command(MainCommand::Tasks).trigger();
    ASSERT_NE(w.findChild<TfrmTask *>(), nullptr);
    EXPECT_TRUE(w.findChild<TfrmTask *>()->isVisible());
    // The music list's file-information item.
    const std::string song = app_ + "song.wav";
    ASSERT_TRUE(test::writeBytes(song, test::makeWav(1.0)));
    TMusicListBox &music = *w.PlayList().lstMusic;
    music.DropNames({song}, "", -1);
    music.setCurrentRow(0);
    music.nViewFileInfo->trigger();
    ASSERT_NE(w.findChild<TfrmFileInfo *>(), nullptr);
    EXPECT_TRUE(w.findChild<TfrmFileInfo *>()->isVisible());
    std::string asked;
    // Answers in place of the dialog, which would otherwise wait for a person. Returning true
    // stands for OK, and the code '2' comes back as the first field of the current URL text.
    w.ExecOpenUrl = [&](std::string &url, char &code) {
        url = "http://127.0.0.1:9/stream.mp3";
        code = '2';
        asked = "open";
        return true;
    };
    w.Command(MainCommand::OpenLocation).trigger();
    EXPECT_EQ(asked, "open");
    EXPECT_EQ(w.Playback().State().ChannelID, 0);
    EXPECT_EQ(w.Playback().GetCurUrlText().substr(0, 2), "2,");
    for (const char *item : {"nOptions", "nAbout", "nAdjustTime", "nAutoShutDown", "nAutoTalkingClock",
                             "nTalkingClock", "nUpdateData", "nUpdateBin"})
        EXPECT_TRUE(testing::menuItem(w, item).isEnabled()) << item;
    // An update that runs cannot be started again from the menu.
    TfrmMainTestAccess::updateResults(w).DataUpdateRunning = true;
    // The entries are enabled or disabled when the menu is built, so the changed flag shows only
    // after a rebuild. The two updates have separate flags, which is why nUpdateBin stays enabled.
    w.RebuildMainMenu();
    EXPECT_FALSE(testing::menuItem(w, "nUpdateData").isEnabled());
    EXPECT_TRUE(testing::menuItem(w, "nUpdateBin").isEnabled());
}

// The manual-update group (the Chinese tree's) asks for a package's location in the data-update
// window; Cancel starts nothing.
TEST_F(MainWindowTest, TheManualUpdateGroupAsksForALocationAndCancelStartsNothing)
{
    TfrmMain &w = start();
    // The group exists in the Chinese tree only, so the language has to change before it is looked
    // up.
    w.ChooseLanguage("chs");
    TfrmPlayList &list = w.PlayList();
    ChannelNode *update = list.Tree().FindGroupByKey(TreeKey::ManualUpdate);
    ASSERT_NE(update, nullptr);
    const std::string caption = update->caption;
    bool updateAsked = false;
    // The comma expression notes the call and returns false, which is what Cancel gives.
    w.ExecUpdateDataDialog = [&](std::string &) { return updateAsked = true, false; };
    list.rtvRadio->Select(update);
    list.Commands().PlaySelected(update, false);
    EXPECT_TRUE(updateAsked);
    // Playing a group like a channel could have renamed or reloaded it; after Cancel it must be as
    // it was.
    EXPECT_EQ(update->caption, caption);
}

TEST_F(MainWindowTest, OptionsTimeAndAboutWindowsOpenFromTheMenus)
{
    QTemporaryDir config; // the options dialog writes the players' preferences there
    testing::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().toStdString());
    TfrmMain &w = start();
    w.Command(MainCommand::AutoShutDown).trigger();
    auto *options = w.findChild<TfrmOptions *>();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(options->pgcOptions->currentIndex(), TfrmOptions::pgTasks);
    EXPECT_EQ(options->chkReconnect->isChecked(), w.Settings().Reconnection.Reconnect);
    // Turned to the opposite of the present setting, so the check after OK cannot pass unless the
    // dialog really stored its values.
    options->chkAutoPlay->setChecked(!w.Settings().AutoPlay);
    options->seRetryNum->setValue(7);
    const bool autoPlay = options->chkAutoPlay->isChecked();
    options->btnOk->click();
    EXPECT_EQ(w.Settings().AutoPlay, autoPlay);
    EXPECT_EQ(w.Settings().Reconnection.RetryNum, 7);
    w.Command(MainCommand::Options).trigger();
    // Opening the options again shows the same dialog and does not build a second one, so the page
    // last shown is still the current one.
    EXPECT_EQ(w.findChildren<TfrmOptions *>().size(), 1);
    EXPECT_EQ(options->pgcOptions->currentIndex(), TfrmOptions::pgTasks);

    w.Command(MainCommand::AdjustTime).trigger();
    auto *adjust = w.findChild<TfrmAdjustTime *>();
    ASSERT_NE(adjust, nullptr);
    EXPECT_TRUE(adjust->isVisible());
    adjust->close();
    w.Command(MainCommand::AdjustTime).trigger();
    EXPECT_EQ(w.findChildren<TfrmAdjustTime *>().size(), 1);

    QString aboutTitle;
    // The About window is modal and its command returns only when it closes. The timer is set
    // beforehand and fires inside the dialog's own loop, where it can press OK.
    QTimer::singleShot(0, [&] {
        if (auto *about = qobject_cast<TfrmAbout *>(QApplication::activeModalWidget())) {
            aboutTitle = about->windowTitle();
            about->btnOk->click();
        }
    });
    w.Command(MainCommand::About).trigger();
    EXPECT_NE(aboutTitle.indexOf("About"), -1);
    EXPECT_EQ(w.findChild<TfrmAbout *>(), nullptr); // freed after
}

TEST_F(MainWindowTest, CloseButtonAsksUnlessToldNotToAndKeepsAnswersOnlyOnOk)
{
    TfrmMain &w = start();
    w.Settings().NotShowCloseForm = false;
    w.Settings().CloseToTray = true;
    int asked = 0;
    // Must be called before the command that may open the dialog, since the timer fires inside the
    // dialog's loop. When no dialog is open it does nothing and asked stays the same, which is how
    // a close without a question is recognised.
    const auto answer = [&asked](bool minimize, bool notShow, bool ok) {
        QTimer::singleShot(0, [&asked, minimize, notShow, ok] {
            if (auto *dialog = qobject_cast<TfrmClose *>(QApplication::activeModalWidget())) {
                ++asked;
                (minimize ? dialog->rbMinimize : dialog->rbExit)->click();
                dialog->ckbNotShow->setChecked(notShow);
                // reject() is what closing the dialog without OK comes to.
                ok ? dialog->btnOk->click() : dialog->reject();
            }
        });
    };
    // Closed without OK: both answers kept, the action goes on with them. No tray here: the window
    // minimises as Hide does and the program runs on.
    answer(false, false, false);
    w.Command(MainCommand::Close).trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w.Settings().NotShowCloseForm);
    EXPECT_TRUE(w.Settings().CloseToTray);
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(testing::checkTimer(w).isActive());

    // Minimise without asking again: every later close minimises too.
    w.Command(MainCommand::Show).trigger();
    answer(true, true, true);
    w.Command(MainCommand::Close).trigger();
    EXPECT_TRUE(w.Settings().NotShowCloseForm);
    w.Command(MainCommand::Show).trigger();
    answer(false, false, true);
    w.Command(MainCommand::Close).trigger();
    // No dialog opened this time, so the timer is still pending. It must run out here, or it would
    // answer the next dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(testing::checkTimer(w).isActive());

    w.Settings().NotShowCloseForm = false;
    w.Command(MainCommand::Show).trigger();
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<TfrmClose *>(QApplication::activeModalWidget())) {
            // The dialog opens with the stored answer chosen, here minimise, left from the earlier
            // OK.
            EXPECT_TRUE(dialog->rbMinimize->isChecked());
            dialog->rbExit->click();
            dialog->btnOk->click();
        }
    });
    w.Command(MainCommand::Close).trigger();
    EXPECT_TRUE(w.Settings().NotShowCloseForm);
    EXPECT_FALSE(w.Settings().CloseToTray);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, TreeMenuToolsOpen)
{
    TfrmMain &w = start();
    // The menu's entries are enabled when it is updated, so this has to come before the entry is
    // tested and triggered.
    w.PlayList().UpdateTreeMenu();
    ASSERT_TRUE(w.PlayList().nTreeGenerator->isEnabled());
    w.PlayList().nTreeGenerator->trigger();
    auto *generator = w.PlayList().findChild<TfrmTreeGenerator *>();
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->isVisible());
}

// The generator of a started main window, set to classify the user table; its messages are kept.
TfrmTreeGenerator &userTableGenerator(TfrmMain &w, std::vector<std::string> &messages)
{
    w.PlayList().UpdateTreeMenu();
    w.PlayList().nTreeGenerator->trigger();
    auto *generator = w.PlayList().findChild<TfrmTreeGenerator *>();
    // An EXPECT and not an ASSERT, because a fatal assertion can be used only in a function that
    // returns void.
    EXPECT_NE(generator, nullptr);
    // Messages are collected, so no message box stops the test. The vector is held by reference
    // and must live as long as the generator can report.
    generator->showMessage = [&messages](const std::string &text) { messages.push_back(text); };
    generator->cbbTable->setCurrentIndex(2);
    return *generator;
}

TEST_F(MainWindowTest, ShutdownCancelsARunningTreeGenerator)
{
    writeUserChannel(100001, "One", "http://127.0.0.1:9/one");
    writeUserChannel(100002, "Two", "http://127.0.0.1:9/two");
    TfrmMain &w = start();
    std::vector<std::string> messages;
    TfrmTreeGenerator &generator = userTableGenerator(w, messages);
    // Runs from the loop's first pending-message step.
    QTimer::singleShot(0, &w, [&] {
        // The timer is set before Go(), which handles pending events as it works, so this runs in
        // the middle of the job; Running() confirms it.
        EXPECT_TRUE(generator.Running());
        w.ShutdownApplication();
    });
    generator.Go();
    EXPECT_TRUE(generator.Cancelled());
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(generator.GeneratedRoot(), nullptr);
    // Two channels are in the table. Fewer than two results show that the work stopped part way
    // and did not merely get marked as cancelled at its end.
    EXPECT_LT(generator.GeneratedRoot()->children.size(), 2u);
}

TEST_F(MainWindowTest, ShutdownCancelsTheDataToolsExport)
{
    writeUserChannel(100001, "One", "http://127.0.0.1:9/one");
    writeUserChannel(100002, "Two", "http://127.0.0.1:9/two");
    TfrmMain &w = start();
    std::vector<std::string> messages;
    // Runs to its end this time and reports once; the check below makes sure of that before the
    // export starts.
    userTableGenerator(w, messages).Go(); // a group of two channels to export
    ASSERT_EQ(messages.size(), 1u);

    const std::string exported = app_ + "all.txt";
    QTimer::singleShot(0, &w, [&] {
        auto *box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->selectFile(QString::fromStdString(exported));
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class. It is virtual, so the file dialog's own handling still runs.
        static_cast<QDialog *>(box)->accept();
        // Runs from the export loop's first pending-message step.
        QTimer::singleShot(0, &w, [&] { w.ShutdownApplication(); });
    });
    // Returns only after the file dialog has closed and the export has ended, so the results can
    // be checked at once.
    w.PlayList().nExportAllData->trigger();
    auto *tool = w.PlayList().findChild<TfrmData *>();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->Cancelled());
    // A cancelled export must not leave a partial file under the chosen name.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(exported)));
}

TEST_F(MainWindowTest, ProgressSliderSeeksALocalFile)
{
    const std::string file = app_ + "long.wav";
    ASSERT_TRUE(test::writeBytes(file, test::makeWav(30.0)));
    TfrmMain &w = start();
    w.Playback().PlayUrls(file, "", '0');
    // Seeking becomes possible only some time after PlayUrls returns, once the file is open in the
    // engine; a press before that would have nothing to seek in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Playback().CanSeek(); }, 20000));
    const QRect bar = SharedSkin()->current().description.ProgressBar.BoundsRect.toQRect();
    // Three quarters along the bar of a 30-second file is about 22500 ms. The limit of 15000 below
    // leaves room for the thumb's length and for rounding.
    const QPoint at(bar.left() + bar.width() * 3 / 4, bar.center().y());
    testing::pressFace(w, at);
    testing::releaseFace(w, at);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.Playback().Engine() && w.Playback().Engine()->GetPosition() > 15000; }, 20000));
    EXPECT_FALSE(w.Playback().IsSeekDragging());
}

TEST_F(MainWindowTest, NextAndPreviousStepTheMusicList)
{
    std::vector<std::string> files;
    for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
        files.push_back(app_ + name);
        ASSERT_TRUE(test::writeBytes(files.back(), test::makeWav(5.0)));
    }
    TfrmMain &w = start();
    // Next and Previous follow the list that is shown, so the window is first switched from the
    // tree to the music list.
    w.Command(MainCommand::SwitchMode).trigger();
    ASSERT_FALSE(w.PlayList().IsTreeVisible());
    TMusicListBox &list = *w.PlayList().lstMusic;
    list.DropNames(files, "", -1);
    list.setCurrentRow(0);
    list.Play();
    ASSERT_EQ(w.Playback().State().UrlList, std::vector<std::string> {files[0]});
    const struct {
        bool next;
        // The list wraps at both ends: from index 0 the steps lead to 1, 2 and round to 0, then
        // back round to 2 and to 1.
        int expected;
    } steps[] = {{true, 1}, {true, 2}, {true, 0}, {false, 2}, {false, 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string(step.next ? "next to " : "previous to ") + std::to_string(step.expected));
        w.Command(step.next ? MainCommand::Next : MainCommand::Previous).trigger();
        EXPECT_EQ(w.Playback().State().UrlList, std::vector<std::string> {files[size_t(step.expected)]});
        EXPECT_EQ(list.currentRow(), step.expected);
    }
}

TEST_F(MainWindowTest, HideAllAndShowComeBack)
{
    TfrmMain &w = start();
    w.Command(MainCommand::HideAll).trigger();
    // Without a tray the windows may be minimised where they would otherwise be hidden, so either
    // counts as gone.
    EXPECT_TRUE(!w.isVisible() || w.isMinimized());
    EXPECT_TRUE(!w.PlayList().isVisible() || w.PlayList().isMinimized());
    EXPECT_TRUE(testing::menuItem(w, "nShow").isVisible());
    // The same command given again brings both windows back, and the menu then offers Hide in
    // place of Show.
    w.Command(MainCommand::HideAll).trigger();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.PlayList().isVisible());
    EXPECT_FALSE(w.PlayList().isMinimized());
    EXPECT_TRUE(testing::menuItem(w, "nHide").isVisible());
}

TEST_F(MainWindowTest, DropOfAUrlGoesToTheVideoWindow)
{
    TfrmMain &w = start();
    // Accepts the location without asking and sets the code to '0'; an empty location would count
    // as Cancel.
    w.Playback().ExecOpenUrl = [](std::string &url, char &code) { return code = '0', !url.empty(); };
    w.DropURLFiles("http://127.0.0.1:9/live", "Live", {});
    EXPECT_EQ(w.Playback().State().ChannelID, 0);
    EXPECT_NE(w.Playback().GetCurUrlText().find("http://127.0.0.1:9/live"), std::string::npos);
}

TEST_F(MainWindowTest, LanguageMenuTranslatesAndListsTheFiles)
{
    putFile(app_ + "Language/tst.ini", "[Info]\r\nLanguage=Test\r\n[Strings]\r\n14=Silence\r\n");
    // A file whose language name is empty must not get an entry; the list compared below has no
    // place for one.
    putFile(app_ + "Language/empty.ini", "[Info]\r\nLanguage=\r\n");
    TfrmMain &w = start();
    w.RebuildMainMenu();
    QStringList captions;
    for (QAction *a : testing::subMenu(w, "nLanguage").actions())
        captions << a->text() + (a->isChecked() ? "*" : "");
    // The shipped Chinese files come first, in file-name order.
    EXPECT_EQ(captions, (QStringList {QString::fromUtf8("简体中文"), QString::fromUtf8("繁體中文"),
                                      "English*", "Test"}));
    w.ChooseLanguage("tst");
    EXPECT_EQ(CurLanguage(), "tst");
    EXPECT_EQ(LangStrings(14), "Silence");
    exitProgram();
    EXPECT_EQ(platform::IniFile(app_ + "User.ini").readString("Language", "CurLng"), "tst");
}

TEST_F(MainWindowTest, TheStateLabelTakesTheNewLanguageAtOnce)
{
    // The shipped channel libraries, so that the tree shows the built-in groups of each language.
    ASSERT_TRUE(CopyDirTree(FERLIO_BINARY_DIR "/app/Data", app_ + "Data"));
    TfrmMain &w = start();
    // Puts a known text on the label, which nothing but the language changes from here on.
    click(20); // stop
    const TScrollLabel &state = *w.findChild<TScrollLabel *>("slblState");
    ASSERT_EQ(state.Caption().toStdString(), "Stopped");
    for (const char *language : {"chs", "cht", "eng"}) {
        SCOPED_TRACE(language);
        w.ChooseLanguage(language);
        EXPECT_EQ(state.Caption().toStdString(), LangStrings(35));
        // Makes sure that the text really differs in the Chinese languages; comparing with
        // LangStrings alone would also pass if the strings had stayed English.
        EXPECT_EQ(state.Caption() == "Stopped", std::string(language) == "eng");
        // For a person to look at, under a real X server.
        if (const QByteArray dir = qgetenv("FERLIO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            w.grab().save(QString::fromUtf8(dir) + "/play-face-" + language + ".png");
            w.PlayList().grab().save(QString::fromUtf8(dir) + "/play-tree-" + language + ".png");
        }
    }
}

// --- pure rules

TEST(MainFaceSliderTest, FractionsByOrientation)
{
    // With a thumb of 10 the bar of 100 has a free run of 90. A thumb at 55 is 45 along it, half
    // way, while one at 100 has reached the end.
    const QRect bar(10, 10, 100, 10);
    const QRect vbar(10, 10, 10, 100);
    struct Row {
        int orientation;
        QRect bar, thumb;
        double fraction;
    };
    // Orientations 0 and 2 count from the left and from the top, 1 and 3 from the opposite ends.
    // The same thumb place thus gives 0 in one of a pair and 1 in the other.
    const Row rows[] = {
        {0, bar, QRect(10, 10, 10, 10), 0.0},
        {0, bar, QRect(100, 10, 10, 10), 1.0},
        {1, bar, QRect(100, 10, 10, 10), 0.0},
        {1, bar, QRect(55, 10, 10, 10), 0.5},
        {2, vbar, QRect(10, 10, 10, 10), 0.0},
        {3, vbar, QRect(10, 10, 10, 10), 1.0},
        // A thumb as long as its bar has no free run.
        {0, bar, QRect(10, 10, 100, 10), 0.0},
        {2, vbar, QRect(10, 10, 10, 100), 0.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.orientation);
        EXPECT_DOUBLE_EQ(SliderFraction(row.orientation, row.bar, row.thumb), row.fraction);
        // Placing the thumb at its fraction puts it back where it was.
        EXPECT_EQ(PlaceThumb(row.orientation, row.bar, row.thumb.size(), row.fraction), row.thumb);
    }
}

TEST(MainFaceSliderTest, BalanceAndVolumeSteps)
{
    std::string text;
    EXPECT_EQ(BalanceFromFraction(0.5, text), 0);
    EXPECT_EQ(text, "Equation:Center");
    // The middle is 0 and each end is 100 away, so a quarter is (0.25 - 0.5) * 200 = -50. The text
    // gives the amount without its sign and names the side.
    EXPECT_EQ(BalanceFromFraction(0.25, text), -50);
    EXPECT_EQ(text, "Equation:50%Left");
    EXPECT_EQ(BalanceFromFraction(1.0, text), 100);
    EXPECT_EQ(text, "Equation:100%Right");
    EXPECT_DOUBLE_EQ(FractionFromBalance(-50), 0.25);
    EXPECT_DOUBLE_EQ(FractionFromBalance(0), 0.5);
    EXPECT_DOUBLE_EQ(FractionFromBalance(100), 1.0);
    EXPECT_EQ(VolumeStep(40), 2);
    // A length of 0 gives the step 2 and no division by zero. With 101 the whole-number division
    // 100 div 101 gives 0.
    EXPECT_EQ(VolumeStep(0), 2);
    EXPECT_EQ(VolumeStep(101), 0);
}

TEST(MainCommandsTest, ChannelBindingsPagesAndWebLocations)
{
    struct Row {
        const char *value;
        int id;
        const char *name;
    };
    // The first dash parts the id from the name, and later dashes belong to the name, as in
    // "12-a-b". In "-5-x" the first dash is the first character, so the id is empty and counts as
    // 0. Text that is no number also gives 0, yet the name after it is kept.
    const Row rows[] = {{"1234-Name", 1234, "Name"}, {"1234", 1234, ""}, {"abc-x", 0, "x"}, {"", 0, ""},
                        {"12-a-b", 12, "a-b"},       {"-5-x", 0, "5-x"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        const ChannelBinding b = ParseChannelBinding(row.value);
        EXPECT_EQ(b.id, row.id);
        EXPECT_EQ(b.name, row.name);
    }
    // 81 is the last page's first number, so going 10 further stays there; going back from 1 stays
    // at 1.
    EXPECT_EQ(PageAfter(81, 10), 81);
    EXPECT_EQ(PageAfter(1, -10), 1);
    EXPECT_EQ(PageAfter(11, -10), 1);
    EXPECT_TRUE(IsWebLocation("https://example.org/x"));
    EXPECT_TRUE(IsWebLocation("HTTP://a"));
    EXPECT_FALSE(IsWebLocation("/usr/bin/xterm"));
    EXPECT_FALSE(IsWebLocation("file:///etc/passwd"));
}

TEST(MainHotkeysTest, TestOrderDecidesBetweenEqualCombinations)
{
    auto hotkeys = MainSettings::DefaultHotkeys();
    // Returns a reference, so an assignment through it changes the array that the matches below
    // search.
    auto entry = [&](HotkeyEntry e) -> THotkeySetting & { return hotkeys[static_cast<int>(e)]; };
    EXPECT_EQ(MatchHotkey(hotkeys, 3, 0x50), HotkeyEntry::Play);
    // The key is that of Play but the modifiers differ, and a global hotkey must match in both.
    EXPECT_EQ(MatchHotkey(hotkeys, 2, 0x50), std::nullopt);
    // HideAll and IncVol share a combination: HideAll comes first in the order.
    const THotkeySetting hideAll = entry(HotkeyEntry::HideAll);
    entry(HotkeyEntry::IncreaseVolume) = hideAll;
    EXPECT_EQ(MatchHotkey(hotkeys, hideAll.Modifiers, hideAll.VirtualKey), HotkeyEntry::HideAll);
    // Record before HideAll.
    entry(HotkeyEntry::Record) = hideAll;
    // Three entries now share the combination, and the one tested first wins wherever it stands in
    // the settings.
    EXPECT_EQ(MatchHotkey(hotkeys, hideAll.Modifiers, hideAll.VirtualKey), HotkeyEntry::Record);
    // The in-window Ctrl+key ignores the modifiers; a switched-off entry never matches.
    EXPECT_EQ(MatchCtrlKey(hotkeys, 0x53), HotkeyEntry::Stop);
    entry(HotkeyEntry::Stop) = {0, 0};
    EXPECT_EQ(MatchCtrlKey(hotkeys, 0x53), std::nullopt);
    // Stop is now stored as 0 and 0, the very pair asked for here, so a plain comparison would
    // find it; a switched-off entry has to be left out.
    EXPECT_EQ(MatchHotkey(hotkeys, 0, 0), std::nullopt);
    // Hide All as a global hotkey hides the tray icon too; in the window it hides the windows.
    EXPECT_EQ(HotkeyCommand(HotkeyEntry::HideAll, true), MainCommand::HideAll);
    EXPECT_EQ(HotkeyCommand(HotkeyEntry::HideAll, false), MainCommand::Hide);
    // Qt gives the same key for a digit of the main row and of the number pad. The second argument
    // says that it came from the pad, where 1 has the code 0x61.
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_1, true), 0x61);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Left, false), 0x25);
}

} // namespace
} // namespace ferlio
