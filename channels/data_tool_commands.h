#pragma once

// The tool menu's data commands as the playlist window's host runs them: choose the file, prepare
// the tree, show the data tool and report success with one message (nothing on failure or cancel).
// The file dialog and the message are passed in, so that tests answer them. Main thread only.

#include "channels/data_tool.h"

#include <functional>
#include <string>

namespace ferlio {

// The chosen file, or empty when the dialog was cancelled. proposed is the file name offered.
using ChooseDataFile =
    std::function<std::string(const FileDialogOptions &dialog, const std::string &proposed)>;
using ShowDataMessage = std::function<void(const std::string &text)>;

// A QFileDialog with the options' title and filter and the default extension ".txt".
std::string ChooseDataFileWithDialog(QWidget *owner, const FileDialogOptions &dialog,
                                     const std::string &proposed, bool save);

// "&Export Data...": the node's caption, less the characters file names may not hold, + ".txt".
bool RunExportData(ChannelTree &tree, TfrmData &tool, ChannelNode *node, const ChooseDataFile &choose,
                   const ShowDataMessage &message);
// "Export &All Data...": proposes "data.txt".
bool RunExportAllData(TfrmData &tool, const ChooseDataFile &choose, const ShowDataMessage &message);
// "&Import Data...": refused without a target node.
bool RunImportData(ChannelTree &tree, TfrmData &tool, ChannelNode *node, const ChooseDataFile &choose,
                   const ShowDataMessage &message);

} // namespace ferlio
