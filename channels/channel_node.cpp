#include "channels/channel_node.h"

#include <limits>

namespace ferlio {

int ChannelNode::level() const
{
    int depth = -1;
    for (const ChannelNode *p = parent; p; p = p->parent)
        ++depth;
    return depth;
}

int ChannelNode::row() const
{
    if (!parent)
        return 0;
    const auto &siblings = parent->children;
    if (rowHint_ < int(siblings.size()) && siblings[size_t(rowHint_)].get() == this)
        return rowHint_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            rowHint_ = int(i);
            return rowHint_;
        }
    }
    return -1;
}

bool ChannelNode::isInside(const ChannelNode *ancestor) const
{
    for (const ChannelNode *p = this; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

int TreeNumber(std::string_view text)
{
    return TreeNumberOr(text, -1);
}

int TreeNumberOr(std::string_view text, int fallback)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10)
        return fallback;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return fallback;
    return int(value);
}

int GetNodeValue(const ChannelNode *node)
{
    return node ? node->value : 0;
}

void SetNodeValue(ChannelNode *node, int value)
{
    if (node)
        node->value = value;
}

int GetNodeKeyAndRest(const ChannelNode *node, std::string &rest)
{
    rest.clear();
    if (!node)
        return -1;
    size_t comma = node->text.find(',');
    if (comma != std::string::npos)
        rest = node->text.substr(comma + 1);
    return TreeNumber(std::string_view(node->text).substr(0, comma));
}

int GetNodeKey(const ChannelNode *node)
{
    std::string rest;
    return GetNodeKeyAndRest(node, rest);
}

void SetNodeKeyText(ChannelNode *node, int key, const std::string &text)
{
    if (node)
        node->text = std::to_string(key) + "," + text;
}

bool IsChannelNode(const ChannelNode *node)
{
    return node && !node->isTopLevel() && node->parent && node->value >= 0;
}

bool IsSubGroup(const ChannelNode *node)
{
    return node && !node->isTopLevel() && node->parent && node->value < 0;
}

bool IsFixedGroupKey(int key)
{
    return key >= -49 && key <= -11;
}

} // namespace ferlio
