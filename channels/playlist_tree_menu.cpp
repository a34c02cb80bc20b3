// The copy of the channel tree in a menu (the main window's tree menu).

#include "channels/playlist_tree_commands.h"

#include <QMenu>

namespace ferlio {

void PlaylistTreeCommands::BuildTreeMenu(QMenu &menu, const std::function<void(int)> &onClick)
{
    if (!tree_.treeChanged && !tree_.treeModified && !menu.isEmpty())
        return;
    menu.clear();
    tree_.treeChanged = false;
    std::function<void(QMenu &, const ChannelNode *)> add = [&](QMenu &into, const ChannelNode *node) {
        QString caption = QString::fromStdString(node->caption);
        int tag = node->isTopLevel() ? 0 : node->value;
        QAction *action;
        if (node->children.empty()) {
            action = into.addAction(caption);
        } else {
            QMenu *sub = into.addMenu(caption);
            for (const auto &child : node->children)
                add(*sub, child.get());
            action = sub->menuAction();
        }
        action->setData(tag);
        if (IsChannelNode(node) && onClick)
            QObject::connect(action, &QAction::triggered, &menu, [onClick, tag] { onClick(tag); });
    };
    for (const auto &top : Model().root()->children)
        add(menu, top.get());
}

} // namespace ferlio
