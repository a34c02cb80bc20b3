#pragma once

// A PlaylistHost that records what the playlist window asks of the windows around it.

#include "channels/playlist_host.h"
#include "channels/playlist_tree_commands.h"
#include "foundation/app_paths.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QKeyEvent>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ferlio {

// A small tree in dataPath: News (5) with two channels, a fixed group, favourites and one user group.
inline bool WriteSampleTree(const std::string &dataPath)
{
    const std::pair<const char *, const char *> files[] = {
        {"treesys.dat", "2/-1/5/News=news.dat\r\n4/-1/-20/Fixed=fixed.dat\r\n5/-1/-99/Favorites=fav.dat\r\n"},
        {"treeuser.dat", "7/-1/-101/Mine=tree_user1.dat\r\n"},
        {"news.dat", "2/-1/5/News\r\n\t0/-1/1/Alpha\r\n\t0/-1/2/Beta\r\n"},
        {"fixed.dat", "4/-1/-20/Fixed\r\n\t0/-1/4/Delta\r\n"},
        {"fav.dat", "5/-1/-99/Favorites\r\n\t0/-1/100001/Fav one\r\n"},
        {"tree_user1.dat", "7/-1/-101/Mine\r\n\t0/-1/100001/Mine one\r\n"},
    };
    for (const auto &[name, bytes] : files)
        if (!platform::writeFileAtomically(dataPath + name, bytes))
            return false;
    return true;
}

// A test's application folder at root with the sample tree in its data folder.
inline bool PrepareSampleApp(const std::string &root)
{
    SetAppPathForTesting(root + "/app/");
    SetCurLanguage("eng");
    QDir().mkpath(QString::fromStdString(GetDataPath()));
    return WriteSampleTree(GetDataPath());
}

class FakePlaylistHost : public PlaylistHost {
public:
    void PlayChannel(int id) override { played.push_back(id); }
    void UserPlayNotify() override { ++playNotices; }
    void MusicNext() override { music.push_back("next"); }
    void MusicPrevious() override { music.push_back("previous"); }
    bool ExecUpdateDataDialog(std::string &url) override
    {
        dialogInputs.push_back(url);
        if (!dialogAnswer.empty())
            url = dialogAnswer;
        return dialogOk;
    }
    void DownloadPackage(const std::string &location) override { downloads.push_back(location); }
    bool ToolHoldsNode(const ChannelNode *node) override { return held.count(node) > 0; }
    void SetTaskEditorName(const std::string &text) override { calls.push_back("task:" + text); }
    void ShowTreeGenerator(ChannelNode *) override { calls.push_back("generator"); }
    void ShowDataImport(ChannelNode *) override { calls.push_back("import"); }
    void ShowDataExport(ChannelNode *) override { calls.push_back("export"); }
    void ShowDataExportAll() override { calls.push_back("export-all"); }
    QRect MainWindowBounds() override { return mainBounds; }
    void MoveMainWindowBy(QPoint offset) override
    {
        mainBounds.translate(offset);
        mainMoves.push_back(offset);
    }
    void MainFormKeyDown(QKeyEvent &event) override { keys.emplace_back(event.key(), event.modifiers()); }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    void LoadChannelButtons() override { calls.push_back("channel-buttons"); }

    // Stand-ins for the window's dialogs, for commands and lists tested without the window: the
    // find settings come from find, and what the shown dialogs would get lands in calls.
    bool findSettings(FindSettings &settings) const
    {
        settings = find;
        return !find.text.empty();
    }
    TreeDialogHooks dialogHooks()
    {
        TreeDialogHooks hooks;
        hooks.findSettings = [this](FindSettings &settings) { return findSettings(settings); };
        hooks.setGroupInput = [this](const std::string &caption) { calls.push_back("group:" + caption); };
        hooks.setChannelName = [this](const std::string &text) { calls.push_back("setchannel:" + text); };
        return hooks;
    }
    void PlayListClosed() override { calls.push_back("closed"); }

    std::vector<int> played;
    int playNotices = 0;
    std::vector<std::string> music;
    std::vector<std::string> dialogInputs;
    std::string dialogAnswer;
    bool dialogOk = true;
    std::vector<std::string> downloads;
    std::set<const ChannelNode *> held;
    std::vector<std::string> calls;
    FindSettings find;
    std::vector<std::string> messages;
    QRect mainBounds;
    std::vector<QPoint> mainMoves;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
};

} // namespace ferlio
