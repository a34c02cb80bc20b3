#pragma once

// TListViewEx: a report-style list view whose rows sort when a column header is clicked. Column 0
// sorts by the item captions, column n by sub-item n; a row without that sub-item compares equal.
// Clicking the last sorted column again reverses the direction; another column keeps it. Main
// thread only.

#include <QTreeWidget>

namespace ferlio {

enum class TSortType { stNone, stData, stText, stBoth };

class TListViewEx : public QTreeWidget {
    Q_OBJECT
public:
    explicit TListViewEx(QWidget *parent = nullptr);

    // stData compares as integers (a text that is not a number counts 0), the others as text;
    // stNone does not sort.
    TSortType SortType = TSortType::stText;

    int sortedColumn() const { return sortedColumn_; }
    bool descending() const { return descending_; }
    // What a click on the header of column does.
    void columnClicked(int column);

private:
    int sortedColumn_ = -1;
    bool descending_ = false;
};

} // namespace ferlio
