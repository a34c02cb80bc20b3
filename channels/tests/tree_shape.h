#pragma once

// Reaching and printing the nodes of a channel tree in tests.

#include "channels/channel_node.h"

#include <initializer_list>
#include <string>

namespace ferlio::testing {

// The node reached from node through the child rows, one level each.
inline ChannelNode *child(ChannelNode *node, std::initializer_list<int> rows)
{
    for (int r : rows)
        node = node->children.at(size_t(r)).get();
    return node;
}

// Captions and values (and image indexes when asked), one node a line, indented by depth.
inline void appendShape(std::string &out, const ChannelNode *node, bool images, int depth)
{
    out += std::string(size_t(depth), ' ') + node->caption + ":" + std::to_string(node->value);
    if (images)
        out += ":" + std::to_string(node->imageIndex);
    out += "\n";
    for (const auto &c : node->children)
        appendShape(out, c.get(), images, depth + 1);
}

inline std::string shape(const ChannelNode *node)
{
    std::string out;
    appendShape(out, node, false, 0);
    return out;
}

inline std::string shapeWithImages(const ChannelNode *node)
{
    std::string out;
    appendShape(out, node, true, 0);
    return out;
}

} // namespace ferlio::testing
