/*
 * Serves a tree of ChannelNode objects to Qt views from a root that is not itself a row. An index
 * carries its node's address in the internal pointer, so nodeOf and indexOf translate between
 * views and tree; the root maps to the invalid index, Qt's name for the top level. Insert, Remove
 * and Move put each edit of children between the matching begin and end calls, so that rowCount
 * agrees with what the views were told. Counting and absolute indexes rest on one pre-order walk,
 * Next.
 */
#include "channels/channel_tree_model.h"

namespace ferlio {

ChannelTreeModel::ChannelTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

ChannelTreeModel::~ChannelTreeModel() = default;

ChannelNode *ChannelTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<ChannelNode *>(index.internalPointer()) : nullptr;
}

QModelIndex ChannelTreeModel::indexOf(const ChannelNode *node) const
{
    if (!node || node == &root_ || !node->parent)
        return {};
    return createIndex(node->row(), 0, const_cast<ChannelNode *>(node));
}

void ChannelTreeModel::SetImages(std::vector<QIcon> images)
{
    images_ = std::move(images);
    if (TopCount() > 0)
        emit dataChanged(index(0, 0), index(TopCount() - 1, 0), {Qt::DecorationRole});
}

void ChannelTreeModel::Clear()
{
    // A reset sends no NodeRemoving, so holders of node pointers must listen to
    // modelAboutToBeReset as well.
    Reset([this] { root_.children.clear(); });
}

ChannelNode *ChannelTreeModel::Insert(ChannelNode *parent, int position, std::unique_ptr<ChannelNode> node)
{
    if (!parent)
        parent = &root_;
    int count = int(parent->children.size());
    // With 3 children, -1 and 7 both become 3, which appends.
    if (position < 0 || position > count)
        position = count;
    node->parent = parent;
    ChannelNode *raw = node.get();
    beginInsertRows(indexOf(parent), position, position);
    parent->children.insert(parent->children.begin() + position, std::move(node));
    endInsertRows();
    return raw;
}

ChannelNode *ChannelTreeModel::Add(ChannelNode *parent, const std::string &caption)
{
    auto node = std::make_unique<ChannelNode>();
    node->caption = caption;
    return Insert(parent, -1, std::move(node));
}

void ChannelTreeModel::Remove(ChannelNode *node)
{
    if (!node || !node->parent)
        return;
    // Sent while the node is still linked, so that listeners can test ancestry. The row is read
    // afterwards, since a listener that changed the siblings would make it stale.
    emit NodeRemoving(node);
    ChannelNode *parent = node->parent;
    int row = node->row();
    beginRemoveRows(indexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    // Otherwise hasChildren could go on reporting children for an emptied parent.
    if (parent->children.empty())
        parent->hasChildrenFlag = false;
    endRemoveRows();
}

ChannelNode *ChannelTreeModel::Move(ChannelNode *node, ChannelNode *newParent, int position)
{
    if (!newParent)
        newParent = &root_;
    if (!node || !node->parent || newParent == node || newParent->isInside(node))
        return nullptr;
    ChannelNode *oldParent = node->parent;
    int from = node->row();
    int count = int(newParent->children.size());
    if (position < 0 || position > count)
        position = count;
    // Positions count the node itself: from row 2, both 2 and 3 mean where it already is, and
    // beginMoveRows would refuse them.
    if (oldParent == newParent && (position == from || position == from + 1))
        return node;
    if (!beginMoveRows(indexOf(oldParent), from, from, indexOf(newParent), position))
        return nullptr;
    std::unique_ptr<ChannelNode> owned = std::move(oldParent->children[size_t(from)]);
    oldParent->children.erase(oldParent->children.begin() + from);
    // Erasing shifted the later siblings down by one. Moving A to 3 in A B C D leaves B C D, 3
    // becomes 2, and the result is B C A D.
    if (oldParent == newParent && position > from)
        --position;
    node->parent = newParent;
    newParent->children.insert(newParent->children.begin() + position, std::move(owned));
    if (oldParent->children.empty())
        oldParent->hasChildrenFlag = false;
    endMoveRows();
    return node;
}

void ChannelTreeModel::NodeChanged(ChannelNode *node)
{
    QModelIndex at = indexOf(node);
    if (at.isValid())
        emit dataChanged(at, at);
}

// parent must not be null here, unlike in Insert. fill() has to append to children directly: going
// through Insert would announce the same rows twice.
void ChannelTreeModel::AddMany(ChannelNode *parent, const std::function<void()> &fill)
{
    size_t before = parent->children.size();
    fill();
    size_t after = parent->children.size();
    NodeChanged(parent);
    if (after <= before)
        return;
    // The views have not seen the new rows yet: take them out, announce them, put them back.
    std::vector<std::unique_ptr<ChannelNode>> added;
    for (size_t i = before; i < after; ++i)
        added.push_back(std::move(parent->children[i]));
    // The moved-from slots hold null, so shrinking destroys no node, and rowCount gives the old
    // number again when the insertion is announced. Growing from 2 to 5 announces rows 2 to 4.
    parent->children.resize(before);
    beginInsertRows(indexOf(parent), int(before), int(after) - 1);
    for (auto &node : added)
        parent->children.push_back(std::move(node));
    endInsertRows();
}

void ChannelTreeModel::Reset(const std::function<void()> &fill)
{
    beginResetModel();
    fill();
    endResetModel();
}

// Goes to the first child, else to the next sibling of the node or of its nearest ancestor that
// has one; null after the last node. Started inside a branch, the walk runs on past that branch.
ChannelNode *ChannelTreeModel::Next(ChannelNode *node)
{
    if (!node->children.empty())
        return node->children.front().get();
    for (ChannelNode *n = node; n->parent; n = n->parent) {
        int row = n->row();
        if (row + 1 < int(n->parent->children.size()))
            return n->parent->children[size_t(row) + 1].get();
    }
    return nullptr;
}

int ChannelTreeModel::Count() const
{
    int count = 0;
    for (ChannelNode *n = Next(const_cast<ChannelNode *>(&root_)); n; n = Next(n))
        ++count;
    return count;
}

ChannelNode *ChannelTreeModel::NodeAt(int absoluteIndex)
{
    if (absoluteIndex < 0)
        return nullptr;
    ChannelNode *n = Next(&root_);
    for (int i = 0; n && i < absoluteIndex; ++i)
        n = Next(n);
    return n;
}

// Inverse of NodeAt, by a linear walk: with A holding a1 and a2, followed by B, the indexes are 0,
// 1, 2 and 3. The root or a node outside the tree gives -1.
int ChannelTreeModel::AbsoluteIndex(const ChannelNode *node) const
{
    int i = 0;
    for (ChannelNode *n = Next(const_cast<ChannelNode *>(&root_)); n; n = Next(n), ++i)
        if (n == node)
            return i;
    return -1;
}

QModelIndex ChannelTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const ChannelNode *p = parent.isValid() ? nodeOf(parent) : &root_;
    if (column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex ChannelTreeModel::parent(const QModelIndex &child) const
{
    ChannelNode *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int ChannelTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const ChannelNode *p = parent.isValid() ? nodeOf(parent) : &root_;
    return int(p->children.size());
}

int ChannelTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool ChannelTreeModel::hasChildren(const QModelIndex &parent) const
{
    const ChannelNode *p = parent.isValid() ? nodeOf(parent) : &root_;
    // The flag lets a view offer to expand a node whose children have not been added yet, while
    // rowCount still says 0.
    return !p->children.empty() || p->hasChildrenFlag;
}

// The image for the node, with its selected image shown while it is selected.
QVariant ChannelTreeModel::icon(int image, int selected) const
{
    auto valid = [this](int i) { return i >= 0 && i < int(images_.size()); };
    if (!valid(image))
        return {};
    const QIcon &normal = images_[size_t(image)];
    // Without a usable selected image the normal icon serves both states.
    if (!valid(selected) || selected == image)
        return normal;
    // Both pixmaps are made at one size, the first that the normal icon lists, or 16 by 16 when it
    // lists none.
    QSize size = normal.availableSizes().value(0, QSize(16, 16));
    QIcon both;
    both.addPixmap(normal.pixmap(size), QIcon::Normal);
    both.addPixmap(images_[size_t(selected)].pixmap(size), QIcon::Selected);
    return both;
}

QVariant ChannelTreeModel::data(const QModelIndex &index, int role) const
{
    const ChannelNode *node = nodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString::fromStdString(node->caption);
    if (role == Qt::DecorationRole)
        return icon(node->imageIndex, node->selectedIndex);
    return {};
}

} // namespace ferlio
