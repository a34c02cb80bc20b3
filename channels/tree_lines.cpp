#include "channels/tree_lines.h"

#include "foundation/app_paths.h"
#include "foundation/log.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

namespace ferlio {

namespace {

// The text up to the next separator, removed with it; nothing is taken when there is none.
std::string takeUpTo(std::string_view &rest, char separator)
{
    size_t at = rest.find(separator);
    if (at == std::string_view::npos)
        return {};
    std::string field(rest.substr(0, at));
    rest.remove_prefix(at + 1);
    return field;
}

std::string oneLine(const std::string &caption)
{
    std::string out = caption;
    for (char &c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string numbers(int image, int state, int value)
{
    return std::to_string(image) + "/" + std::to_string(state) + "/" + std::to_string(value) + "/";
}

} // namespace

int TopLevelLineKey(std::string_view line, int defaultKey)
{
    takeUpTo(line, '/');
    takeUpTo(line, '/');
    return TreeNumberOr(takeUpTo(line, '/'), defaultKey);
}

std::string TopLevelLineFile(std::string_view line)
{
    // A caption may hold "=" (users type captions freely): the file name follows the last one.
    size_t eq = line.rfind('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

void LoadTopLevel(ChannelTreeModel &model, const std::vector<std::string> &lines)
{
    model.Reset([&] {
        ChannelNode *root = model.root();
        root->children.clear();
        for (const std::string &line : lines) {
            std::string_view rest(line);
            auto node = std::make_unique<ChannelNode>();
            node->imageIndex = node->selectedIndex = TreeNumber(takeUpTo(rest, '/'));
            node->stateIndex = TreeNumber(takeUpTo(rest, '/'));
            int key = TreeNumber(takeUpTo(rest, '/'));
            size_t eq = rest.rfind('=');
            node->caption = std::string(rest.substr(0, eq));
            std::string file =
                eq == std::string_view::npos ? std::string() : std::string(rest.substr(eq + 1));
            SetNodeKeyText(node.get(), key, file);
            node->hasChildrenFlag = true;
            node->parent = root;
            root->children.push_back(std::move(node));
        }
    });
}

void SaveTopLevel(const ChannelTreeModel &model, std::vector<std::string> &lines)
{
    for (const auto &node : model.root()->children) {
        std::string rest;
        int key = GetNodeKeyAndRest(node.get(), rest);
        lines.push_back(numbers(node->imageIndex, node->stateIndex, key) + oneLine(node->caption) + "=" +
                        rest);
    }
}

void LoadSubtree(ChannelTreeModel &model, const std::vector<std::string> &lines, ChannelNode *node)
{
    if (!node || lines.empty())
        return;
    model.AddMany(node, [&] {
        int base = node->level();
        ChannelNode *placed = node;
        bool first = true;
        for (const std::string &line : lines) {
            std::string_view rest(line);
            int indent = 0;
            while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' ')) {
                rest.remove_prefix(1);
                ++indent;
            }
            int image = TreeNumber(takeUpTo(rest, '/'));
            int state = TreeNumber(takeUpTo(rest, '/'));
            int value = TreeNumber(takeUpTo(rest, '/'));
            ChannelNode *target = nullptr;
            if (first) {
                first = false;
                target = node;
                if (!node->isTopLevel())
                    node->value = value;
            } else {
                // Nothing is placed outside the group being loaded: a line indented too little
                // becomes a child of the group.
                int depth = std::max(indent + base, base + 1);
                ChannelNode *parent = nullptr;
                if (depth == placed->level())
                    parent = placed->parent;
                else if (depth == placed->level() + 1)
                    parent = placed;
                else if (depth < placed->level()) {
                    ChannelNode *ancestor = placed->parent;
                    while (ancestor->level() > depth)
                        ancestor = ancestor->parent;
                    parent = ancestor->parent;
                }
                if (!parent)
                    continue;
                auto child = std::make_unique<ChannelNode>();
                child->caption = std::string(rest);
                child->value = value;
                child->parent = parent;
                target = child.get();
                parent->children.push_back(std::move(child));
                placed = target;
            }
            target->imageIndex = target->selectedIndex = image;
            target->stateIndex = state;
        }
    });
}

void SaveSubtree(const ChannelTreeModel &model, std::vector<std::string> &lines, const ChannelNode *node)
{
    if (!node || model.root()->children.empty())
        return;
    int base = node->level();
    int first = node->isTopLevel() ? GetNodeKey(node) : node->value;
    lines.push_back(numbers(node->imageIndex, node->stateIndex, first) + oneLine(node->caption));
    auto walk = [&](const ChannelNode *n, auto &&self) -> void {
        for (const auto &child : n->children) {
            lines.push_back(std::string(size_t(child->level() - base), '\t') +
                            numbers(child->imageIndex, child->stateIndex, child->value) +
                            oneLine(child->caption));
            self(child.get(), self);
        }
    };
    walk(node, walk);
}

namespace {
std::optional<std::vector<std::string>> readLines(const std::string &fileName)
{
    std::optional<std::string> bytes = platform::readFile(fileName);
    if (!bytes)
        return std::nullopt;
    return platform::splitLines(platform::decodeText(*bytes, platform::legacyCodePage(CurLanguage())));
}
} // namespace

std::vector<std::string> ReadTreeLines(const std::string &fileName)
{
    return readLines(fileName).value_or(std::vector<std::string>());
}

bool WriteTreeLines(const std::string &fileName, const std::vector<std::string> &lines)
{
    return platform::writeFileAtomically(fileName, platform::joinLines(lines));
}

bool LoadSubtreeFromFile(ChannelTreeModel &model, const std::string &fileName, ChannelNode *node)
{
    std::optional<std::vector<std::string>> lines = readLines(fileName);
    if (!lines) {
        WriteLog("Cannot read the group file " + fileName, true);
        return false;
    }
    LoadSubtree(model, *lines, node);
    return true;
}

bool SaveSubtreeToFile(const ChannelTreeModel &model, const std::string &fileName, const ChannelNode *node)
{
    std::vector<std::string> lines;
    SaveSubtree(model, lines, node);
    return WriteTreeLines(fileName, lines);
}

} // namespace ferlio
