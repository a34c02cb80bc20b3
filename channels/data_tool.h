#pragma once

// TfrmData, the data tool: exports a tree branch, or every channel of the tree, to a text file of
// record lines, and imports such a file under a tree node, merging its channels into the user table.
//
// The exchange file has one CR LF line per node: a channel is its record line of the user table,
// a sub-group its caption (a line without a TAB); leading TABs (or blanks) give the depth below the
// branch. Loops process pending messages at every step; Esc sets the cancel flag, which is cleared
// whenever the window is shown. A loop whose nodes are removed meanwhile stops and fails. Main
// thread only.

#include "channels/channel_tree.h"

#include <QWidget>
#include <string>

class QProgressBar;

namespace ferlio {

class FileDialogOptions;

class TfrmData : public QWidget {
    Q_OBJECT
public:
    explicit TfrmData(ChannelTree &tree, QWidget *parent = nullptr);

    // True unless cancelled or a read or write failed; the file is replaced only on success.
    bool ExportText(const std::string &fileName, ChannelNode *node);
    bool ExportAllRecords(const std::string &fileName);
    // Refused (false) without a target.
    bool ImportText(const std::string &fileName, ChannelNode *node);

    // While the tool is shown the target node, its ancestors and its descendants may not be removed.
    bool HoldsNode(const ChannelNode *node) const;
    void SetTarget(ChannelNode *node) { target_ = node; }
    ChannelNode *Target() const { return target_; }

    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }

    QProgressBar *ProgressBar;
    FileDialogOptions *dlgOpen;
    FileDialogOptions *dlgSave;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void forget(ChannelNode *node);
    bool step(int position);

    ChannelTree &tree_;
    ChannelNode *target_ = nullptr;
    bool cancel_ = false;
};

} // namespace ferlio
