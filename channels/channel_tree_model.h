#pragma once

// The channel tree's item model: owns every node and tells the views about each change. Captions
// are UTF-8 inside and QString only at the view boundary. Image indexes pick icons from the image
// list that the skin provides (SetImages). Main thread only.

#include "channels/channel_node.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <vector>

namespace ferlio {

class ChannelTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ChannelTreeModel(QObject *parent = nullptr);
    ~ChannelTreeModel() override;

    ChannelNode *root() { return &root_; }
    const ChannelNode *root() const { return &root_; }
    ChannelNode *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const ChannelNode *node) const;

    void SetImages(std::vector<QIcon> images);
    int ImageCount() const { return int(images_.size()); }

    // Removes every node.
    void Clear();
    // Inserts node as child number position of parent (-1: last); returns it.
    ChannelNode *Insert(ChannelNode *parent, int position, std::unique_ptr<ChannelNode> node);
    ChannelNode *Add(ChannelNode *parent, const std::string &caption);
    // Removes node with its subtree; observers hear of it first through NodeRemoving.
    void Remove(ChannelNode *node);
    // Moves node with its subtree to child number position of newParent (-1: last), counted before
    // the move; node pointers stay valid. Refused (nullptr) when newParent lies inside node.
    ChannelNode *Move(ChannelNode *node, ChannelNode *newParent, int position);
    void NodeChanged(ChannelNode *node);

    // Changes of many nodes at once: fill() may add nodes below parent (after its present children)
    // or change parent itself without the views hearing of each.
    void AddMany(ChannelNode *parent, const std::function<void()> &fill);
    // Rebuilds everything: the views start over.
    void Reset(const std::function<void()> &fill);

    // Pre-order over all nodes: the absolute index of TTreeNode.
    int Count() const;
    ChannelNode *NodeAt(int absoluteIndex);
    int AbsoluteIndex(const ChannelNode *node) const;
    static ChannelNode *Next(ChannelNode *node);
    int TopCount() const { return int(root_.children.size()); }
    ChannelNode *Top(int i) { return i >= 0 && i < TopCount() ? root_.children[size_t(i)].get() : nullptr; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    void NodeRemoving(ferlio::ChannelNode *node);

private:
    QVariant icon(int image, int selected) const;

    ChannelNode root_;
    std::vector<QIcon> images_;
};

} // namespace ferlio
