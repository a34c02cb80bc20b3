#pragma once

// TRadioTreeView: the channel tree control, a QTreeView over its own ChannelTreeModel. Besides the
// tree's own behaviour it reports its vertical scroll range and position (OnVertScroll), for the
// playlist window's skinned scroll thumb, and its resizing (OnResize). Main thread only.

#include "channels/channel_tree_model.h"

#include <QTreeView>
#include <string>
#include <vector>

namespace ferlio {

class TRadioTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TRadioTreeView(QWidget *parent = nullptr);

    ChannelTreeModel &Model() { return model_; }
    const ChannelTreeModel &Model() const { return model_; }

    void LoadTopLevel(const std::vector<std::string> &lines);
    void SaveTopLevel(std::vector<std::string> &lines) const;
    void LoadSubtree(const std::vector<std::string> &lines, ChannelNode *node);
    void SaveSubtree(std::vector<std::string> &lines, const ChannelNode *node) const;
    bool LoadSubtreeFromFile(const std::string &fileName, ChannelNode *node);
    bool SaveSubtreeToFile(const std::string &fileName, const ChannelNode *node) const;

    bool IsExpanded(const ChannelNode *node) const;
    void SetExpanded(ChannelNode *node, bool expanded);
    ChannelNode *Selected() const;
    void Select(ChannelNode *node);

signals:
    // In rows: the scroll range's start, the last first-visible row that still fills the view (0
    // when the tree is empty) and the current first visible row.
    void OnVertScroll(int minPos, int maxPos, int curPos);
    void OnResize();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reportScroll();

    ChannelTreeModel model_;
};

} // namespace ferlio
