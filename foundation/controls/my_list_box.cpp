/*
 * Reports the first visible row and its upper limit whenever the scroll bar moves, its range
 * changes or the box is resized.
 */
#include "foundation/controls/my_list_box.h"

#include <QScrollBar>

namespace ferlio {

TMyListBox::TMyListBox(QWidget *parent) : QListWidget(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TMyListBox::notify);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TMyListBox::notify);
}

int TMyListBox::topIndex() const
{
    return count() ? std::max(0, indexAt(QPoint(1, 1)).row()) : 0;
}

int TMyListBox::maxTopIndex() const
{
    // With 20 rows of 16 pixels in a 100-pixel viewport, 19 - 6 + 1 gives 14.
    const int itemHeight = count() ? std::max(1, sizeHintForRow(0)) : 1;
    return std::max(0, (count() - 1) - viewport()->height() / itemHeight + 1);
}

void TMyListBox::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    notify();
}

void TMyListBox::notify()
{
    emit OnVertScroll(topIndex(), maxTopIndex());
}

} // namespace ferlio
