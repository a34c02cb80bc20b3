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

// Captions and values, one node a line, indented by depth.
inline std::string shape(const ChannelNode *node, int depth = 0)
{
    std::string out =
        std::string(size_t(depth), ' ') + node->caption + ":" + std::to_string(node->value) + "\n";
    for (const auto &c : node->children)
        out += shape(c.get(), depth + 1);
    return out;
}

} // namespace ferlio::testing
