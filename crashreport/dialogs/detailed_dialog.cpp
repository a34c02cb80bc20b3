#include "crashreport/dialogs/detailed_dialog.h"

#include "crashreport/dialogs/auto_close.h"
#include "crashreport/dialogs/dialog_fonts.h"
#include "crashreport/dialogs/dialog_look.h"
#include "crashreport/dialogs/keep_in_front.h"
#include "crashreport/dialogs/list_view_items.h"
#include "crashreport/dialogs/report_pages.h"
#include "crashreport/report/report_sections.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace crashtrap {

namespace {

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Not in the message table: its texts are part of every module's options block.
const QString kSaveLabel = QStringLiteral("&Save to File...");
const QString kSaveTitle = QStringLiteral("Save the Error Report");
const QString kSaveName = QStringLiteral("ErrorReport.txt");

// Lets the call-stack items draw their rows (thread headers folded and coloured).
class StackDelegate : public QStyledItemDelegate {
public:
    StackDelegate(TListViewItems &items, QTreeWidget *view)
        : QStyledItemDelegate(view), items_(items), view_(view)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != 0)
            return; // the whole row is drawn with column 0
        TDrawItemData data;
        data.Row = index.row();
        data.ItemRect = QRect(0, option.rect.top(), view_->viewport()->width(), option.rect.height());
        for (int c = 0; c < view_->columnCount(); ++c)
            data.ColumnRects.push_back(QRect(view_->header()->sectionViewportPosition(c), option.rect.top(),
                                             view_->columnWidth(c), option.rect.height()));
        data.Selected = option.state & QStyle::State_Selected;
        data.Focused = option.state & QStyle::State_HasFocus;
        data.ListHasFocus = view_->hasFocus();
        painter->save();
        painter->setClipRect(data.ItemRect);
        items_.DrawItem(*painter, data);
        painter->restore();
    }

private:
    TListViewItems &items_;
    QTreeWidget *view_;
};

QWidget *textPage(const std::string &label, QWidget *view)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(q(label)));
    layout->addWidget(view, 1);
    return page;
}

QTextBrowser *richText(const char *name, const std::string &html)
{
    auto *view = new QTextBrowser;
    view->setObjectName(name);
    view->setLineWrapMode(QTextEdit::NoWrap);
    view->setFont(DialogFixedFont());
    view->setHtml(q(html));
    view->setStyleSheet("background: white");
    return view;
}

} // namespace

TDetailedDialog::TDetailedDialog(TDialogState &state, TDialogContext &ctx) : state_(state), ctx_(ctx)
{
    const TCrashOptionsRecord &o = *ctx.Options;
    const auto text = [&](int n) { return ctx.Text(n); };
    setWindowTitle(q(text(3)));
    setObjectName("detailedDialog");
    if (o.DialogOptions & 0x20)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    const bool offered = ctx.sendingOffered();
    const bool screenshotOffered = (o.SendOptions & 0x10) && offered && (o.DialogOptions & 0x100);
    const bool copyOffered = o.DialogOptions & 0x04;
    const bool linkShown = !QString::fromStdString(o.SupportLocation).trimmed().isEmpty();
    const int shown = int(offered) + int(screenshotOffered) + int(copyOffered) + int(linkShown);
    bottomArea_ = (offered && screenshotOffered) || (copyOffered && linkShown) ? 34 : shown > 0 ? 20 : 0;
    state.SendChosen = state.SendChosen || offered;

    auto *layout = new QVBoxLayout(this);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->setObjectName("message");
    layout->addWidget(message_);
    tabs_ = new QTabWidget;
    const bool tables = o.LogOptions & 0x10, code = o.LogOptions & 0x20;
    pages_ = {0, 1};
    if (tables)
        pages_.insert(pages_.end(), {2, 3});
    if (code)
        pages_.insert(pages_.end(), {4, 5});
    static const int kTabText[] = {5, 7, 9, 11, 13, 15};
    for (int page : pages_)
        tabs_->addTab(new QWidget, q(text(kTabText[page])));
    layout->addWidget(tabs_, 1);
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto *buttons = new QHBoxLayout;
    terminate_ = new QPushButton(q(text(o.TerminateOperation == 1 ? 18 : 19)));
    terminate_->setVisible(ctx.terminateShown());
    help_ = new QPushButton(q(text(21)));
    help_->setVisible(o.DialogOptions & 0x200);
    ok_ = new QPushButton(q(text(17)));
    ok_->setDefault(true);
    details_ = new QPushButton;
    details_->setVisible((o.DialogOptions & 0x08) && !state.OpenedFromSystemStyle);
    int widest = 75;
    for (int n = 17; n <= 21; ++n)
        widest = std::max(widest, fontMetrics().horizontalAdvance(q(text(n)).remove('&')) + 40);
    for (QPushButton *b : {terminate_, help_, ok_, details_})
        b->setMinimumWidth(widest);
    buttons->addWidget(terminate_);
    buttons->addWidget(help_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    buttons->addWidget(details_);
    layout->addLayout(buttons);

    auto *bottom = new QHBoxLayout;
    send_ = new QCheckBox(q(text(22)));
    send_->setChecked(state.SendChosen && (o.DialogOptions & 0x01));
    send_->setVisible(offered);
    screenshot_ = new QCheckBox(q(text(23)));
    screenshot_->setChecked(o.DialogOptions & 0x02);
    screenshot_->setEnabled(send_->isChecked());
    screenshot_->setVisible(offered && screenshotOffered);
    copy_ = new QCheckBox(q(text(24)));
    copy_->setVisible(copyOffered);
    save_ = new QPushButton(kSaveLabel);
    save_->setVisible(!offered);
    support_ = new QLabel("<a href=\"support\" style=\"color:#000080\">" + q(text(25)) + "</a>");
    support_->setVisible(linkShown);
    bottom->addWidget(send_);
    bottom->addWidget(screenshot_);
    bottom->addStretch(1);
    bottom->addWidget(save_);
    bottom->addWidget(copy_);
    bottom->addWidget(support_);
    layout->addLayout(bottom);

    connect(ok_, &QPushButton::clicked, this, [this] {
        state_.Type = 0;
        accept();
    });
    connect(terminate_, &QPushButton::clicked, this, [this] {
        state_.Type = 0;
        state_.TerminateChosen = true;
        accept();
    });
    connect(details_, &QPushButton::clicked, this, [this] { SetDetailedMode(!state_.DetailedMode); });
    connect(help_, &QPushButton::clicked, this, [this] {
        if (ctx_.HelpClicked && ctx_.HelpClicked()) {
            state_.Type = 0;
            accept();
        }
    });
    connect(send_, &QCheckBox::toggled, screenshot_, &QWidget::setEnabled);
    connect(save_, &QPushButton::clicked, this, [this] { saveReportAs(); });
    connect(support_, &QLabel::linkActivated, this, [this] {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (ctx_.OpenLocation)
            ctx_.OpenLocation(ctx_.Options->SupportLocation);
        else
            QDesktopServices::openUrl(QUrl(q(ctx_.Options->SupportLocation)));
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) { ShowPage(tab); });
    const TDialogLook look = DialogLookOf(o.DialogOptions, TDialogKind::Detailed);
    ApplyDialogLook(*this, look, q(text(3)));
    setSizeGripEnabled(look.PaintedCaption); // no window manager's frame to size it by

    int first = o.ForegroundTab;
    if ((first == 2 || first == 3) && !tables)
        first = 0;
    if ((first == 4 || first == 5) && !code)
        first = 0;
    const auto tab = std::find(pages_.begin(), pages_.end(), first);
    const int firstTab = tab == pages_.end() ? 0 : static_cast<int>(tab - pages_.begin());
    ok_->setFocus();
    tabs_->setCurrentIndex(firstTab);
    ShowPage(firstTab);
    SetDetailedMode(state.OpenedFromSystemStyle || (o.DialogOptions & 0x10));
    new TAutoClose(this, o.AutoCloseSeconds);
    new TKeepInFront(this);
}

TDetailedDialog::~TDetailedDialog() = default;

int TDetailedDialog::PageOfTab(int tab) const
{
    return tab >= 0 && tab < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(tab)] : -1;
}

void TDetailedDialog::ShowPage(int tab)
{
    const int page = PageOfTab(tab);
    if (page < 0 || tabs_->widget(tab)->layout())
        return; // made once, kept while the dialog lives
    auto *holder = tabs_->widget(tab);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makePage(page));
}

QTreeWidget *TDetailedDialog::makeList(const std::string &section, const std::vector<int> &titles,
                                       const std::string &prefix, bool callStack)
{
    auto *view = new QTreeWidget;
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    QStringList headers;
    for (int n : titles)
        headers << q(ctx_.Text(n));
    view->setHeaderLabels(headers);
    std::vector<int> widths = LoadColumnWidths(ctx_.IniFile, prefix);
    // Addresses and handles have 16 hexadecimal digits: their column always shows them whole, beside
    // the row's picture and a nested thread's indentation.
    if (!widths.empty() && prefix != "ColPro")
        widths[0] = std::max(widths[0], view->fontMetrics().horizontalAdvance(QString(16, '0')) + 56);
    for (std::size_t c = 0; c < widths.size() && c < titles.size(); ++c)
        view->setColumnWidth(static_cast<int>(c), widths[c]);
    lists_.emplace_back(view, prefix);
    const std::vector<TPageRow> rows = TableRows(section);
    if (callStack) {
        stackList_ = view;
        stackItems_ = std::make_unique<TListViewItems>(view);
        view->setItemDelegate(new StackDelegate(*stackItems_, view));
        for (const TPageRow &row : rows) {
            const std::string &first = row.Cells.front();
            const int colour = first.starts_with(ctx_.Text(99))    ? 3
                               : first.starts_with(ctx_.Text(100)) ? 1
                                                                   : 0;
            if (row.Title)
                stackItems_->Add({}, 0, first, true, colour, -1);
            else
                stackItems_->Add(row.Cells, static_cast<int>(row.Cells.size()), "", false, 0,
                                 row.Cells.size() > 5 && !row.Cells[5].empty() ? 3 : 2);
        }
        connect(view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
            const int row = stackList_->indexOfTopLevelItem(item);
            const QPoint at = stackList_->visualItemRect(item).topLeft() + QPoint(4, 4);
            stackItems_->Toggle(row, at, true);
        });
    } else {
        for (const TPageRow &row : rows) {
            QStringList cells;
            for (const std::string &c : row.Cells)
                cells << q(c);
            if (prefix == "ColMod" && cells.size() > 4) // the page shows kilobytes
                cells[4] = cells[4].toLongLong() > 0
                               ? QString::number((cells[4].toLongLong() + 512) / 1024) + " Kb"
                               : QString();
            view->addTopLevelItem(new QTreeWidgetItem(cells));
        }
    }
    return view;
}

QWidget *TDetailedDialog::makePage(int page)
{
    const TReportSections s = SplitReportSections(ctx_.ReportText);
    switch (page) {
    case 0:
        return textPage(ctx_.Text(6), richText("generalPage", GeneralToHtml(s.General)));
    case 1:
        return textPage(ctx_.Text(8), makeList(s.CallStack, {92, 93, 94, 95, 96, 97}, "Col", true));
    case 2:
        return textPage(ctx_.Text(10),
                        makeList(s.Modules, {126, 127, 128, 129, 130, 131, 132}, "ColMod", false));
    case 3:
        return textPage(ctx_.Text(12),
                        makeList(s.Processes, {133, 134, 135, 136, 137, 138, 139, 140}, "ColPro", false));
    case 4:
        return textPage(ctx_.Text(14), richText("assemblerPage", AssemblerToHtml(s.Assembler)));
    default:
        return textPage(ctx_.Text(16), richText("cpuPage", CpuToHtml(s.CPU)));
    }
}

void TDetailedDialog::SetDetailedMode(bool on)
{
    if (state_.DetailedMode && !on)
        saveGeometryNow();
    state_.DetailedMode = on;
    details_->setText(on ? "<< " + q(ctx_.Text(20)) : q(ctx_.Text(20)) + " >>");
    tabs_->setVisible(on);
    applying_ = true;
    const QRect work =
        ctx_.WorkArea.isEmpty() ? QApplication::primaryScreen()->availableGeometry() : ctx_.WorkArea;
    if (on) {
        message_->setText(q(ctx_.Text(4)));
        message_->setMinimumHeight(0);
        geometry_ = LoadDialogGeometry(ctx_.IniFile, work, bottomArea_);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(geometry_.Rect.width(), geometry_.Rect.height() + bottomArea_);
        move(geometry_.Rect.topLeft());
        if (geometry_.WindowsState == 3)
            setWindowState(Qt::WindowMaximized);
    } else {
        message_->setText(q(ctx_.message()));
        setWindowState(Qt::WindowNoState);
        const int width =
            std::max(420, fontMetrics().horizontalAdvance(q(ctx_.Text(24) + ctx_.Text(22))) + 160);
        message_->setMinimumHeight(message_->heightForWidth(width - 24));
        layout()->activate();
        const int caption = layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
        resize(width, layout()->minimumSize().height() + caption + message_->minimumHeight() / 4);
        move(work.center() - rect().center());
    }
    applying_ = false;
}

void TDetailedDialog::paintEvent(QPaintEvent *event)
{
    state_.Painted = true;
    QDialog::paintEvent(event);
}

void TDetailedDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (!applying_ && state_.DetailedMode && !(windowState() & Qt::WindowMaximized))
        geometry_.Rect.moveTo(pos());
}

void TDetailedDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!applying_ && state_.DetailedMode && windowState() == Qt::WindowNoState) {
        geometry_.WindowsState = 1;
        geometry_.Rect.setSize(QSize(width(), height() - bottomArea_));
        sizeRemembered_ = true;
    }
}

void TDetailedDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        geometry_.WindowsState = windowState() & Qt::WindowMaximized   ? 3
                                 : windowState() & Qt::WindowMinimized ? 6
                                                                       : 1;
}

void TDetailedDialog::saveGeometryNow()
{
    SaveDialogGeometry(ctx_.IniFile, geometry_, sizeRemembered_);
}

void TDetailedDialog::saveReportAs()
{
    QFileDialog chooser(this, kSaveTitle, QDir::home().filePath(kSaveName));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own chooser: the desktop's portal may be what just failed, and a crash must still be saved.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    QSaveFile file(chooser.selectedFiles().first());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ctx_.ReportText.data(), static_cast<qint64>(ctx_.ReportText.size()));
        if (file.commit())
            return;
    }
    QMessageBox::critical(this, q(ctx_.Text(2)), file.fileName() + ": " + file.errorString());
}

void TDetailedDialog::reject()
{
    state_.SendChosen = false;
    state_.Cancelled = true;
    state_.CopyChosen = false;
    state_.Type = 0;
    QDialog::reject();
}

void TDetailedDialog::done(int result)
{
    TCrashOptionsRecord &o = *ctx_.Options;
    if (!state_.Cancelled) {
        state_.SendChosen = state_.SendChosen && send_->isChecked();
        state_.CopyChosen = state_.CopyChosen && copy_->isChecked();
    }
    state_.ScreenshotChosen = screenshot_->isChecked();
    o.DialogOptions = static_cast<std::uint16_t>((o.DialogOptions & ~0x03) | (state_.SendChosen ? 0x01 : 0) |
                                                 (state_.ScreenshotChosen ? 0x02 : 0));
    for (const auto &[view, prefix] : lists_) {
        std::vector<int> widths;
        for (int c = 0; c < view->columnCount(); ++c)
            widths.push_back(view->columnWidth(c));
        SaveColumnWidths(ctx_.IniFile, prefix, widths);
    }
    if (state_.DetailedMode)
        saveGeometryNow();
    QDialog::done(result);
}

} // namespace crashtrap
