#pragma once

// The rows of an owner-drawn report-style list view of the detailed exception dialog (call stack,
// modules, processes): keeps every row's texts, draws the rows itself and folds the rows of a group
// (a thread of the call stack) under its collapsible header row.

#include <QBrush>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace crashtrap {

struct TListViewItemRec {
    QTreeWidget *ListView = nullptr;
    std::vector<std::string> Columns;
    int Image = -1;    // -1: none
    int Indent = 0;    // 1: drawn one indent step in
    int ColorCode = 0; // header rows: 0 default plus an indent step, 1 navy, 3 maroon, others default
    bool IsHeader = false;
    bool Expanded = true;
    bool IsBlank = false; // a non-header row whose columns are all blank
    bool Visible = true;
    std::string HeaderText;
    TListViewItemRec *Parent = nullptr; // the previous non-blank row since the last blank row
};

// What the list view tells about the row to draw.
struct TDrawItemData {
    int Row = -1;   // list-view row
    QRect ItemRect; // the whole row
    std::vector<QRect> ColumnRects;
    bool Selected = false;
    bool Focused = false;      // the row has the focus
    bool ListHasFocus = false; // the list view has the keyboard focus
};

class TListViewItems {
public:
    // Image indices of the bitmaps.
    enum { CT_BPL, CT_VCL, CT_PAS, CT_PLUS, CT_MINUS };

    explicit TListViewItems(QTreeWidget *listView);
    ~TListViewItems();
    TListViewItems(const TListViewItems &) = delete;
    TListViewItems &operator=(const TListViewItems &) = delete;

    TListViewItemRec *Add(const std::vector<std::string> &columns, int columnCount,
                          const std::string &headerText, bool isHeader, int colorCode, int image);
    void InsertIntoListView(TListViewItemRec *rec, int position); // -1: at the end
    void DeleteListViewRow(int row);
    void RedrawRows(int first, int last);
    void SetRedraw(bool on);
    TListViewItemRec *RecordOf(int listViewRow) const;

    // point: in the list view's viewport; true when the group was opened or closed.
    bool Toggle(int listViewRow, QPoint point, bool fromClick);
    bool DrawItem(QPainter &painter, const TDrawItemData &data);

    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(Items.size()); }
    TListViewItemRec &operator[](int index) { return *Items[static_cast<std::size_t>(index)]; }

    int IndentStep() const { return IndentWidth; }
    const QString &IndentText() const { return Indent; }
    // The x offset of a row's drawing inside its rectangle.
    int IndentOffset(const TListViewItemRec &rec) const;
    const std::vector<QPixmap> &ImageList() const { return Images; }

    static constexpr QRgb SelectedBackground = 0xFFCCDAF1; // RGB(204, 218, 241)
    static constexpr QRgb UnselectedBackground = 0xFFFFFFFF;
    static constexpr QRgb SelectedFrame = 0xFF316AC5;   // RGB(49, 106, 197)
    static constexpr QRgb UnselectedFrame = 0xFF98B5E2; // RGB(152, 181, 226)
    static constexpr QRgb GroupBottomBand = 0xFF7BA4E0; // RGB(123, 164, 224)
    static constexpr QRgb GridLine = 0xFFCECBC2;        // RGB(206, 203, 194)

private:
    void FirstRow();
    int ListViewRowOf(const TListViewItemRec *rec) const;
    QColor HeaderColor(int colorCode) const;

    QPointer<QTreeWidget> ListView; // the dialog may destroy the view first
    std::vector<std::unique_ptr<TListViewItemRec>> Items;
    bool DrawingInitialised = false;
    TListViewItemRec *LastHeader = nullptr;
    TListViewItemRec *LastNonBlank = nullptr;
    QFont BoldFont;
    QString Indent;
    int IndentWidth = 0;
    int Level = 0;
    int ColumnCount = 0;
    std::vector<Qt::Alignment> Alignments;
    std::vector<QPixmap> Bitmaps; // CT_BPL .. CT_MINUS
    std::vector<QPixmap> Images;  // the 16 x 16 image list: library, package, executable, source line
    QColor TextColor;
    QBrush Brushes[6];
    QPointer<QObject> Hooks;
    QPointer<QAbstractItemDelegate> Delegate;
};

// Paints every cell of a row through TListViewItems::DrawItem, clipped to the cell.
class TListViewItemsDelegate : public QStyledItemDelegate {
public:
    TListViewItemsDelegate(TListViewItems &items, QTreeWidget *listView);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TListViewItems &Items;
    QTreeWidget *ListView;
};

} // namespace crashtrap
