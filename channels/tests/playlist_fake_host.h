#pragma once

// A PlaylistHost that records what the playlist window asks of the windows around it.

#include "channels/playlist_host.h"

#include <set>
#include <string>
#include <vector>

namespace ferlio {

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
    void SetGroupDialogInput(const std::string &caption) override { calls.push_back("group:" + caption); }
    void SetChannelDialogName(const std::string &text) override { calls.push_back("setchannel:" + text); }
    void SetTaskEditorName(const std::string &text) override { calls.push_back("task:" + text); }
    void LoadEditorRecord(int id, bool systemRecord) override
    {
        calls.push_back("editor:" + std::to_string(id) + (systemRecord ? ":system" : ":user"));
    }
    bool EditorBusy() override { return editorBusy; }
    void ShowEditorNewRecord() override { calls.push_back("editor-new"); }
    void ShowEditorRecord(int id, bool systemRecord) override
    {
        calls.push_back("editor-show:" + std::to_string(id) + (systemRecord ? ":system" : ":user"));
    }
    void ShowGroupDialog(bool renameMode, const std::string &caption) override
    {
        calls.push_back(std::string(renameMode ? "group-rename:" : "group-add:") + caption);
    }
    void ShowSetChannelDialog(const std::string &text) override
    {
        calls.push_back("setchannel-show:" + text);
    }
    void ShowFindDialog() override { calls.push_back("find-show"); }
    bool GetFindSettings(FindSettings &settings) override
    {
        settings = find;
        return !find.text.empty();
    }
    void ShowTester(ChannelNode *) override { calls.push_back("tester"); }
    bool TesterShown() override { return false; }
    void ShowTreeGenerator(ChannelNode *) override { calls.push_back("generator"); }
    void ShowDataImport(ChannelNode *) override { calls.push_back("import"); }
    void ShowDataExport(ChannelNode *) override { calls.push_back("export"); }
    void ShowDataExportAll() override { calls.push_back("export-all"); }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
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
    bool editorBusy = false;
    FindSettings find;
    std::vector<std::string> messages;
};

} // namespace ferlio
