#include "channels/channel_tools.h"

#include "channels/editor_window.h"
#include "channels/playlist_window.h"
#include "channels/test_window.h"

namespace ferlio {

namespace {

void present(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

ChannelTools::ChannelTools(TfrmPlayList &window) : window_(window) {}

TfrmTest *ChannelTools::Tester() const
{
    return tester_;
}

TfrmEditor *ChannelTools::Editor() const
{
    return editor_;
}

TfrmTest &ChannelTools::MakeTester()
{
    if (!tester_)
        tester_ = new TfrmTest(window_.Tree(), &window_);
    return *tester_;
}

TfrmEditor &ChannelTools::MakeEditor()
{
    if (!editor_) {
        EditorTreeActions actions;
        actions.addChannel = [this](int id, const std::string &caption) {
            return window_.Commands().AddChannel(id, caption);
        };
        actions.renameChannel = [this](int id, const std::string &caption) {
            window_.Commands().RenameChannel(id, caption);
        };
        actions.deleteChannel = [this](int id) { window_.Commands().DeleteChannel(id); };
        editor_ = new TfrmEditor(std::move(actions), &window_);
    }
    return *editor_;
}

void ChannelTools::ShowTester(ChannelNode *group)
{
    if (!group || TesterShown())
        return;
    MakeTester().ShowFor(group);
}

bool ChannelTools::TesterShown() const
{
    return tester_ && tester_->isVisible();
}

bool ChannelTools::HoldsNode(const ChannelNode *node) const
{
    return tester_ && tester_->IsNodeInUse(node);
}

void ChannelTools::StopTester()
{
    if (tester_ && tester_->Running())
        tester_->btnStopClick();
}

bool ChannelTools::EditorBusy() const
{
    return editor_ && editor_->Busy();
}

void ChannelTools::ShowEditorNewRecord()
{
    if (EditorBusy())
        return;
    MakeEditor().OpenUserRecord(0);
    present(editor_);
}

void ChannelTools::ShowEditorRecord(int id, bool systemRecord)
{
    if (EditorBusy())
        return;
    TfrmEditor &editor = MakeEditor();
    if (systemRecord)
        editor.OpenSystemRecord(id);
    else
        editor.ShowUserRecord(id);
    present(editor_);
}

void ChannelTools::LoadEditorRecord(int id, bool systemRecord)
{
    if (!editor_ || !editor_->isVisible() || editor_->Busy())
        return;
    if (systemRecord)
        editor_->OpenSystemRecord(id);
    else
        editor_->ShowUserRecord(id);
}

void ChannelTools::ShowEditorForLocation(ChannelNode *node, const std::string &title,
                                         const std::string &location)
{
    if (EditorBusy())
        return;
    TfrmEditor &editor = MakeEditor();
    editor.OpenUserRecord(IsChannelNode(node) ? node->value : 0);
    present(editor_);
    editor.SetDroppedLocation(title, location);
}

} // namespace ferlio
