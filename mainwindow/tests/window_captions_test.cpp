// Every window of the program against the shipped language files: each caption a window shows
// (title, menu items and their hints, labels, buttons, tabs, list items and columns, file dialog
// titles and filters) has a non-empty key under the window's section in every language, and the
// English file holds the built-in text.

#include "channels/channel_tools.h"
#include "channels/data_tool.h"
#include "channels/editor_window.h"
#include "channels/find_dialog.h"
#include "channels/group_dialog.h"
#include "channels/music_list_box.h"
#include "channels/playlist_window.h"
#include "channels/rename_dialog.h"
#include "channels/set_channel_dialog.h"
#include "channels/test_window.h"
#include "channels/tree_generator.h"
#include "foundation/app_paths.h"
#include "foundation/controls/radio_group.h"
#include "foundation/file_dialog_options.h"
#include "foundation/lang_strings.h"
#include "foundation/shared_routines.h"
#include "mainwindow/about_dialog.h"
#include "mainwindow/adjust_time.h"
#include "mainwindow/close_dialog.h"
#include "mainwindow/main_window.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/plan_window.h"
#include "mainwindow/shut_down.h"
#include "mainwindow/tests/main_window_parts.h"
#include "mainwindow/tests/test_files.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"
#include "playback/open_location_dialog.h"
#include "recording/file_info_window.h"
#include "recording/recorder_window.h"
#include "update/update_data_window.h"
#include "video/ferlio_video.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ferlio {
namespace {

struct Caption {
    QString key;
    QString text;
};

// A caption without a letter ("...", "1", ">>") reads the same in every language.
bool needsTranslation(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// Controls that show data rather than a caption of their own: (window, control).
const std::set<std::pair<QString, QString>> kDataControls {
    {"frmAbout", "lblTitle"},                                     // the program's name
    {"frmAbout", "lblWebsit"},                                    // the site's address
    {"frmAdjustTime", "ServerCmb"},                               // time server names
    {"frmRename", "OldEdit"},                                     // the file being renamed
    {"frmRename", "NewEdit"},                                     //
    {"frmUpdateData", "lblDataPath"},                             // the data folder
    {"frmRecorder", "cbbAttributes"},                             // made of the numbered texts
    {"frmRecorder", "cbbRecFiles"},                               // recordings left in the temporary folder
    {"frmRecorder", "cbbDevice"},                                 // the sound system's devices, lines and
    {"frmRecorder", "cbbDestination"},                            // connections
    {"frmRecorder", "cbbConnection"},                             //
    {"frmFileInfo", "cbbGenre"},                                  // ID3 genre names, as tags store them
    {"frmFileInfo", "cbbGenre2"},      {"frmEditor", "cbbGenre"}, // the channel data lists
    {"frmEditor", "cbbLanguage"},      {"frmEditor", "cbbCountry"}, {"frmEditor", "cbbState"},
    {"frmEditor", "cbbCity"},          {"frmEditor", "cbbSpeed"},
};

// A window may put a word before or after its translated caption ("Ferlio About", "Version 2.0").
bool showsCaption(const QString &shown, const QString &caption)
{
    return shown == caption || shown.startsWith(caption + ' ') || shown.endsWith(' ' + caption);
}

// The keys a window's translation reads for the captions one component shows, as the language
// file names them.
std::vector<Caption> captionsOf(QObject *object)
{
    std::vector<Caption> captions;
    const QString name = object->objectName();
    auto add = [&](const QString &key, const QString &text) {
        // A menu item's shortcut column is the key's name, not a caption.
        const QString caption = text.section('\t', 0, 0);
        if (needsTranslation(caption))
            captions.push_back({key, caption});
    };
    auto addItems = [&](const QStringList &items) {
        for (int i = 0; i < items.size(); ++i)
            add(name + ".Item" + QString::number(i), items[i]);
    };
    if (auto *action = qobject_cast<QAction *>(object)) {
        add(name, action->text());
        add(name + ".Hint", action->statusTip());
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        add(name, menu->menuAction()->text());
        add(name + ".Hint", menu->menuAction()->statusTip());
    } else if (auto *group = qobject_cast<TRadioGroup *>(object)) {
        add(name, group->title());
        addItems(group->items());
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        add(name, label->text());
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        add(name, button->text());
    } else if (auto *box = qobject_cast<QGroupBox *>(object)) {
        add(name, box->title());
    } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
        add(name, edit->text());
    } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        addItems(items);
    } else if (auto *list = qobject_cast<QListWidget *>(object)) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        addItems(items);
    } else if (auto *view = qobject_cast<QTreeWidget *>(object)) {
        for (int i = 0; i < view->columnCount(); ++i)
            add(name + ".Col" + QString::number(i), view->headerItem()->text(i));
        QStringList items;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            items << view->topLevelItem(i)->text(0);
        addItems(items);
    } else if (auto *dialog = qobject_cast<FileDialogOptions *>(object)) {
        add(name, dialog->title);
        add(name + ".Filter", dialog->filter);
    } else if (auto *page = qobject_cast<QWidget *>(object)) {
        auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs)
            add(name, tabs->tabText(tabs->indexOf(page)));
    }
    return captions;
}

// The window's own named components; a window parented to it has a section of its own.
void collectComponents(QObject *parent, std::vector<QObject *> &components)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->isWindow() && !qobject_cast<QMenu *>(widget))
            continue;
        if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
            components.push_back(child);
        collectComponents(child, components);
    }
}

// Control name (the window's own name for its title) -> its captions.
std::vector<std::pair<QString, Caption>> windowCaptions(QWidget *window)
{
    std::vector<std::pair<QString, Caption>> captions;
    if (needsTranslation(window->windowTitle()))
        captions.push_back({window->objectName(), {window->objectName(), window->windowTitle()}});
    std::vector<QObject *> components;
    collectComponents(window, components);
    for (QObject *component : components) {
        if (kDataControls.count({window->objectName(), component->objectName()}))
            continue;
        for (Caption &caption : captionsOf(component))
            captions.push_back({component->objectName(), std::move(caption)});
    }
    return captions;
}

// The name of every window that translates itself, from the program's sources: a window added
// later fails the walk until the walk opens it.
std::set<QString> windowsInSources()
{
    std::set<QString> names;
    const QRegularExpression windowName(R"re(setObjectName\("(frm\w+)"\))re");
    for (const char *folder : {"channels", "foundation", "mainwindow", "playback", "recording", "update"}) {
        QDirIterator files(QString(FERLIO_SOURCE_DIR "/") + folder, {"*.cpp"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains("/tests/"))
                continue;
            const QString text = QString::fromStdString(platform::readFile(path.toStdString()).value_or(""));
            for (const auto &match : windowName.globalMatch(text))
                names.insert(match.captured(1));
        }
    }
    // The bulletin shows the update site's page and nothing of its own.
    names.erase("frmBulletin");
    return names;
}

class WindowCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No language file in the application folder: every window shows its built-in texts.
        app_ = dir_.path().toStdString() + "/";
        const std::string built = FERLIO_BINARY_DIR "/app/";
        ASSERT_TRUE(CopyDirTree(built + "Skins/default", app_ + "Skins/default"));
        testing::putFile(app_ + "Ferlio.ini", testing::fileText(built + "Ferlio.ini"));
        SetAppPathForTesting(app_);
        QApplication::setApplicationName("Ferlio");
        ResetLangStringsForTesting();
    }
    void TearDown() override
    {
        owned_.clear();
        if (main_)
            main_->close();
        main_.reset();
    }

    // Opens every window of the program the way the program makes it.
    std::vector<QWidget *> openEveryWindow()
    {
        MainWindowOptions options;
        options.useTray = false;
        options.useGlobalHotkeys = false;
        options.startUpdates = false;
        main_ = std::make_unique<TfrmMain>(options);
        TfrmMain &m = *main_;
        TfrmPlayList &playList = m.PlayList();
        std::vector<QWidget *> windows {&m, &playList, &m.Video()};
        m.Command(MainCommand::Recorder).trigger();
        windows.push_back(m.findChild<TfrmRecorder *>());
        m.Command(MainCommand::Tasks).trigger();
        windows.push_back(m.findChild<TfrmTask *>());
        m.ShowOptions(0);
        windows.push_back(m.findChild<TfrmOptions *>());
        m.Command(MainCommand::AdjustTime).trigger();
        windows.push_back(m.findChild<TfrmAdjustTime *>());
        windows.push_back(&playList.Tools().MakeTester());
        windows.push_back(&playList.Tools().MakeEditor());
        playList.Dialogs().ShowFindDialog();
        windows.push_back(playList.Dialogs().Find());
        playList.Dialogs().ShowGroupDialog(false, {});
        windows.push_back(playList.Dialogs().Group());
        playList.Dialogs().ShowSetChannelDialog({});
        windows.push_back(playList.Dialogs().SetChannel());
        playList.Dialogs().ShowRenameDialog(app_ + "song.mp3");
        windows.push_back(playList.Dialogs().Rename());
        // Modal dialogs and tools made on a command; each made here as its command makes it.
        windows.push_back(own(std::make_unique<TfrmTreeGenerator>(playList.Tree(), &playList)));
        windows.push_back(own(std::make_unique<TfrmData>(playList.Tree(), &playList)));
        windows.push_back(own(std::make_unique<TfrmFileInfo>(&m)));
        windows.push_back(own(std::make_unique<TfrmOpenUrl>(&m)));
        windows.push_back(own(std::make_unique<TfrmUpdateData>(&m)));
        windows.push_back(own(std::make_unique<TfrmAbout>("https://ferlio.test/", &m)));
        windows.push_back(own(std::make_unique<TfrmClose>(true, &m)));
        windows.push_back(own(std::make_unique<TfrmShutDown>(&m)));
        return windows;
    }
    QWidget *own(std::unique_ptr<QWidget> window)
    {
        owned_.push_back(std::move(window));
        return owned_.back().get();
    }

    QTemporaryDir dir_;
    std::string app_;
    std::unique_ptr<TfrmMain> main_;
    std::vector<std::unique_ptr<QWidget>> owned_;
};

TEST_F(WindowCaptionsTest, EveryCaptionOfEveryWindowHasItsKeyInEveryLanguage)
{
    const std::vector<QWidget *> windows = openEveryWindow();
    std::set<QString> walked;
    for (QWidget *window : windows) {
        ASSERT_NE(window, nullptr);
        walked.insert(window->objectName());
    }
    for (const QString &name : windowsInSources())
        EXPECT_TRUE(walked.count(name)) << name.toStdString() << " is a window the walk does not open";

    const QString title = QApplication::applicationName();
    const std::string folder = FERLIO_SOURCE_DIR "/data/app/Language/";
    const platform::IniFile english(folder + "eng.ini");
    const std::vector<std::pair<std::string, platform::IniFile>> files {
        {"eng", platform::IniFile(folder + "eng.ini")},
        {"chs", platform::IniFile(folder + "chs.ini")},
        {"cht", platform::IniFile(folder + "cht.ini")}};
    for (QWidget *window : windows) {
        const std::string section = window->objectName().toStdString();
        for (const auto &[control, caption] : windowCaptions(window)) {
            const std::string key = caption.key.toStdString();
            const std::string where = "[" + section + "] " + key + " (control " + control.toStdString() +
                                      ", shows \"" + caption.text.toStdString() + "\")";
            const QString builtIn = QString::fromStdString(english.readString(section, key));
            // The program's name stands in a caption as "%s".
            EXPECT_TRUE(showsCaption(caption.text, QString(builtIn).replace("%s", title)))
                << "eng.ini holds \"" << builtIn.toStdString() << "\" for " << where;
            for (const auto &[language, file] : files) {
                const QString value = QString::fromStdString(file.readString(section, key));
                if (value.isEmpty())
                    ADD_FAILURE() << language << ".ini has no text for " << where;
                else
                    EXPECT_EQ(value.count("%s"), builtIn.count("%s")) << language << ".ini " << where;
            }
        }
    }
}

TEST_F(WindowCaptionsTest, TheMenusFitA1280By800ScreenInEveryLanguage)
{
    const std::string built = FERLIO_BINARY_DIR "/app/";
    ASSERT_TRUE(CopyDirTree(FERLIO_SOURCE_DIR "/data/app/Language", app_ + "Language"));
    ASSERT_TRUE(CopyDirTree(built + "Data", app_ + "Data"));
    openEveryWindow();
    TfrmMain &m = *main_;
    const QSize screen(1280, 800);
    for (const char *language : {"chs", "cht", "eng"}) {
        SCOPED_TRACE(language);
        m.ChooseLanguage(language);
        ASSERT_EQ(
            testing::menuItem(m, "nExit").text(),
            QString::fromStdString(
                platform::IniFile(app_ + "Language/" + language + ".ini").readString("frmMain", "nExit")));
        m.RebuildMainMenu();
        for (QMenu *menu :
             {&testing::mainMenu(m), m.PlayList().pmTreeMenu, m.PlayList().lstMusic->pmListMenu}) {
            const QSize size = menu->sizeHint();
            EXPECT_LE(size.width(), screen.width()) << menu->objectName().toStdString();
            EXPECT_LE(size.height(), screen.height()) << menu->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace ferlio
