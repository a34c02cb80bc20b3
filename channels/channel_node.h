#pragma once

// One node of the channel tree. A top-level node (a group) carries the text "<key>,<group file>";
// every lower node carries one integer, the node value: a channel id (0 or more) or -1 for a
// sub-group. Nodes are owned by their parent (the model's invisible root for top-level nodes); a
// pointer stays valid until its node is removed from the tree.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferlio {

struct ChannelNode {
    std::string caption;
    int imageIndex = -1;
    int selectedIndex = -1;
    int stateIndex = -1;
    std::string text; // top-level nodes only
    int value = 0;    // lower nodes only
    // Shows an expand button before the group's file is read.
    bool hasChildrenFlag = false;
    ChannelNode *parent = nullptr;
    std::vector<std::unique_ptr<ChannelNode>> children;

    bool isTopLevel() const { return parent && !parent->parent; }
    // 0 for top-level nodes, -1 for the invisible root.
    int level() const;
    // The position among the parent's children.
    int row() const;
    bool isInside(const ChannelNode *ancestor) const;

private:
    mutable int rowHint_ = 0;
};

int GetNodeValue(const ChannelNode *node);
void SetNodeValue(ChannelNode *node, int value);
// The integer before the first "," of a top-level node's text; -1 when it is not a number.
int GetNodeKey(const ChannelNode *node);
int GetNodeKeyAndRest(const ChannelNode *node, std::string &rest);
void SetNodeKeyText(ChannelNode *node, int key, const std::string &text);

bool IsChannelNode(const ChannelNode *node);
bool IsSubGroup(const ChannelNode *node);
// Fixed groups (-49 to -11) are never saved, edited or dragged.
bool IsFixedGroupKey(int key);

// A decimal number as the tree files hold it; -1 when the text is not one.
int TreeNumber(std::string_view text);
int TreeNumberOr(std::string_view text, int fallback);

namespace TreeKey {
constexpr int NumberButtons = -11;
constexpr int ManualUpdate = -96;
constexpr int Recent = -97;
constexpr int Favorites = -99;
constexpr int NewUserGroup = -101;
} // namespace TreeKey

} // namespace ferlio
