/*
 * Writes channel branches or all channel records to a text file, and reads such text back into the
 * record table and the tree. The exports flatten the tree into a node list first; the import
 * handles one line at a time, settling its record before placing its node by indentation. Each
 * round calls step(), which runs the event loop and reports a cancel, and then asks the
 * TreeWalkWatch before touching nodes again. That order matters, because the tree can change while
 * events run.
 */
#include "channels/data_tool.h"

#include "channels/radio_table.h"
#include "channels/tree_walk_watch.h"
#include "foundation/app_paths.h"
#include "foundation/file_dialog_options.h"
#include "foundation/lang_strings.h"
#include "foundation/translate_form.h"
#include "platform/fs/files.h"
#include "platform/text/code_page.h"
#include "platform/text/line_list.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>
#include <functional>
#include <set>

namespace ferlio {

namespace {

constexpr int kFirstUserId = 100001;

ChannelNode *topOf(ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node && node->isTopLevel() ? node : nullptr;
}

void collect(ChannelNode *node, std::vector<ChannelNode *> &out)
{
    out.push_back(node);
    for (const auto &child : node->children)
        collect(child.get(), out);
}

std::string_view lastField(std::string_view line)
{
    size_t tab = line.rfind('\t');
    return tab == std::string_view::npos ? line : line.substr(tab + 1);
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

TfrmData::TfrmData(ChannelTree &tree, QWidget *parent) : QWidget(parent, Qt::Window), tree_(tree)
{
    setObjectName("frmData");
    setWindowTitle("Data Tool");
    setFocusPolicy(Qt::StrongFocus);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar);
    const QString filter =
        QString::fromStdString(LangStrings(134) + " (*.txt)|*.txt|" + LangStrings(50) + " (*.*)|*.*");
    dlgOpen = new FileDialogOptions("dlgOpen", this);
    dlgOpen->title = "Open File";
    dlgOpen->filter = filter;
    dlgSave = new FileDialogOptions("dlgSave", this);
    dlgSave->title = "Save File";
    dlgSave->filter = filter;
    connect(&tree_.Model(), &ChannelTreeModel::NodeRemoving, this, &TfrmData::forget);
    // A reset drops the nodes without NodeRemoving, which would leave target_ dangling.
    connect(&tree_.Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { target_ = nullptr; });
    TranslateForm(this);
}

void TfrmData::forget(ChannelNode *node)
{
    if (target_ && target_->isInside(node))
        target_ = nullptr;
}

bool TfrmData::HoldsNode(const ChannelNode *node) const
{
    // Overlap counts in both directions: node may hold the target or lie below it.
    return isVisible() && target_ && node && (target_->isInside(node) || node->isInside(target_));
}

void TfrmData::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        cancel_ = true;
    QWidget::keyPressEvent(event);
}

void TfrmData::showEvent(QShowEvent *event)
{
    // An Escape from an earlier run must not stop the next one.
    cancel_ = false;
    QWidget::showEvent(event);
}

bool TfrmData::step(int position)
{
    ProgressBar->setValue(position);
    // Lets Escape and repaints through, but other commands too, so node pointers kept across a
    // step must be checked before use.
    QCoreApplication::processEvents();
    return !cancel_;
}

bool TfrmData::ExportText(const std::string &fileName, ChannelNode *node)
{
    if (!node || !node->parent)
        return false;
    // Loading has to come before collect, or a group not yet loaded would be exported without its
    // channels.
    tree_.EnsureGroupLoaded(topOf(node));
    std::vector<ChannelNode *> nodes;
    collect(node, nodes);
    TTextTable table;
    table.SetTableName(GetUserDataFile());
    if (!table.Open())
        return false;
    TreeWalkWatch watch(tree_.Model());
    watch.Watch(node);
    ProgressBar->setRange(0, int(nodes.size()));
    const int branchLevel = node->level();
    std::string text;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!step(int(i) + 1) || watch.Broken())
            return false;
        ChannelNode *n = nodes[i];
        // Children of the exported branch start at the margin: for a branch at level 1, level 2
        // gets no tab and level 3 gets one. The branch itself would come to -1, hence the lower
        // bound.
        std::string indent(size_t(std::max(n->level() - branchLevel - 1, 0)), '\t');
        // A top-level node's value is not taken as a record id. The branch's own caption is left
        // out, but its record is written when it is a channel.
        if (!n->isTopLevel() && n->value > 0) {
            std::string line;
            if (table.ReadByID(n->value, line))
                text += indent + line + "\r\n";
        } else if (n != node) {
            text += indent + n->caption + "\r\n";
        }
    }
    table.Close();
    // Nothing is written before the walk is complete, so a cancelled export leaves an existing
    // file as it was.
    return platform::writeFileAtomically(fileName, text);
}

bool TfrmData::ExportAllRecords(const std::string &fileName)
{
    tree_.LoadAllGroups();
    ChannelTreeModel &model = tree_.Model();
    std::vector<ChannelNode *> nodes;
    for (int i = 0; i < model.TopCount(); ++i)
        collect(model.Top(i), nodes);
    TTextTable table;
    table.SetTableName(GetUserDataFile());
    if (!table.Open())
        return false;
    TreeWalkWatch watch(model);
    for (int i = 0; i < model.TopCount(); ++i)
        watch.Watch(model.Top(i));
    ProgressBar->setRange(0, int(nodes.size()));
    std::set<int> written;
    std::string text;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!step(int(i) + 1) || watch.Broken())
            return false;
        ChannelNode *n = nodes[i];
        // A channel can stand in several groups: ids 7, 9, 7 give two lines, with 7 at its first
        // place.
        if (n->isTopLevel() || n->value <= 0 || !written.insert(n->value).second)
            continue;
        std::string line;
        if (table.ReadByID(n->value, line))
            text += line + "\r\n";
    }
    table.Close();
    return platform::writeFileAtomically(fileName, text);
}

bool TfrmData::ImportText(const std::string &fileName, ChannelNode *node)
{
    if (!node || !node->parent)
        return false;
    std::optional<std::string> bytes = platform::readFile(fileName);
    if (!bytes)
        return false;
    const std::vector<std::string> lines =
        platform::splitLines(platform::decodeText(*bytes, platform::legacyCodePage(CurLanguage())));
    TRadioTable table;
    SelectTableForId(table, kFirstUserId);
    if (!table.Open())
        return false;
    ChannelTreeModel &model = tree_.Model();
    TreeWalkWatch watch(model);
    // Channel targets get nodes placed beside them, in their parent.
    watch.Watch(IsChannelNode(node) ? node->parent : node);
    watch.Watch(node);
    ProgressBar->setRange(0, int(lines.size()));
    const int targetLevel = node->level();
    int extra = 0;
    ChannelNode *last = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Stopping here keeps the records and nodes that earlier lines added.
        if (!step(int(i) + 1) || watch.Broken())
            return false;
        std::string_view line = lines[i];
        if (isBlank(line))
            continue;
        // Each leading tab or space counts as one level; the blank test above guarantees a match.
        size_t indent = line.find_first_not_of(" \t");
        line.remove_prefix(indent);
        int depth = int(indent) + targetLevel + extra;

        int value = -1;
        std::string caption;
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            caption = std::string(line);
        } else {
            std::string_view first = line.substr(0, tab);
            std::string_view rest = line.substr(tab + 1);
            std::string_view second = rest.substr(0, rest.find('\t'));
            if (first.empty() && second.empty())
                continue;
            std::string_view record = line;
            // With the fields 12, News and url, the record becomes News and url and the caption
            // News. With News and url alone, the whole line is the record.
            if (TreeNumber(first) > 0) {
                record = rest; // the old id is never kept
                caption = std::string(second);
            } else {
                caption = std::string(first);
            }
            // A record with the same name and last field is updated under its present id, so nodes
            // that already carry the id still refer to it.
            int found = table.FindByNameUrl(caption, lastField(record)) != 0 ? TreeNumber(table.VID) : -1;
            if (found > 0) {
                if (!table.UpdateByID(found, std::to_string(found) + "\t" + std::string(record)))
                    return false;
                value = found;
            } else {
                value = table.GetNewID(kFirstUserId - 1);
                if (value <= 0 || !table.AppendRecord(std::to_string(value) + "\t" + std::string(record)))
                    return false;
            }
        }

        // A first line that is indented has no anchor: it goes where an unindented one would.
        if (!last && depth > targetLevel)
            depth = targetLevel;
        ChannelNode *parent = nullptr;
        int position = -1;
        // While last is null, depth has been lowered to targetLevel, so the branches that read
        // last are not reached.
        if (depth == targetLevel) {
            if (IsChannelNode(node)) {
                parent = node->parent;
                // Inserting before node pushes it down a row, so the next unindented line lands
                // after this one and the file's order is kept.
                position = node->row();
            } else {
                // An unindented heading becomes a child of node, one level below targetLevel, so
                // later lines are shifted by one. With node at level 1 the heading is at 2, and a
                // line indented once gets 1 + 1 + 1 = 3, its child.
                if (value == -1)
                    extra = 1;
                parent = node;
            }
        } else if (depth == last->level()) {
            parent = last->parent;
        } else if (depth == last->level() + 1) {
            parent = last;
        } else if (depth < last->level()) {
            // With last at level 4 and depth 2, the climb stops at the level 2 ancestor and the
            // new node becomes its sibling.
            ChannelNode *ancestor = last;
            while (ancestor->level() > depth)
                ancestor = ancestor->parent;
            parent = ancestor->parent;
        } else {
            continue; // too deep: the record is imported, the node is not placed
        }

        if (value > 0) {
            // The same record may stand elsewhere in the tree; those nodes take the new caption
            // too.
            for (ChannelNode *n = model.Top(0); n; n = ChannelTreeModel::Next(n))
                if (!n->isTopLevel() && n->value == value && n->caption != caption) {
                    n->caption = caption;
                    model.NodeChanged(n);
                }
        }
        ChannelNode *reused = nullptr;
        // Importing the same text again finds its nodes here instead of doubling them. Records
        // match by id alone; headings share the value -1, so their captions must agree as well.
        for (const auto &child : parent->children)
            if (!child->isTopLevel() && child->value == value && (value > 0 || child->caption == caption)) {
                reused = child.get();
                break;
            }
        if (reused) {
            last = reused;
        } else {
            auto created = std::make_unique<ChannelNode>();
            created->caption = caption;
            created->value = value;
            created->imageIndex = created->selectedIndex = value > 0 ? 0 : 1;
            created->stateIndex = -1;
            last = model.Insert(parent, position, std::move(created));
        }
        tree_.treeModified = true;
    }
    table.Close();
    return true;
}

} // namespace ferlio
