#pragma once

// The playlist window's channel tester and channel editor: each made on first use with the window
// as owner, then reused, and freed with the window. The tree commands ask here whether the tester
// holds a node and whether the editor is busy. Main thread only.

#include <QPointer>
#include <string>

namespace ferlio {

struct ChannelNode;
class TfrmEditor;
class TfrmPlayList;
class TfrmTest;

class ChannelTools {
public:
    explicit ChannelTools(TfrmPlayList &window);

    // "Test &Radio...": the tester for a group with children; nothing while the tester is shown.
    void ShowTester(ChannelNode *group);
    bool TesterShown() const;
    // Whether the shown tester holds the node (it may then not be removed or moved).
    bool HoldsNode(const ChannelNode *node) const;
    // Stops a running test (program shutdown).
    void StopTester();

    // Busy while it checks a channel: then every command that opens it does nothing.
    bool EditorBusy() const;
    // "&Add Radio...": a blank user record.
    void ShowEditorNewRecord();
    // "&Modify Radio...": the channel's record (system records read-only).
    void ShowEditorRecord(int id, bool systemRecord);
    // Selection synchronisation: only while the editor is shown.
    void LoadEditorRecord(int id, bool systemRecord);
    // A location dropped on the tree: a user record for the channel under the drop point (a new one
    // when there is none), with the title as name and the location.
    void ShowEditorForLocation(ChannelNode *node, const std::string &title, const std::string &location);

    // Null until first made.
    TfrmTest *Tester() const;
    TfrmEditor *Editor() const;
    TfrmTest &MakeTester();
    TfrmEditor &MakeEditor();

private:
    TfrmPlayList &window_;
    QPointer<TfrmTest> tester_;
    QPointer<TfrmEditor> editor_;
};

} // namespace ferlio
