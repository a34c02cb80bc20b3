#include "foundation/controls/list_view_ex.h"
#include "foundation/controls/my_list_box.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace ferlio {
namespace {

QStringList column(const TListViewEx &view, int c)
{
    QStringList texts;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        texts << view.topLevelItem(i)->text(c);
    return texts;
}

TEST(ListViewEx, HeaderClicksSortAndReverse)
{
    TListViewEx view;
    view.setColumnCount(3);
    for (const auto &row : {QStringList {"b", "9", "x"}, QStringList {"a", "10", "z"},
                            QStringList {"c", "x7"}, QStringList {"B", "-2", "y"}})
        new QTreeWidgetItem(&view, row);

    view.columnClicked(0);
    EXPECT_FALSE(view.descending());
    EXPECT_EQ(column(view, 0)[0], "a");
    view.columnClicked(0);
    EXPECT_TRUE(view.descending());
    EXPECT_EQ(column(view, 0)[0], "c");
    // Another column keeps the direction.
    view.SortType = TSortType::stData;
    view.columnClicked(1);
    EXPECT_TRUE(view.descending());
    EXPECT_EQ(column(view, 1), QStringList({"10", "9", "x7", "-2"}));
    view.columnClicked(1);
    EXPECT_EQ(column(view, 1), QStringList({"-2", "x7", "9", "10"}));
    view.SortType = TSortType::stText;
    view.columnClicked(1);
    EXPECT_EQ(column(view, 1).indexOf("10") < column(view, 1).indexOf("9"), !view.descending());
    // A row lacking column 2 compares equal with every row, so it stays where the stable sort leaves it.
    view.columnClicked(2);
    EXPECT_EQ(view.sortedColumn(), 2);
    view.SortType = TSortType::stNone;
    const QStringList before = column(view, 0);
    view.columnClicked(0);
    EXPECT_EQ(column(view, 0), before);
}

TEST(MyListBox, ReportsScrollPositionAndMaxTop)
{
    TMyListBox box;
    for (int i = 0; i < 20; ++i)
        box.addItem(QString::number(i));
    const int rowHeight = box.sizeHintForRow(0);
    box.resize(100, rowHeight * 5 + 2 * box.frameWidth());
    box.show();
    QSignalSpy spy(&box, &TMyListBox::OnVertScroll);
    box.scrollToItem(box.item(19));
    QCoreApplication::processEvents();
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(box.maxTopIndex(), 15);
    EXPECT_EQ(spy.last().at(1).toInt(), 15);
    EXPECT_EQ(spy.last().at(0).toInt(), 15);
}

} // namespace
} // namespace ferlio
