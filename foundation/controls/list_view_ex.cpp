/*
 * Reorders the top-level rows of a tree widget by the clicked column. The constructor connects
 * header clicks to columnClicked, which updates the remembered column and direction, takes the
 * rows out, sorts them and puts them back.
 */
#include "foundation/controls/list_view_ex.h"

#include <QCollator>
#include <QHeaderView>

#include <algorithm>
#include <vector>

namespace ferlio {

TListViewEx::TListViewEx(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    // Qt's own sorting stays off, as it would reorder rows while columnClicked adds them back.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &TListViewEx::columnClicked);
}

void TListViewEx::columnClicked(int column)
{
    if (SortType == TSortType::stNone)
        return;
    // Clicking columns 0, 0, 1 sorts ascending, descending, then column 1 still descending.
    if (column == sortedColumn_)
        descending_ = !descending_;
    sortedColumn_ = column;

    // Word order as the system compares texts: "a" < "B" < "b".
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseSensitive);
    const bool numeric = SortType == TSortType::stData;
    // <0, 0, >0 as the two rows compare on the column; rows lacking it compare equal.
    const auto compare = [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        if (a->columnCount() <= column || b->columnCount() <= column)
            return 0;
        const QString x = a->text(column), y = b->text(column);
        if (numeric) {
            const int i = x.trimmed().toInt(), j = y.trimmed().toInt();
            return i < j ? -1 : i > j ? 1 : 0;
        }
        return collator.compare(x, y);
    };

    // Taking rows out changes the current item. The pointer stays valid because taken items are
    // not deleted.
    QTreeWidgetItem *current = currentItem();
    std::vector<QTreeWidgetItem *> rows;
    while (topLevelItemCount() > 0)
        rows.push_back(takeTopLevelItem(0));
    // Swapping the test instead of reversing the result keeps equal rows in their previous order
    // in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const int order = compare(a, b);
        return descending_ ? order > 0 : order < 0;
    });
    for (QTreeWidgetItem *row : rows)
        addTopLevelItem(row);
    if (current)
        setCurrentItem(current);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    header()->viewport()->update();
}

} // namespace ferlio
