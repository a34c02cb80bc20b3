// Finding a node by caption, walking the tree in either direction.

#include "channels/playlist_tree_commands.h"

#include "channels/playlist_tree_busy_guard.h"
#include "foundation/lang_strings.h"

#include <QCoreApplication>

namespace ferlio {

namespace {

QString upper(const std::string &text)
{
    return QString::fromStdString(text).toUpper();
}

} // namespace

bool PlaylistTreeCommands::FindNode(const FindSettings &settings, bool highlight)
{
    const std::string &text = settings.text;
    const int direction = settings.direction, mode = settings.mode;
    const bool matchCase = settings.matchCase;
    if (busy_ > 0)
        return false;
    ChannelNode *selected = View().Selected();
    loadGroupOf(selected);
    QString wanted = matchCase ? QString::fromStdString(text) : upper(text);
    ChannelNode *n = nullptr;
    if (selected)
        n = direction == 1 ? nextLoading(selected) : previousLoading(selected);
    else if (direction == 1)
        n = Model().Top(0);
    else if (ChannelNode *last = Model().Top(Model().TopCount() - 1)) {
        tree_.EnsureGroupLoaded(last);
        n = lastNode();
    }
    // A reload deferred by the walk runs when this returns, after the last use of n.
    BusyGuard busy(*this);
    walkBroken_ = false;
    for (; n; n = direction == 1 ? nextLoading(n) : previousLoading(n)) {
        if (n->isTopLevel())
            tree_.EnsureGroupLoaded(n);
        QString caption = matchCase ? QString::fromStdString(n->caption) : upper(n->caption);
        if (mode == 1 ? caption == wanted : caption.contains(wanted))
            break;
        walkRoots_ = {n};
        QCoreApplication::processEvents();
        if (walkBroken_) {
            n = nullptr;
            break;
        }
    }
    walkRoots_.clear();
    if (!n)
        return false;
    for (ChannelNode *p = n->parent; p && p->parent; p = p->parent)
        View().SetExpanded(p, true);
    View().Select(n);
    View().scrollTo(Model().indexOf(n));
    if (highlight) {
        if (findHit_)
            Model().NodeChanged(findHit_);
        findHit_ = n;
        Model().NodeChanged(n);
    }
    return true;
}

void PlaylistTreeCommands::ResetFind()
{
    if (findHit_)
        Model().NodeChanged(findHit_);
    findHit_ = nullptr;
}

void PlaylistTreeCommands::FindNext()
{
    FindSettings settings;
    if (!dialogs_.findSettings || !dialogs_.findSettings(settings))
        return;
    if (!FindNode(settings, true))
        host_.ShowMessage(LangStrings(57) + " \"" + settings.text + "\"");
}

} // namespace ferlio
