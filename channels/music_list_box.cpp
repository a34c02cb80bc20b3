#include "channels/music_list_box.h"

#include "channels/playlist_host.h"
#include "foundation/file_dialog_options.h"
#include "foundation/lang_strings.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace ferlio {

TMusicListBox::TMusicListBox(PlaylistHost &host, QWidget *parent) : TMyListBox(parent), host_(host)
{
    setObjectName("lstMusic");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Only drags started in the list itself move entries; outside drops go to the window's target.
    setDragDropMode(QAbstractItemView::InternalMove);
    setTextElideMode(Qt::ElideRight);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setUniformItemSizes(true);

    pmListMenu = new QMenu(this);
    pmListMenu->setObjectName("pmListMenu");
    auto add = [this](const char *name, const char *caption, const QKeySequence &key, auto slot) {
        // Keys are handled in keyPressEvent: the list is hidden half of the time and must not take
        // keys from the tree or the dialogs of the window.
        QString text = QString::fromUtf8(caption);
        if (!key.isEmpty())
            text += "\t" + key.toString(QKeySequence::NativeText);
        auto *a = pmListMenu->addAction(text);
        a->setObjectName(name);
        a->setData(key.toString());
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    nPlay = add("nPlay", "&Play", QKeySequence(Qt::Key_Return), [this] { Play(); });
    nAddFiles =
        add("nAddFiles", "&Add File(s)...", QKeySequence(Qt::ALT | Qt::Key_A), [this] { AddFiles(); });
    nAddFolder =
        add("nAddFolder", "Add F&older...", QKeySequence(Qt::ALT | Qt::Key_D), [this] { AddFolder(); });
    nDelete = add("nDelete", "&Delete", QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
    nClearAll = add("nClearAll", "&Clear All", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ClearAll(); });
    nSelectAll = add("nSelectAll", "", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { selectAll(); });
    nSelectAll->setVisible(false);
    nFind = add("nFind", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        if (showFind)
            showFind();
    });
    nFindNext = add("nFindNext", "Find &Next", QKeySequence(Qt::Key_F3), [this] { FindNext(); });
    nViewFileInfo = add("nViewFileInfo", "&View File Info...", QKeySequence(Qt::ALT | Qt::Key_I),
                        [this] { ViewFileInfo(); });
    nRename = add("nRename", "&Rename...", QKeySequence(Qt::ALT | Qt::Key_C), [this] { Rename(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmListMenu->popup(viewport()->mapToGlobal(pos)); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { Play(); });
    chooseFiles = [this](const QString &filter) {
        std::vector<std::string> names;
        for (const QString &f :
             QFileDialog::getOpenFileNames(this, QString(), QString(), QtFileFilter(filter)))
            names.push_back(f.toStdString());
        return names;
    };
    chooseFolder = [this](const QString &title, const std::string &start) {
        return QFileDialog::getExistingDirectory(this, title, QString::fromStdString(start)).toStdString();
    };
}

bool TMusicListBox::OpenMusicFiles()
{
    const auto names = chooseFiles(QString::fromStdString(MusicOpenFilter()));
    if (names.empty())
        return false;
    model_.ReplaceWith(names);
    Refresh();
    return true;
}

void TMusicListBox::AddFiles()
{
    const auto names = chooseFiles(QString::fromStdString(MusicOpenFilter()));
    if (names.empty())
        return;
    model_.AddMusicFiles(names, -1);
    Refresh();
}

void TMusicListBox::AddFolder()
{
    const std::string folder = chooseFolder(QString::fromStdString(LangStrings(29)), lastFolder_);
    if (folder.empty())
        return;
    lastFolder_ = folder;
    model_.AddMusicFiles({folder}, -1);
    Refresh();
}

void TMusicListBox::SetPlayingColor(const QColor &color)
{
    playing_ = color;
    Refresh();
}

void TMusicListBox::Refresh()
{
    const auto &entries = model_.entries();
    const int n = int(entries.size());
    while (count() > n)
        delete takeItem(count() - 1);
    while (count() < n)
        addItem(QString());
    for (int i = 0; i < n; ++i) {
        QListWidgetItem *it = item(i);
        it->setText(QString::fromStdString(MusicDisplayText(i, n, entries[i])));
        it->setForeground(i == model_.GetMusicIndex() ? QBrush(playing_) : QBrush());
        it->setBackground(i == model_.findHit() ? palette().highlight() : QBrush());
    }
    // A drag within two rows of the top or bottom scrolls.
    if (n > 0)
        setAutoScrollMargin(2 * sizeHintForRow(0));
    syncFromList();
}

// The list's current row follows the model's item index.
void TMusicListBox::syncFromList()
{
    const int i = model_.itemIndex();
    if (i >= 0 && i < count())
        setCurrentRow(i, QItemSelectionModel::NoUpdate);
}

std::vector<int> TMusicListBox::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TMusicListBox::LoadMusicList(int index)
{
    model_.LoadMusicList(index);
    Refresh();
}

void TMusicListBox::StepMusic(int mode)
{
    model_.setItemIndex(currentRow());
    model_.StepMusic(mode);
    // Moving the focus scrolls by itself; the list keeps its own rule for that.
    const int top = verticalScrollBar()->value();
    Refresh();
    verticalScrollBar()->setValue(top);
    if (mode != 0 && model_.itemIndex() >= 0)
        scrollIntoView(model_.itemIndex());
}

// By half a page, as the list always did, not by the least distance.
void TMusicListBox::scrollIntoView(int row)
{
    const int itemHeight = sizeHintForRow(0);
    if (itemHeight <= 0)
        return;
    const QRect r = visualItemRect(item(row));
    const int rows = viewport()->height() / itemHeight / 2;
    QScrollBar *bar = verticalScrollBar();
    if (r.bottom() >= viewport()->height())
        bar->setValue(std::min(bar->value() + rows, bar->maximum()));
    else if (r.top() < 0)
        bar->setValue(std::max(bar->value() - rows, bar->minimum()));
}

void TMusicListBox::DropNames(const std::vector<std::string> &files, const std::string &location, int row)
{
    if (!location.empty())
        model_.InsertLocation(location, row);
    else
        model_.AddMusicFiles(files, row);
    Refresh();
}

void TMusicListBox::Play()
{
    if (model_.count() == 0)
        return;
    host_.UserPlayNotify();
    StepMusic(0);
    host_.PlayMusic(model_.GetCurrentMusic());
}

void TMusicListBox::DeleteSelected()
{
    if (model_.count() == 0)
        return;
    const int next = model_.DeleteRows(selectedRows());
    clearSelection();
    Refresh();
    if (next >= 0)
        setCurrentRow(next);
}

void TMusicListBox::ClearAll()
{
    model_.Clear();
    Refresh();
}

void TMusicListBox::ViewFileInfo()
{
    const int row = currentRow();
    if (row >= 0 && row < model_.count())
        host_.ShowFileInfo(model_.entries()[row]);
}

void TMusicListBox::updateFileInfo()
{
    const int row = currentRow();
    if (row >= 0 && row < model_.count())
        host_.UpdateFileInfo(model_.entries()[row]);
}

bool TMusicListBox::FindMusic(const FindSettings &settings, bool highlight)
{
    model_.setItemIndex(currentRow());
    const bool found = model_.FindMusic(settings, highlight);
    Refresh();
    if (model_.itemIndex() >= 0)
        setCurrentRow(model_.itemIndex());
    return found;
}

void TMusicListBox::FindNext()
{
    FindSettings s;
    if (!findSettings || !findSettings(s))
        return;
    clearSelection();
    if (!FindMusic(s, true))
        host_.ShowMessage(LangStrings(57) + " \"" + s.text + "\"");
}

void TMusicListBox::Rename()
{
    const int row = currentRow();
    if (showRename && row >= 0 && row < model_.count())
        showRename(model_.entries()[row]);
}

void TMusicListBox::SetSelectedEntry(const std::string &name)
{
    const int row = currentRow();
    if (row < 0 || row >= model_.count())
        return;
    model_.SetEntry(row, name);
    Refresh();
}

void TMusicListBox::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    const QKeySequence enter(Qt::Key_Enter);
    for (QAction *a : pmListMenu->actions()) {
        const QKeySequence key(a->data().toString());
        if (!key.isEmpty() && (key == pressed || (key == QKeySequence(Qt::Key_Return) && pressed == enter))) {
            a->trigger();
            event->accept();
            return;
        }
    }
    TMyListBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        updateFileInfo();
}

void TMusicListBox::mousePressEvent(QMouseEvent *event)
{
    TMyListBox::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        updateFileInfo();
}

void TMusicListBox::dropEvent(QDropEvent *event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const int row = indexAt(event->position().toPoint()).row();
    event->setDropAction(Qt::IgnoreAction); // the model moves the entries, not the view
    event->accept();
    if (row < 0)
        return;
    const std::vector<int> moved = model_.MoveRows(selectedRows(), row);
    Refresh();
    clearSelection();
    for (int r : moved)
        item(r)->setSelected(true);
}

} // namespace ferlio
