#include "channels/playlist_window.h"

#include "channels/playlist_frame.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/skin.h"
#include "foundation/translate_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace ferlio {

namespace {

constexpr int kLastSystemId = 100000;

bool inFavorites(const ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node && node->parent && GetNodeKey(node) == TreeKey::Favorites;
}

} // namespace

// Paints the playing channel and the find hit in the skin's colours.
class TreeNodeDelegate : public QStyledItemDelegate {
public:
    explicit TreeNodeDelegate(TfrmPlayList &window) : QStyledItemDelegate(&window), window_(window) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const ChannelNode *node = window_.rtvRadio->Model().nodeOf(index);
        if (node && node == window_.commands_->FindHit()) {
            option->backgroundBrush = window_.findBack_;
            option->palette.setColor(QPalette::Text, window_.findFont_);
        } else if (node && node == window_.tree_->PlayingNode()) {
            option->palette.setColor(QPalette::Text, window_.playingColor_);
        }
    }

private:
    TfrmPlayList &window_;
};

TfrmPlayList::TfrmPlayList(PlaylistHost &host, QWidget *parent) : QWidget(parent), host_(host)
{
    setObjectName("frmPlayList");
    setWindowTitle("Play List");
    pnlStretch = new QWidget(this);
    pnlStretch->setObjectName("pnlStretch");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pnlStretch);
    auto *inner = new QVBoxLayout(pnlStretch);
    inner->setContentsMargins(0, 0, 0, 0);
    rtvRadio = new TRadioTreeView(pnlStretch);
    rtvRadio->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMusic = new TMusicListBox(host_, pnlStretch);
    lstMusic->hide();
    inner->addWidget(rtvRadio);
    inner->addWidget(lstMusic);

    tree_ = new ChannelTree(*rtvRadio);
    // Later, from the event loop: a save may run inside a command or a timer.
    tree_->tellSaveFailure = [this](const std::string &text) {
        QTimer::singleShot(0, this, [this, text] { ShowInfo(text, this); });
    };
    commands_ = new PlaylistTreeCommands(*tree_, host_);
    wireDialogs();
    commands_->SetTools(&tools_);

    rtvRadio->setItemDelegate(new TreeNodeDelegate(*this));
    buildMenu();
    rtvRadio->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rtvRadio, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmTreeMenu->popup(rtvRadio->viewport()->mapToGlobal(pos)); });
    connect(pmTreeMenu, &QMenu::aboutToShow, this, &TfrmPlayList::UpdateTreeMenu);
    connect(rtvRadio->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmPlayList::UpdateTreeMenu);
    connect(&rtvRadio->Model(), &QAbstractItemModel::rowsRemoved, this, &TfrmPlayList::UpdateTreeMenu);
    connect(rtvRadio, &QAbstractItemView::clicked, this, &TfrmPlayList::rtvRadioClick);
    connect(rtvRadio, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!clickMode_)
            commands_->PlaySelected(rtvRadio->Model().nodeOf(index), true);
    });
    rtvRadio->installEventFilter(this);
    rtvRadio->viewport()->installEventFilter(this);
    rtvRadio->viewport()->setAcceptDrops(true);

    TranslateForm(this);
    dropURLFiles = new TDropURLFilesTarget(this);
    dropURLFiles->setObjectName("dropURLFiles");
    dropURLFiles->Register(this);
    dropURLFiles->OnDrop = [this](TDropTarget *, DropKeyState, QPoint point, unsigned) {
        dropOutside(point);
    };
    tree_->MigrateTreeFile();
    UpdateTreeMenu();

    frame_ = new PlaylistFrame(*this, host_);
    frame_->SetList(rtvRadio);
    connect(frame_, &PlaylistFrame::ButtonClicked, this, &TfrmPlayList::frameButtonClick);
    if (SkinState *skin = SharedSkin()) {
        connect(skin, &SkinState::skinChanged, this, [this, skin] { ApplySkin(skin->current()); });
        ApplySkin(skin->current());
    }
}

void TfrmPlayList::wireDialogs()
{
    PlaylistDialogsWiring wiring;
    wiring.findMusic = [this](const FindSettings &settings, bool highlight) {
        return lstMusic->FindMusic(settings, highlight);
    };
    wiring.setMusicEntry = [this](const std::string &name) { lstMusic->SetSelectedEntry(name); };
    wiring.loadChannelButtons = [this] { host_.LoadChannelButtons(); };
    wiring.showMessage = [this](const std::string &text) { host_.ShowMessage(text); };
    dialogs_ = std::make_unique<PlaylistDialogs>(*this, std::move(wiring));

    const auto findSettings = [this](FindSettings &settings) { return dialogs_->GetFindSettings(settings); };
    TreeDialogHooks hooks;
    hooks.findSettings = findSettings;
    hooks.setGroupInput = [this](const std::string &caption) { dialogs_->SetGroupDialogInput(caption); };
    hooks.setChannelName = [this](const std::string &text) { dialogs_->SetChannelDialogName(text); };
    commands_->SetDialogHooks(std::move(hooks));
    lstMusic->showFind = [this] { dialogs_->ShowFindDialog(); };
    lstMusic->findSettings = findSettings;
    lstMusic->showRename = [this](const std::string &entry) { dialogs_->ShowRenameDialog(entry); };
}

void TfrmPlayList::ApplySkin(const SkinData &skin)
{
    if (skin.playListFace.isNull())
        return;
    frame_->ApplySkin(skin);
    // The frame draws the scroll thumb; the lists' own bars would show inside it.
    rtvRadio->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rtvRadio->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstMusic->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstMusic->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto style = [](QAbstractItemView *view, const ListSkin &list) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, list.Color);
        palette.setColor(QPalette::Text, list.FontColor);
        // The tree's branch arrows.
        palette.setColor(QPalette::WindowText, list.FontColor);
        palette.setColor(QPalette::Highlight, list.SelectedItemBackColor);
        palette.setColor(QPalette::HighlightedText, list.SelectedItemFontColor);
        view->setPalette(palette);
        view->setFrameShape(QFrame::NoFrame);
        if (!list.FontName.isEmpty())
            view->setFont(QFont(list.FontName, list.FontSize));
    };
    style(rtvRadio, skin.description.Tree);
    style(lstMusic, skin.description.List);
    std::vector<QIcon> icons;
    for (const QImage &image : skin.treeIcons)
        icons.push_back(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    rtvRadio->Model().SetImages(std::move(icons));
    const ListSkin &tree = skin.description.Tree;
    SetTreeColors(tree.PlayingItemFontColor, tree.SelectedItemBackColor, tree.SelectedItemFontColor);
    lstMusic->SetPlayingColor(skin.description.List.PlayingItemFontColor);
}

void TfrmPlayList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    frame_->Paint(painter);
}

void TfrmPlayList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    frame_->Resized();
}

void TfrmPlayList::mousePressEvent(QMouseEvent *event)
{
    if (!frame_->MousePress(event))
        QWidget::mousePressEvent(event);
}

void TfrmPlayList::mouseMoveEvent(QMouseEvent *event)
{
    if (!frame_->MouseMove(event))
        QWidget::mouseMoveEvent(event);
}

void TfrmPlayList::mouseReleaseEvent(QMouseEvent *event)
{
    if (!frame_->MouseRelease(event))
        QWidget::mouseReleaseEvent(event);
}

void TfrmPlayList::keyPressEvent(QKeyEvent *event)
{
    host_.MainFormKeyDown(*event);
}

void TfrmPlayList::frameButtonClick(const QString &name)
{
    const bool tree = IsTreeVisible();
    ChannelNode *node = selected();
    if (name == "bAddRadio") {
        if (!tree)
            lstMusic->AddFiles();
        else
            addRadioClick();
    } else if (name == "bAddGroup") {
        if (!tree)
            lstMusic->AddFolder();
        else if (!node || node->isTopLevel() || !commands_->IsInFixedGroup(node))
            dialogs_->ShowGroupDialog(false, {});
    } else if (name == "bModify") {
        if (!tree)
            lstMusic->Rename();
        else if (IsChannelNode(node))
            modifyRadioClick();
        else
            modifyGroupClick();
    } else if (name == "bDel") {
        if (!tree)
            lstMusic->DeleteSelected();
        else if (commands_->IsEditableNode(node))
            deleteClick();
    } else if (name == "bFind") {
        findClick();
    } else if (name == "bSetChannel") {
        if (!tree)
            lstMusic->ViewFileInfo();
        else
            setChannelClick();
    } else if (name == "bPlayListFormClose") {
        close();
    }
}

void TfrmPlayList::dropOutside(QPoint point)
{
    const bool isLocation = !dropURLFiles->URL.isEmpty();
    const QStringList &files = dropURLFiles->Files;
    const std::string text = isLocation        ? dropURLFiles->URL.toStdString()
                             : files.isEmpty() ? std::string()
                                               : files.first().toStdString();
    switch (RouteOutsideDrop(text, isLocation, IsTreeVisible())) {
    case OutsideDrop::UpdateData:
        commands_->ManualUpdateData(nullptr, text);
        break;
    case OutsideDrop::MusicList: {
        const int row = lstMusic->indexAt(lstMusic->viewport()->mapFrom(this, point)).row();
        std::vector<std::string> names;
        for (const QString &f : files)
            names.push_back(f.toStdString());
        lstMusic->DropNames(isLocation ? std::vector<std::string>() : names, isLocation ? text : "", row);
        break;
    }
    case OutsideDrop::ChannelEditor: {
        ChannelNode *node =
            rtvRadio->Model().nodeOf(rtvRadio->indexAt(rtvRadio->viewport()->mapFrom(this, point)));
        tools_.ShowEditorForLocation(node, dropURLFiles->Title.toStdString(), text);
        break;
    }
    case OutsideDrop::Ignore:
        break;
    }
}

TfrmPlayList::~TfrmPlayList()
{
    try {
        dropURLFiles->Unregister();
    } catch (const std::exception &e) {
        LogException("TfrmPlayList.FormDestroy", e);
    }
}

QAction *TfrmPlayList::addItem(QMenu *menu, const char *name, const char *caption,
                               const QKeySequence &shortcut, void (TfrmPlayList::*slot)())
{
    QAction *action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        rtvRadio->addAction(action);
    }
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TfrmPlayList::buildMenu()
{
    pmTreeMenu = new QMenu(this);
    pmTreeMenu->setObjectName("pmTreeMenu");
    QMenu *m = pmTreeMenu;
    // Key codes rather than texts: each text would be parsed at every start.
    using K = QKeySequence;
    nAddFavorite = addItem(m, "nAddFavorite", "Add To Fav&orites", K(Qt::CTRL | Qt::Key_O),
                           &TfrmPlayList::addFavoriteClick);
    nRemoveFavorite = addItem(m, "nRemoveFavorite", "Remove From Fav&orites", K(Qt::CTRL | Qt::Key_O),
                              &TfrmPlayList::removeFavoriteClick);
    nPlay = addItem(m, "nPlay", "&Play", K(Qt::Key_Return), &TfrmPlayList::playClick);
    nProgramList =
        addItem(m, "nProgramList", "Program &List", K(Qt::CTRL | Qt::Key_L), &TfrmPlayList::programListClick);
    m->addSeparator();
    nCut = addItem(m, "nCut", "Cu&t", K(Qt::CTRL | Qt::Key_X), &TfrmPlayList::cutClick);
    nCopy = addItem(m, "nCopy", "&Copy", K(Qt::CTRL | Qt::Key_C), &TfrmPlayList::copyClick);
    nPaste = addItem(m, "nPaste", "&Paste", K(Qt::CTRL | Qt::Key_V), &TfrmPlayList::pasteClick);
    nDelete = addItem(m, "nDelete", "&Delete", K(Qt::Key_Delete), &TfrmPlayList::deleteClick);
    nIncorporate =
        addItem(m, "nIncorporate", "&Incorporate", K(Qt::CTRL | Qt::Key_I), &TfrmPlayList::incorporateClick);
    m->addSeparator();
    nFind = addItem(m, "nFind", "&Find...", K(Qt::CTRL | Qt::Key_F), &TfrmPlayList::findClick);
    nFindNext = addItem(m, "nFindNext", "Find &Next", K(Qt::Key_F3), &TfrmPlayList::findNextClick);
    nSetChannel =
        addItem(m, "nSetChannel", "Set C&hannel...", K(Qt::CTRL | Qt::Key_H), &TfrmPlayList::setChannelClick);
    nClickMode = addItem(m, "nClickMode", "Clic&k Mode", {}, &TfrmPlayList::clickModeClick);
    nClickMode->setCheckable(true);
    m->addSeparator();
    nAddRadio =
        addItem(m, "nAddRadio", "&Add Radio...", K(Qt::CTRL | Qt::Key_A), &TfrmPlayList::addRadioClick);
    nModifyRadio = addItem(m, "nModifyRadio", "&Modify Radio...", K(Qt::CTRL | Qt::Key_M),
                           &TfrmPlayList::modifyRadioClick);
    nAddGroup =
        addItem(m, "nAddGroup", "Add &Group...", K(Qt::CTRL | Qt::Key_G), &TfrmPlayList::addGroupClick);
    nModifyGroup = addItem(m, "nModifyGroup", "Modif&y Group...", K(Qt::CTRL | Qt::Key_Y),
                           &TfrmPlayList::modifyGroupClick);
    m->addSeparator();
    QMenu *tool = m->addMenu("&Tool");
    tool->menuAction()->setObjectName("nTool");
    nTestRadio =
        addItem(tool, "nTestRadio", "Test &Radio...", K(Qt::CTRL | Qt::Key_T), &TfrmPlayList::testRadioClick);
    nTreeGenerator =
        addItem(tool, "nTreeGenerator", "Tree &Generator...", {}, &TfrmPlayList::treeGeneratorClick);
    nImportData = addItem(tool, "nImportData", "&Import Data...", {}, &TfrmPlayList::importDataClick);
    nExportData = addItem(tool, "nExportData", "&Export Data...", {}, &TfrmPlayList::exportDataClick);
    nExportAllData =
        addItem(tool, "nExportAllData", "Export &All Data...", {}, &TfrmPlayList::exportAllDataClick);
    QMenu *viewMenu = m->addMenu("&View");
    viewMenu->menuAction()->setObjectName("nView");
    nSort = addItem(viewMenu, "nSort", "&Sort", K(Qt::CTRL | Qt::Key_S), &TfrmPlayList::sortClick);
    nSortSubtree = addItem(viewMenu, "nSortSubtree", "Sort &Subtree", {}, &TfrmPlayList::sortSubtreeClick);
    nSortAll = addItem(viewMenu, "nSortAll", "Sort &All", {}, &TfrmPlayList::sortAllClick);
    nExpandSubtree =
        addItem(viewMenu, "nExpandSubtree", "&Expand Subtree", {}, &TfrmPlayList::expandSubtreeClick);
    nCollapseSubtree =
        addItem(viewMenu, "nCollapseSubtree", "&Collapse Subtree", {}, &TfrmPlayList::collapseSubtreeClick);
    nExpandAll = addItem(viewMenu, "nExpandAll", "E&xpand All", {}, &TfrmPlayList::expandAllClick);
    nCollapseAll = addItem(viewMenu, "nCollapseAll", "C&ollapse All", {}, &TfrmPlayList::collapseAllClick);
}

void TfrmPlayList::UpdateTreeMenu()
{
    ChannelNode *node = selected();
    PlaylistTreeCommands &c = *commands_;
    bool fixed = c.IsInFixedGroup(node);
    bool favorite = inFavorites(node);
    bool channel = IsChannelNode(node);
    bool removable = c.CanRemoveNode(node);
    bool clipboard = c.ClipboardNode() != nullptr;
    nAddFavorite->setVisible(!favorite);
    nAddFavorite->setEnabled(!favorite);
    nRemoveFavorite->setVisible(favorite);
    nRemoveFavorite->setEnabled(favorite && c.IsEditableNode(node));
    nCut->setEnabled(removable);
    nPaste->setEnabled(clipboard && !fixed);
    nDelete->setEnabled(removable);
    nIncorporate->setEnabled(clipboard && !channel && !fixed);
    nSetChannel->setEnabled(channel);
    nClickMode->setChecked(clickMode_);
    nAddRadio->setEnabled(!fixed);
    nModifyRadio->setEnabled(channel);
    nAddGroup->setEnabled(!fixed);
    nModifyGroup->setEnabled(c.IsEditableNode(node) && !channel);
    bool tools = !fixed || (node && node->isTopLevel());
    nTestRadio->setEnabled(tools);
    nTreeGenerator->setEnabled(tools);
    // An import needs a node to place its records under.
    nImportData->setEnabled(!fixed && node);
    nExportData->setEnabled(!fixed);
}

void TfrmPlayList::SetTreeColors(const QColor &playing, const QColor &selectedBack,
                                 const QColor &selectedFont)
{
    playingColor_ = playing;
    findBack_ = selectedBack;
    findFont_ = selectedFont;
    rtvRadio->viewport()->update();
}

int TfrmPlayList::LoadTree(int rootIndex, int selectIndex)
{
    // A language change reloads the tree: the update node takes the new language's text.
    tree_->SetManualUpdateCaption(LangStrings(145));
    int count = commands_->LoadTree(rootIndex, selectIndex);
    UpdateTreeMenu();
    return count;
}

void TfrmPlayList::SetTreeVisible(bool visible)
{
    rtvRadio->setVisible(visible);
    lstMusic->setVisible(!visible);
    commands_->SetTreeShown(visible);
    frame_->SetList(visible ? static_cast<QAbstractScrollArea *>(rtvRadio) : lstMusic);
}

bool TfrmPlayList::IsTreeVisible() const
{
    return !rtvRadio->isHidden();
}

void TfrmPlayList::SetClickMode(bool on)
{
    clickMode_ = on;
    rtvRadio->setAttribute(Qt::WA_Hover, on);
    rtvRadio->setMouseTracking(on);
    nClickMode->setChecked(on);
}

void TfrmPlayList::rtvRadioClick(const QModelIndex &index)
{
    commands_->SyncSelection();
    if (!clickMode_)
        return;
    ChannelNode *node = rtvRadio->Model().nodeOf(index);
    if (node && !IsChannelNode(node))
        rtvRadio->SetExpanded(node, !rtvRadio->IsExpanded(node));
    commands_->PlaySelected(node, true);
}

void TfrmPlayList::closeEvent(QCloseEvent *event)
{
    tree_->SaveTree();
    host_.PlayListClosed();
    QWidget::closeEvent(event);
}

bool TfrmPlayList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == rtvRadio && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            commands_->Cancel();
        } else if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteClick();
            return true;
        }
    } else if (watched == rtvRadio && event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !key->isAutoRepeat())
            commands_->SyncSelection();
    } else if (watched == rtvRadio->viewport()) {
        return dragEvent(event);
    }
    return QWidget::eventFilter(watched, event);
}

// Nodes move inside the tree by a drag of the selected node; the drop rules are the commands'.
bool TfrmPlayList::dragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        dragStart_ = mouse->position().toPoint();
        pressed_ = mouse->button() == Qt::LeftButton ? rtvRadio->Model().nodeOf(rtvRadio->indexAt(dragStart_))
                                                     : nullptr;
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !pressed_ || pressed_ != selected() ||
            (mouse->position().toPoint() - dragStart_).manhattanLength() < QApplication::startDragDistance())
            return false;
        pressed_ = nullptr;
        auto *drag = new QDrag(rtvRadio);
        auto *data = new QMimeData;
        data->setData(kTreeNodeMime, {});
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!drag->mimeData()->hasFormat(kTreeNodeMime))
            return false;
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        if (event->type() == QEvent::DragMove && rtvRadio->Model().TopCount() > 0) {
            int row = rtvRadio->visualRect(rtvRadio->Model().index(0, 0)).height();
            int y = drag->position().toPoint().y();
            QScrollBar *bar = rtvRadio->verticalScrollBar();
            if (y < 2 * row)
                bar->setValue(bar->value() - 1);
            else if (y > rtvRadio->viewport()->height() - 2 * row)
                bar->setValue(bar->value() + 1);
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasFormat(kTreeNodeMime))
            return false;
        ChannelNode *target = rtvRadio->Model().nodeOf(rtvRadio->indexAt(drop->position().toPoint()));
        commands_->DropNode(selected(), target);
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        UpdateTreeMenu();
        return true;
    }
    default:
        return false;
    }
}

void TfrmPlayList::addFavoriteClick()
{
    if (ChannelNode *node = selected(); node && !inFavorites(node))
        tree_->AddFavorite(node);
}

void TfrmPlayList::removeFavoriteClick()
{
    ChannelNode *node = selected();
    if (inFavorites(node) && commands_->CanRemoveNode(node) && !commands_->Busy())
        tree_->RemoveFavorite(node);
}

void TfrmPlayList::playClick()
{
    commands_->PlaySelected(selected(), false);
}

void TfrmPlayList::programListClick()
{
    commands_->OpenProgramList();
}

void TfrmPlayList::cutClick()
{
    if (commands_->CanRemoveNode(selected()))
        commands_->Cut();
}

void TfrmPlayList::copyClick()
{
    commands_->Copy();
}

void TfrmPlayList::pasteClick()
{
    commands_->Paste();
}

void TfrmPlayList::deleteClick()
{
    commands_->DeleteSelected();
}

void TfrmPlayList::incorporateClick()
{
    commands_->Merge();
}

void TfrmPlayList::findClick()
{
    dialogs_->ShowFindDialog();
}

void TfrmPlayList::findNextClick()
{
    commands_->FindNext();
}

void TfrmPlayList::setChannelClick()
{
    ChannelNode *node = selected();
    if (treeEmpty() || !IsChannelNode(node))
        return;
    dialogs_->ShowSetChannelDialog(std::to_string(node->value) + "-" + node->caption);
}

void TfrmPlayList::clickModeClick()
{
    SetClickMode(!clickMode_);
}

void TfrmPlayList::addRadioClick()
{
    if (treeEmpty() || commands_->IsInFixedGroup(selected()) || tools_.EditorBusy())
        return;
    tools_.ShowEditorNewRecord();
}

void TfrmPlayList::modifyRadioClick()
{
    ChannelNode *node = selected();
    if (treeEmpty() || !IsChannelNode(node) || tools_.EditorBusy())
        return;
    tools_.ShowEditorRecord(node->value, node->value <= kLastSystemId);
}

void TfrmPlayList::addGroupClick()
{
    if (treeEmpty() || commands_->IsInFixedGroup(selected()))
        return;
    dialogs_->ShowGroupDialog(false, {});
}

void TfrmPlayList::modifyGroupClick()
{
    ChannelNode *node = selected();
    if (treeEmpty() || !commands_->IsEditableNode(node) || IsChannelNode(node))
        return;
    dialogs_->ShowGroupDialog(true, node->caption);
}

void TfrmPlayList::testRadioClick()
{
    ChannelNode *node = selected();
    if (!node || !nTestRadio->isEnabled() || tools_.TesterShown())
        return;
    tree_->EnsureGroupLoaded(node);
    if (!node->children.empty())
        tools_.ShowTester(node);
}

void TfrmPlayList::treeGeneratorClick()
{
    if (nTreeGenerator->isEnabled())
        host_.ShowTreeGenerator(selected());
}

void TfrmPlayList::importDataClick()
{
    if (ChannelNode *node = selected(); node && !commands_->IsInFixedGroup(node))
        host_.ShowDataImport(node);
}

void TfrmPlayList::exportDataClick()
{
    if (!commands_->IsInFixedGroup(selected()))
        host_.ShowDataExport(selected());
}

void TfrmPlayList::exportAllDataClick()
{
    host_.ShowDataExportAll();
}

void TfrmPlayList::sortClick()
{
    commands_->SortChildren(selected());
}

void TfrmPlayList::sortSubtreeClick()
{
    commands_->SortSubtree(selected());
}

void TfrmPlayList::sortAllClick()
{
    commands_->SortAll();
}

void TfrmPlayList::expandSubtreeClick()
{
    commands_->ExpandSubtree(selected(), true);
}

void TfrmPlayList::collapseSubtreeClick()
{
    commands_->ExpandSubtree(selected(), false);
}

void TfrmPlayList::expandAllClick()
{
    commands_->ExpandAll(true);
}

void TfrmPlayList::collapseAllClick()
{
    commands_->ExpandAll(false);
}

} // namespace ferlio
