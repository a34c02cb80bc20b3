#pragma once

// The line formats of the tree files, read into and written from a channel tree model.
//   top-level line (treesys.dat, treeuser.dat):  Image/State/Key/Caption=GroupFile
//   group file line:  one TAB per level below the group, then Image/State/Value/Caption; the first
//   line is the group node itself (its key in place of the value).
// Missing or malformed numbers read as -1. Lines that would fall outside the group being loaded are
// placed inside it; a line indented deeper than one level below its predecessor is skipped.
// Captions are written without CR or LF. Files are read as UTF-8 or, when not valid UTF-8, in the
// current language's legacy code page, and written UTF-8 with CR LF. Load and save failures of a
// file are swallowed (false, with a log line). Main thread only.

#include "channels/channel_tree_model.h"

#include <string>
#include <vector>

namespace ferlio {

void LoadTopLevel(ChannelTreeModel &model, const std::vector<std::string> &lines);
void SaveTopLevel(const ChannelTreeModel &model, std::vector<std::string> &lines);
void LoadSubtree(ChannelTreeModel &model, const std::vector<std::string> &lines, ChannelNode *node);
void SaveSubtree(const ChannelTreeModel &model, std::vector<std::string> &lines, const ChannelNode *node);
bool LoadSubtreeFromFile(ChannelTreeModel &model, const std::string &fileName, ChannelNode *node);
bool SaveSubtreeToFile(const ChannelTreeModel &model, const std::string &fileName, const ChannelNode *node);

// A text file's lines (any line end), decoded; empty when it cannot be read.
std::vector<std::string> ReadTreeLines(const std::string &fileName);
bool WriteTreeLines(const std::string &fileName, const std::vector<std::string> &lines);
// The key of a top-level line (its third "/" field), defaultKey when it is not a number.
int TopLevelLineKey(std::string_view line, int defaultKey);
// The group file named at the end of a top-level line.
std::string TopLevelLineFile(std::string_view line);

} // namespace ferlio
