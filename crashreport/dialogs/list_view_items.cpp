/*
 * Keeps a record for each row added and shows the unfolded ones as flat top-level items of a
 * QTreeWidget, whose column 0 carries a raw pointer to the record. Folding a group removes its
 * items from the tree but keeps their records, from which opening it makes new items. The delegate
 * turns a cell to be painted into row geometry for DrawItem, which reads texts, image and colours
 * from the record. Clicks and activations reach Toggle through a hook object. Tree items must go
 * before the records they point to, and the columns must be set up before the first Add, which
 * measures them.
 */
#include "crashreport/dialogs/list_view_items.h"

#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace crashtrap {

namespace {

// Indices into Brushes; the colour list in the constructor has to keep this order.
constexpr int SelectedBackgroundBrush = 0, UnselectedBackgroundBrush = 1, SelectedFrameBrush = 2,
              UnselectedFrameBrush = 3, GroupBottomBandBrush = 4, GridLineBrush = 5;
// Marks the unpainted pixels. Icons must leave pixel (0, 0) bare, since Transparent takes its key
// from there.
constexpr QRgb TransparentKey = 0xFFFF00FF;

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// Control characters count as blank like spaces, and an empty text is blank too.
bool IsBlankText(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

// Our own artwork; the top-left pixel holds the transparent colour.
QPixmap Transparent(const QImage &image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, 0), Qt::MaskInColor)));
    return pixmap;
}

QImage Canvas(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(TransparentKey);
    return image;
}

QPixmap PageIcon(QColor fold)
{
    QImage image = Canvas(16);
    QPainter p(&image);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 13);
    p.fillRect(5, 4, 7, 2, fold);
    p.fillRect(5, 8, 7, 1, fold);
    p.fillRect(5, 11, 5, 1, fold);
    // The painter has to finish before the image is turned into a pixmap.
    p.end();
    return Transparent(image);
}

QPixmap SignIcon(bool plus)
{
    QImage image = Canvas(13);
    QPainter p(&image);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 10, 10);
    p.setPen(Qt::black);
    p.drawLine(4, 6, 8, 6);
    if (plus)
        p.drawLine(6, 4, 6, 8);
    p.end();
    return Transparent(image);
}

// Mouse clicks and activation of the list view toggle groups.
class TToggleHooks : public QObject {
public:
    TToggleHooks(TListViewItems &items, QTreeWidget *listView)
        : QObject(listView), Items(items), ListView(listView)
    {
        listView->viewport()->installEventFilter(this);
        // Activation toggles without a hit test, so the point stays empty; Toggle turns away rows
        // that are not headers.
        connect(listView, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
            Items.Toggle(ListView->indexOfTopLevelItem(item), {}, false);
        });
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint point = mouse->position().toPoint();
            if (QTreeWidgetItem *item = ListView->itemAt(point))
                Items.Toggle(ListView->indexOfTopLevelItem(item), point, true);
        }
        // Not consumed: the tree still handles the press itself, so selection works as usual.
        return false;
    }

private:
    TListViewItems &Items;
    QTreeWidget *ListView;
};

} // namespace

TListViewItems::TListViewItems(QTreeWidget *listView) : ListView(listView)
{
    Bitmaps = {PageIcon(QColor(0, 128, 0)), PageIcon(QColor(0, 0, 160)), PageIcon(QColor(160, 0, 0)),
               SignIcon(true), SignIcon(false)};
    // The dialog uses image 3 for rows whose source line is known, so it gets a picture of its own.
    Images.assign(Bitmaps.begin(), Bitmaps.begin() + 3);
    Images.push_back(PageIcon(QColor(128, 0, 128)));
    const QRgb colours[6] = {SelectedBackground, UnselectedBackground, SelectedFrame,
                             UnselectedFrame,    GroupBottomBand,      GridLine};
    for (int i = 0; i < 6; ++i)
        Brushes[i] = QBrush(QColor::fromRgb(colours[i]));

    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // setItemDelegate takes no ownership; the view is the parent of the delegate and of the hooks,
    // so they die with it if it goes first.
    Delegate = new TListViewItemsDelegate(*this, ListView);
    ListView->setItemDelegate(Delegate);
    Hooks = new TToggleHooks(*this, ListView);
}

TListViewItems::~TListViewItems()
{
    // If the view was destroyed first, it took its children along and the QPointers are null, so
    // nothing is deleted twice.
    delete Hooks;
    if (!ListView)
        return;
    ListView->setItemDelegate(nullptr);
    delete Delegate;
    // The items hold raw pointers to records that are freed right after this.
    ListView->clear();
}

// Measures what depends on the view's set-up: column alignments and fonts. Add calls it while
// there are no rows, so it runs again after Clear.
void TListViewItems::FirstRow()
{
    ColumnCount = ListView->columnCount();
    Alignments.clear();
    for (int i = 0; i < ColumnCount; ++i) {
        const QVariant alignment = ListView->headerItem()->data(i, Qt::TextAlignmentRole);
        Alignments.push_back(alignment.isValid() ? Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask
                                                 : Qt::AlignLeft);
    }
    BoldFont = ListView->font();
    BoldFont.setWeight(QFont::Bold);
    const QFontMetrics metrics(ListView->font());
    Indent.clear();
    // The indent is made of spaces because it is also put in front of column 0's text; with a
    // space 4 pixels wide, four of them give an IndentWidth of 16.
    while (metrics.horizontalAdvance(Indent) < 14)
        Indent += ' ';
    IndentWidth = metrics.horizontalAdvance(Indent);
}

TListViewItemRec *TListViewItems::Add(const std::vector<std::string> &columns, int columnCount,
                                      const std::string &headerText, bool isHeader, int colorCode, int image)
{
    if (Items.empty())
        FirstRow();
    auto rec = std::make_unique<TListViewItemRec>();
    rec->ListView = ListView;
    // A columnCount beyond the given texts is cut to their number, a negative one to 0.
    rec->Columns.assign(columns.begin(),
                        columns.begin() + std::clamp<int>(columnCount, 0, int(columns.size())));
    rec->Image = image;
    rec->ColorCode = colorCode;
    rec->IsHeader = isHeader;
    rec->HeaderText = headerText;
    // A non-header row without columns counts as blank as well, as all_of holds for an empty
    // range.
    rec->IsBlank = !isHeader && std::all_of(rec->Columns.begin(), rec->Columns.end(), IsBlankText);

    if (isHeader)
        ++Level;
    if (rec->IsBlank)
        Level = 0;
    // Level counts the headers since the last blank row, and rows from the second header on are
    // indented: header, row, header, row, blank give 0, 0, 1, 1, 0.
    rec->Indent = rec->IsBlank || Level < 2 ? 0 : 1;
    if (rec->Indent) {
        if (rec->Columns.empty())
            rec->Columns.emplace_back();
        // DrawItem shifts the icon by IndentOffset but not the column text, so the text brings its
        // own indent of the same width.
        rec->Columns[0] = Indent.toStdString() + rec->Columns[0];
    }
    // For rows A, B, blank, C: B's Parent is A, the blank row's is B, and C has none.
    rec->Parent = LastNonBlank;
    if (rec->IsBlank)
        LastNonBlank = nullptr;
    else
        LastNonBlank = rec.get();
    if (isHeader)
        LastHeader = rec.get();

    // unique_ptr keeps the record's address fixed while Items grows; the tree items, Parent and
    // the Last pointers rely on that.
    Items.push_back(std::move(rec));
    InsertIntoListView(Items.back().get(), -1);
    return Items.back().get();
}

void TListViewItems::InsertIntoListView(TListViewItemRec *rec, int position)
{
    auto *item = new QTreeWidgetItem;
    // DrawItem paints from the record; these texts feed the base class's size hint.
    for (int i = 0; i < static_cast<int>(rec->Columns.size()); ++i)
        item->setText(i, Text(rec->Columns[static_cast<std::size_t>(i)]));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(rec)));
    if (position < 0 || position > ListView->topLevelItemCount())
        ListView->addTopLevelItem(item);
    else
        ListView->insertTopLevelItem(position, item);
    rec->Visible = true;
}

// Takes the row out of the view but leaves its record in Items, so that Toggle can insert it
// again. The record is looked up first, because afterwards the row number belongs to the next
// item.
void TListViewItems::DeleteListViewRow(int row)
{
    if (auto *rec = RecordOf(row))
        rec->Visible = false;
    delete ListView->takeTopLevelItem(row);
}

void TListViewItems::RedrawRows(int first, int last)
{
    for (int row = first; row <= last; ++row)
        if (auto *item = ListView->topLevelItem(row))
            ListView->viewport()->update(
                ListView->visualItemRect(item).adjusted(-ListView->width(), 0, ListView->width(), 0));
}

void TListViewItems::SetRedraw(bool on)
{
    ListView->setUpdatesEnabled(on);
}

TListViewItemRec *TListViewItems::RecordOf(int listViewRow) const
{
    const QTreeWidgetItem *item = ListView->topLevelItem(listViewRow);
    return item ? static_cast<TListViewItemRec *>(item->data(0, Qt::UserRole).value<void *>()) : nullptr;
}

// Linear search by record; -1 when the record is folded away.
int TListViewItems::ListViewRowOf(const TListViewItemRec *rec) const
{
    for (int row = 0; row < ListView->topLevelItemCount(); ++row)
        if (RecordOf(row) == rec)
            return row;
    return -1;
}

// With an IndentWidth of 16, an indented header gives 32 for ColorCode 0 and 16 for ColorCode 1.
int TListViewItems::IndentOffset(const TListViewItemRec &rec) const
{
    return rec.Indent * IndentWidth + (rec.IsHeader && rec.ColorCode == 0 ? IndentWidth : 0);
}

bool TListViewItems::Toggle(int listViewRow, QPoint point, bool fromClick)
{
    TListViewItemRec *header = RecordOf(listViewRow);
    if (!header || !header->IsHeader)
        return false;
    if (fromClick) {
        const QRect rect = ListView->visualItemRect(ListView->topLevelItem(listViewRow));
        // Relative to the row's corner. For a header with a Parent and an IndentOffset of 16, x0
        // is 18, so x from 18 to 28 and y from 2 to 12 count as a hit.
        const QPoint p = point - rect.topLeft();
        const int x0 = header->Parent ? IndentOffset(*header) + 2 : 2;
        if (p.x() < x0 || p.x() > x0 + 10 || p.y() < 2 || p.y() > 12)
            return false;
    }
    header->Expanded = !header->Expanded;
    // No repaint while rows come and go; a return added before the matching SetRedraw(true) would
    // leave the view frozen.
    SetRedraw(false);
    // The group: the rows after the header up to the next header; a blank row ends it and stays shown.
    const auto start =
        std::find_if(Items.begin(), Items.end(), [&](const auto &r) { return r.get() == header; });
    int position = listViewRow + 1;
    for (auto it = start + 1; it != Items.end() && !(*it)->IsHeader && !(*it)->IsBlank; ++it) {
        TListViewItemRec *rec = it->get();
        if (header->Expanded) {
            // Rows already shown are stepped over, so position stays right behind the last one
            // handled: a header in row 4 gets its records in rows 5, 6, 7.
            if (!rec->Visible)
                InsertIntoListView(rec, position);
            ++position;
        } else if (rec->Visible) {
            // Looked up anew each time, as the rows below move up with each removal.
            DeleteListViewRow(ListViewRowOf(rec));
        }
    }
    SetRedraw(true);
    RedrawRows(listViewRow, listViewRow);
    return true;
}

// The default relies on TextColor, which DrawItem fetches before it asks for a colour.
QColor TListViewItems::HeaderColor(int colorCode) const
{
    switch (colorCode) {
    case 1:
        return QColor(0, 0, 128);
    case 3:
        return QColor(128, 0, 0);
    default:
        return TextColor;
    }
}

// Draws the whole row in viewport coordinates, although the delegate calls it once per cell.
// Returns false, with nothing drawn, when the row has no record.
bool TListViewItems::DrawItem(QPainter &painter, const TDrawItemData &data)
{
    const TListViewItemRec *rec = RecordOf(data.Row);
    if (!rec)
        return false;
    if (!DrawingInitialised) {
        TextColor = ListView->palette().color(QPalette::Text);
        DrawingInitialised = true;
    }
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const QRect row = data.ItemRect;
    const int offset = IndentOffset(*rec);
    const QRect body(row.left() + offset + 2, row.top(), std::max(0, row.width() - offset - 2), row.height());
    painter.fillRect(body, Brushes[data.Selected ? SelectedBackgroundBrush : UnselectedBackgroundBrush]);

    if (rec->IsHeader) {
        // The top 2 pixels keep the background, which sets the band off from the row above.
        painter.fillRect(body.adjusted(0, 2, 0, 0), Brushes[GroupBottomBandBrush]);
        painter.setFont(BoldFont);
        painter.setPen(HeaderColor(rec->ColorCode));
        // 15 pixels leave room for the 13-pixel sign bitmap.
        const QRect textRect = body.adjusted(15, 0, 0, 0);
        const QString text = QFontMetrics(BoldFont).elidedText(Text(rec->HeaderText), Qt::ElideRight,
                                                               std::max(0, textRect.width()));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter.drawPixmap(body.left(), row.top() + 1, Bitmaps[rec->Expanded ? CT_MINUS : CT_PLUS]);
    } else {
        // An index outside the image list draws nothing, but the text keeps its place, as the
        // space for an icon is reserved regardless.
        if (rec->Image >= 0 && rec->Image < static_cast<int>(Images.size()))
            painter.drawPixmap(row.left() + offset + 2, row.top() + (row.height() - 16) / 2,
                               Images[static_cast<std::size_t>(rec->Image)]);
        painter.setFont(ListView->font());
        painter.setPen(TextColor);
        const QFontMetrics metrics(ListView->font());
        for (int i = 0;
             i < static_cast<int>(data.ColumnRects.size()) && i < static_cast<int>(rec->Columns.size());
             ++i) {
            // With 2 pixels of padding on both sides, a first column 100 wide at x = 0 has its
            // text from 22 on, 76 wide.
            QRect cell = data.ColumnRects[static_cast<std::size_t>(i)].adjusted(2, 0, -2, 0);
            if (i == 0)
                cell.setLeft(cell.left() + 16 + 4);
            const Qt::Alignment alignment = i < static_cast<int>(Alignments.size())
                                                ? Alignments[static_cast<std::size_t>(i)]
                                                : Qt::AlignLeft;
            const QString text = metrics.elidedText(Text(rec->Columns[static_cast<std::size_t>(i)]),
                                                    Qt::ElideRight, std::max(0, cell.width()));
            painter.drawText(cell, alignment | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        if (!rec->IsBlank)
            painter.fillRect(QRect(body.left(), row.bottom(), body.width(), 1), Brushes[GridLineBrush]);
    }

    if (data.Focused) {
        const bool strong = data.ListHasFocus && data.Selected;
        painter.setPen(QPen(Brushes[strong ? SelectedFrameBrush : UnselectedFrameBrush], 1));
        painter.setBrush(Qt::NoBrush);
        // The outline of a 1-pixel pen reaches one pixel past the rectangle to the right and
        // bottom, hence the -1.
        painter.drawRect(body.adjusted(0, 0, -1, -1));
    }
    painter.restore();
    return true;
}

// index counts records, folded ones included, and is not a view row. Rows that had the record as
// Parent are handed to its own Parent before it is freed: deleting B from A, B, C leaves C under
// A.
void TListViewItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    TListViewItemRec *rec = Items[static_cast<std::size_t>(index)].get();
    if (const int row = ListViewRowOf(rec); row >= 0)
        delete ListView->takeTopLevelItem(row);
    for (auto &other : Items)
        if (other->Parent == rec)
            other->Parent = rec->Parent;
    if (LastHeader == rec)
        LastHeader = nullptr;
    if (LastNonBlank == rec)
        LastNonBlank = rec->Parent;
    Items.erase(Items.begin() + index);
}

void TListViewItems::Clear()
{
    if (ListView)
        ListView->clear();
    Items.clear();
    LastHeader = LastNonBlank = nullptr;
    Level = 0;
}

TListViewItemsDelegate::TListViewItemsDelegate(TListViewItems &items, QTreeWidget *listView)
    : QStyledItemDelegate(listView), Items(items), ListView(listView)
{
}

void TListViewItemsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QHeaderView *header = ListView->header();
    TDrawItemData data;
    data.Row = index.row();
    // The row spans all columns and starts left of the viewport when scrolled: at -50 for a scroll
    // of 50 pixels.
    data.ItemRect = QRect(-header->offset(), option.rect.top(), header->length(), option.rect.height());
    for (int i = 0; i < header->count(); ++i)
        data.ColumnRects.emplace_back(header->sectionViewportPosition(i), option.rect.top(),
                                      header->sectionSize(i), option.rect.height());
    data.Selected = option.state & QStyle::State_Selected;
    // Compared by row, so the focus frame runs round the row whichever column is current.
    data.Focused = ListView->currentIndex().isValid() && ListView->currentIndex().row() == index.row();
    data.ListHasFocus = ListView->hasFocus();
    painter->save();
    painter->setClipRect(option.rect);
    Items.DrawItem(*painter, data);
    painter->restore();
}

QSize TListViewItemsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least 18 pixels, for the 16-pixel icons with one to spare above and below.
    size.setHeight(std::max(size.height(), 18));
    return size;
}

} // namespace crashtrap
