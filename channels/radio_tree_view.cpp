#include "channels/radio_tree_view.h"

#include "channels/tree_lines.h"

#include <QScrollBar>

namespace ferlio {

TRadioTreeView::TRadioTreeView(QWidget *parent) : QTreeView(parent)
{
    setObjectName("rtvRadio");
    setModel(&model_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TRadioTreeView::reportScroll);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TRadioTreeView::reportScroll);
}

void TRadioTreeView::reportScroll()
{
    const QScrollBar *bar = verticalScrollBar();
    int rowHeight = model_.TopCount() > 0 ? visualRect(model_.index(0, 0)).height() : 0;
    int maxPos = rowHeight > 0 ? bar->maximum() : 0;
    emit OnVertScroll(bar->minimum(), maxPos, bar->value());
}

void TRadioTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    emit OnResize();
}

void TRadioTreeView::LoadTopLevel(const std::vector<std::string> &lines)
{
    ferlio::LoadTopLevel(model_, lines);
}

void TRadioTreeView::SaveTopLevel(std::vector<std::string> &lines) const
{
    ferlio::SaveTopLevel(model_, lines);
}

void TRadioTreeView::LoadSubtree(const std::vector<std::string> &lines, ChannelNode *node)
{
    ferlio::LoadSubtree(model_, lines, node);
}

void TRadioTreeView::SaveSubtree(std::vector<std::string> &lines, const ChannelNode *node) const
{
    ferlio::SaveSubtree(model_, lines, node);
}

bool TRadioTreeView::LoadSubtreeFromFile(const std::string &fileName, ChannelNode *node)
{
    return ferlio::LoadSubtreeFromFile(model_, fileName, node);
}

bool TRadioTreeView::SaveSubtreeToFile(const std::string &fileName, const ChannelNode *node) const
{
    return ferlio::SaveSubtreeToFile(model_, fileName, node);
}

bool TRadioTreeView::IsExpanded(const ChannelNode *node) const
{
    return isExpanded(model_.indexOf(node));
}

void TRadioTreeView::SetExpanded(ChannelNode *node, bool expanded)
{
    setExpanded(model_.indexOf(node), expanded);
}

ChannelNode *TRadioTreeView::Selected() const
{
    return model_.nodeOf(currentIndex());
}

void TRadioTreeView::Select(ChannelNode *node)
{
    setCurrentIndex(model_.indexOf(node));
}

} // namespace ferlio
