/*
 * Builds a small grouped list in a QTreeWidget through TListViewItems and checks its records, its
 * rows and its painting. Records stay in the item store while the tree holds just the rows on
 * show, so closing a group changes the tree's row count and row numbers but not the record
 * pointers. Tests therefore keep the pointers from SetUp and look up a row each time they need
 * one. Painting is checked twice, once by calling DrawItem on a picture and once by grabbing the
 * shown widget.
 */
#include "crashreport/dialogs/list_view_items.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace crashtrap {
namespace {

// A call-stack-like list: two threads, a blank row, a third thread.
class ListViewItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        View.setColumnCount(3);
        View.setHeaderLabels({"Address", "Module", "Line"});
        View.headerItem()->setTextAlignment(2, Qt::AlignRight);
        View.resize(420, 300);
        // The pointers are kept while more rows are added and are compared later, so a record has
        // to stay at its address.
        A = Items.Add({}, 0, "Calling Thread: ID=1", true, 0, -1);
        A1 = Items.Add({"00401000", "app", "12"}, 3, "", false, 0, 2);
        A2 = Items.Add({"00401010", "app", ""}, 3, "", false, 0, 2);
        B = Items.Add({}, 0, "Running Thread: ID=2", true, 1, -1);
        B1 = Items.Add({"7C800000", "kernel32", ""}, 3, "", false, 0, 0);
        // Columns that are empty or hold only spaces make a blank row.
        Blank = Items.Add({" ", "", "  "}, 3, "", false, 0, -1);
        C = Items.Add({}, 0, "Exception Thread: ID=3", true, 3, -1);
        C1 = Items.Add({"00402000", "app", "7"}, 3, "", false, 0, 3);
    }

    // Headers are cut to seven characters, so the expected lists read "Calling", "Running" and
    // "Excepti".
    std::vector<std::string> ShownFirstColumns()
    {
        std::vector<std::string> shown;
        for (int row = 0; row < View.topLevelItemCount(); ++row) {
            const auto *rec = Items.RecordOf(row);
            shown.push_back(rec->IsHeader ? rec->HeaderText.substr(0, 7) : rec->Columns[0]);
        }
        return shown;
    }
    // Returns -1 for a record that is not on show. A row number found earlier is stale after any
    // group opens or closes.
    int RowOf(const TListViewItemRec *rec)
    {
        for (int row = 0; row < View.topLevelItemCount(); ++row)
            if (Items.RecordOf(row) == rec)
                return row;
        return -1;
    }
    // Turns a position inside a row into one in the view. The record must be on show, as row -1
    // has no item.
    QPoint InRow(const TListViewItemRec *rec, int x, int y)
    {
        return View.visualItemRect(View.topLevelItem(RowOf(rec))).topLeft() + QPoint(x, y);
    }

    QTreeWidget View;
    // Declared after View, so it is destroyed first and its pointer to the tree stays valid until
    // then.
    TListViewItems Items {&View};
    TListViewItemRec *A, *A1, *A2, *B, *B1, *Blank, *C, *C1;
};

TEST_F(ListViewItemsTest, LevelsIndentsParentsAndBlankRows)
{
    const std::string indent = Items.IndentText().toStdString();
    EXPECT_GE(Items.IndentStep(), 14);
    EXPECT_FALSE(indent.empty());
    // Parent links run to the row just before, not to the group header: A2 hangs on A1 and B on
    // A2. A and C start anew with no parent.
    const struct {
        TListViewItemRec *rec;
        int indent;
        TListViewItemRec *parent;
        bool blank;
    } cases[] = {{A, 0, nullptr, false}, {A1, 0, A, false},    {A2, 0, A1, false},     {B, 1, A2, false},
                 {B1, 1, B, false},      {Blank, 0, B1, true}, {C, 0, nullptr, false}, {C1, 0, C, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.rec->Indent, c.indent) << c.rec->HeaderText << c.rec->Columns.size();
        EXPECT_EQ(c.rec->Parent, c.parent);
        EXPECT_EQ(c.rec->IsBlank, c.blank);
        EXPECT_TRUE(c.rec->Visible);
        EXPECT_TRUE(c.rec->Expanded);
    }
    // The indent is written into the text of the first column, so B1 at indent 1 has it in front
    // and A1 at indent 0 is unchanged.
    EXPECT_EQ(B1->Columns[0], indent + "7C800000");
    EXPECT_EQ(A1->Columns[0], "00401000");
    EXPECT_EQ(View.topLevelItemCount(), 8);
    EXPECT_EQ(View.topLevelItem(1)->text(1), "app");
    EXPECT_EQ(Items.RecordOf(7), C1);
    EXPECT_EQ(Items.Count(), 8);
}

TEST_F(ListViewItemsTest, ClosingAGroupHidesExactlyItsRowsAndOpeningRestoresTheirOrder)
{
    const auto all = ShownFirstColumns();
    // With false as the last argument the position is ignored and the header toggles wherever it
    // was hit.
    ASSERT_TRUE(Items.Toggle(RowOf(A), {}, false));
    EXPECT_FALSE(A->Expanded);
    // B stays on show although its parent A2 is now hidden, so hiding has to stop at the next
    // header rather than follow the parent links.
    EXPECT_EQ(ShownFirstColumns(),
              (std::vector<std::string> {"Calling", "Running", B1->Columns[0], " ", "Excepti", "00402000"}));
    EXPECT_FALSE(A1->Visible);
    EXPECT_FALSE(A2->Visible);

    ASSERT_TRUE(Items.Toggle(RowOf(B), {}, false)); // the blank separator stays
    EXPECT_EQ(ShownFirstColumns(),
              (std::vector<std::string> {"Calling", "Running", " ", "Excepti", "00402000"}));

    // A is opened while B is still closed, so its two rows must return in front of B's header and
    // not at the end.
    ASSERT_TRUE(Items.Toggle(RowOf(A), {}, false));
    ASSERT_TRUE(Items.Toggle(RowOf(B), {}, false));
    EXPECT_EQ(ShownFirstColumns(), all);
    EXPECT_EQ(View.topLevelItem(2)->text(0), "00401010");
    EXPECT_TRUE(A2->Visible);

    EXPECT_FALSE(Items.Toggle(RowOf(A1), {}, false)); // not a header
    EXPECT_EQ(ShownFirstColumns(), all);
}

TEST_F(ListViewItemsTest, AClickTogglesOnlyOnTheSign)
{
    View.show();
    // A: no parent, the sign counts from x 2. B: indent 1, so from one indent step in.
    const int step = Items.IndentStep();
    // The sign reacts from 2 to 12 in both directions, edges included; 1 and 13 are just outside.
    // For B the whole range moves right by one indent step, so x 5, which works for A and C,
    // misses there.
    const struct {
        TListViewItemRec *header;
        int x, y;
        bool toggles;
    } cases[] = {{A, 2, 2, true},         {A, 12, 12, true}, {A, 7, 7, true},          {A, 1, 7, false},
                 {A, 13, 7, false},       {A, 7, 13, false}, {A, 60, 7, false},        {B, step + 2, 5, true},
                 {B, step + 12, 5, true}, {B, 5, 5, false},  {B, step + 13, 5, false}, {C, 5, 5, true}};
    for (const auto &c : cases) {
        const bool before = c.header->Expanded;
        const bool result = Items.Toggle(RowOf(c.header), InRow(c.header, c.x, c.y), true);
        EXPECT_EQ(result, c.toggles) << c.header->HeaderText << " " << c.x << "," << c.y;
        EXPECT_EQ(c.header->Expanded, c.toggles ? !before : before);
        // Opens the group again so that the next case starts from the full list.
        if (!c.header->Expanded)
            Items.Toggle(RowOf(c.header), {}, false);
    }
}

TEST_F(ListViewItemsTest, RealClicksAndActivationToggle)
{
    View.show();
    // A click on the header's text must leave the group open; the next one, on the sign, closes it
    // and takes two of the eight rows away.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, InRow(A, 40, 7));
    EXPECT_TRUE(A->Expanded);
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, InRow(A, 6, 6));
    EXPECT_FALSE(A->Expanded);
    EXPECT_EQ(View.topLevelItemCount(), 6);
    // Activation brings no position, so it toggles without the sign being hit.
    emit View.itemActivated(View.topLevelItem(RowOf(A)), 0);
    EXPECT_TRUE(A->Expanded);
    EXPECT_EQ(View.topLevelItemCount(), 8);
}

TEST_F(ListViewItemsTest, DeleteAndClear)
{
    Items.Delete(1); // A1
    EXPECT_EQ(Items.Count(), 7);
    EXPECT_EQ(View.topLevelItemCount(), 7);
    // A2 hung on the deleted A1 and must now hang on A1's own parent.
    EXPECT_EQ(A2->Parent, A);
    Items.Clear();
    EXPECT_EQ(Items.Count(), 0);
    EXPECT_EQ(View.topLevelItemCount(), 0);
    // The same arguments gave B a parent and an indent of 1; with no row before it the header gets
    // neither.
    auto *header = Items.Add({}, 0, "again", true, 1, -1);
    EXPECT_EQ(header->Parent, nullptr);
    EXPECT_EQ(header->Indent, 0);
}

// Draws one row into a picture the way the list view asks for it.
QImage DrawRow(TListViewItems &items, int row, bool selected, bool focused, bool listHasFocus)
{
    QImage image(400, 20, QImage::Format_RGB32);
    // Black shows where nothing was painted, since no expected background is black.
    image.fill(Qt::black);
    QPainter painter(&image);
    TDrawItemData data;
    data.Row = row;
    data.ItemRect = QRect(0, 0, 400, 20);
    // The three columns fill the 400 pixels of the row without a gap.
    data.ColumnRects = {QRect(0, 0, 150, 20), QRect(150, 0, 150, 20), QRect(300, 0, 100, 20)};
    data.Selected = selected;
    data.Focused = focused;
    data.ListHasFocus = listHasFocus;
    EXPECT_TRUE(items.DrawItem(painter, data));
    return image;
}

// Looks for the exact colour, so pixels blended at the edges of letters don't count.
bool RowHasColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

TEST_F(ListViewItemsTest, DrawsBackgroundsBandGridHeaderColoursAndFocusFrame)
{
    // Samples sit at x 390, near the right end. The row is 20 high, so y 19 is its last line and
    // carries the grid line.
    const QImage row = DrawRow(Items, RowOf(A1), false, false, false);
    EXPECT_EQ(row.pixel(390, 5), 0xFFFFFFFFu);
    EXPECT_EQ(row.pixel(390, 19), TListViewItems::GridLine);
    EXPECT_EQ(row.pixel(1, 5), 0xFF000000u); // left of the indent offset + 2: untouched
    const QImage selected = DrawRow(Items, RowOf(A1), true, false, false);
    EXPECT_EQ(selected.pixel(390, 5), TListViewItems::SelectedBackground);
    const QImage blank = DrawRow(Items, RowOf(Blank), false, false, false);
    EXPECT_EQ(blank.pixel(390, 19), 0xFFFFFFFFu); // no grid line under a blank row

    const QImage header = DrawRow(Items, RowOf(B), false, false, false);
    EXPECT_EQ(header.pixel(390, 1), 0xFFFFFFFFu);
    // A header is white at the top and changes to the band further down, so both heights are
    // sampled.
    EXPECT_EQ(header.pixel(390, 10), TListViewItems::GroupBottomBand);
    EXPECT_TRUE(RowHasColour(header, qRgb(0, 0, 128)));
    // Only C, the exception thread's header, may show dark red; A is drawn as the counter-check.
    EXPECT_TRUE(RowHasColour(DrawRow(Items, RowOf(C), false, false, false), qRgb(128, 0, 0)));
    EXPECT_FALSE(RowHasColour(DrawRow(Items, RowOf(A), false, false, false), qRgb(128, 0, 0)));

    // The focus frame starts at the indent offset plus 2, the same column where the background
    // begins.
    const int x = Items.IndentOffset(*A1) + 2;
    // The selected frame colour needs selection, item focus and list focus together. Losing the
    // selection or the list focus gives the other colour, and a row without item focus has no
    // frame.
    EXPECT_EQ(DrawRow(Items, RowOf(A1), true, true, true).pixel(x, 10), TListViewItems::SelectedFrame);
    EXPECT_EQ(DrawRow(Items, RowOf(A1), true, true, false).pixel(x, 10), TListViewItems::UnselectedFrame);
    EXPECT_EQ(DrawRow(Items, RowOf(A1), false, true, true).pixel(x, 10), TListViewItems::UnselectedFrame);
    EXPECT_NE(row.pixel(x, 10), TListViewItems::UnselectedFrame);
}

TEST_F(ListViewItemsTest, TheListViewPaintsItsRowsThroughTheItems)
{
    View.show();
    // Making A1 current also selects it, which gives the row the selected background checked
    // below.
    View.setCurrentItem(View.topLevelItem(RowOf(A1)));
    const QImage image = View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect headerRect = View.visualItemRect(View.topLevelItem(RowOf(B)));
    const QRect rowRect = View.visualItemRect(View.topLevelItem(RowOf(A1)));
    // The grabbed picture is in device pixels while the rectangles are in logical ones, so
    // positions are scaled before a pixel is read.
    const int dpr = static_cast<int>(image.devicePixelRatio());
    EXPECT_EQ(image.pixel(400 * dpr - 10, (headerRect.top() + headerRect.height() / 2) * dpr),
              TListViewItems::GroupBottomBand);
    EXPECT_EQ(image.pixel(400 * dpr - 10, (rowRect.top() + 5) * dpr), TListViewItems::SelectedBackground);
}

} // namespace
} // namespace crashtrap

namespace crashtrap {
namespace {

TEST(ListViewItems, TheListViewMayGoFirst)
{
    auto view = std::make_unique<QTreeWidget>();
    view->setColumnCount(1);
    TListViewItems items(view.get());
    items.Add({"x"}, 1, "", false, 0, 0);
    // The tree dies before the items that point to it. The count must still be right, and the
    // items' destructor at the end of the test must not touch the dead tree.
    view.reset();
    EXPECT_EQ(items.Count(), 1);
}

} // namespace
} // namespace crashtrap
