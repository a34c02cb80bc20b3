#include "mainwindow/plan_window.h"

#include "foundation/controls/list_view_ex.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/translate_form.h"
#include "mainwindow/plan_host.h"

#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ferlio {

namespace {

constexpr int kNameColumn = 2;

using form::label;

QDate dateOf(DateTime value)
{
    platform::DateTimeParts p = platform::decodeDateTime(value);
    return QDate(p.year, p.month, p.day);
}

QTime timeOf(DateTime value)
{
    platform::DateTimeParts p = platform::decodeDateTime(value);
    return QTime(p.hour, p.minute, p.second);
}

// Day number (days since 1899-12-30) plus the time of day.
DateTime combine(int year, int month, int day, const QTime &time)
{
    platform::DateTimeParts p;
    p.year = year;
    p.month = month;
    p.day = day;
    p.hour = time.hour();
    p.minute = time.minute();
    p.second = time.second();
    return platform::encodeDateTime(p);
}

DateTime onDay(const QDate &date, const QTime &time)
{
    return combine(date.year(), date.month(), date.day(), time);
}

DateTime onDayIndex(int days, const QTime &time)
{
    return combine(1899, 12, 30, time) + days;
}

} // namespace

TfrmTask::TfrmTask(TPlanHost &host, TPlanList &planList, QWidget *parent)
    : QWidget(parent, Qt::Window), host_(host), planList_(planList)
{
    setObjectName("frmTask");
    setWindowTitle("Play & Record Task Scheduler");

    lvPlan = new TListViewEx(this);
    lvPlan->setObjectName("lvPlan");
    lvPlan->setRootIsDecorated(false);
    lvPlan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvPlan->setHeaderLabels({"Order", "Action", "Name", "Time Type", "Start Time", "End Time", "Volume"});
    lvPlan->header()->setStretchLastSection(false);
    // The name column takes the width the others leave.
    lvPlan->header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    lvPlan->installEventFilter(this);

    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtName->setReadOnly(true);
    btnSelect = new QPushButton("...", this);
    btnSelect->setObjectName("btnSelect");
    edtID = new QLineEdit(this);
    edtID->setObjectName("edtID");
    edtID->hide();
    cbbAction = new QComboBox(this);
    cbbAction->setObjectName("cbbAction");
    cbbAction->addItems({"Play", "Record"});
    cbbFrequency = new QComboBox(this);
    cbbFrequency->setObjectName("cbbFrequency");
    cbbFrequency->addItems({"Once", "Daily", "Weekly"});
    dtpStartDate = new QDateEdit(this);
    dtpStartDate->setObjectName("dtpStartDate");
    dtpStartDate->setDisplayFormat("yyyy-MM-dd");
    dtpEndDate = new QDateEdit(this);
    dtpEndDate->setObjectName("dtpEndDate");
    dtpEndDate->setDisplayFormat("yyyy-MM-dd");
    dtpStartTime = new QTimeEdit(this);
    dtpStartTime->setObjectName("dtpStartTime");
    dtpStartTime->setDisplayFormat("HH:mm:ss");
    dtpEndTime = new QTimeEdit(this);
    dtpEndTime->setObjectName("dtpEndTime");
    dtpEndTime->setDisplayFormat("HH:mm:ss");
    cbbStartWeek = new QComboBox(this);
    cbbStartWeek->setObjectName("cbbStartWeek");
    cbbStartWeek->addItems({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
    cbbEndWeek = new QComboBox(this);
    cbbEndWeek->setObjectName("cbbEndWeek");
    seVolume = new QSpinBox(this);
    seVolume->setObjectName("seVolume");
    seVolume->setRange(0, 100);
    seVolume->setValue(100);
    btnAppend = new QPushButton("&Append", this);
    btnAppend->setObjectName("btnAppend");
    btnModify = new QPushButton("&Modify", this);
    btnModify->setObjectName("btnModify");
    btnDelete = new QPushButton("&Delete", this);
    btnDelete->setObjectName("btnDelete");
    pmMenu = new QMenu(this);
    pmMenu->setObjectName("pmMenu");

    auto *editor = new QGridLayout;
    editor->addWidget(label(this, "lblName", "Name:"), 0, 0);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(edtName, 1);
    nameRow->addWidget(btnSelect);
    editor->addLayout(nameRow, 0, 1, 1, 3);
    editor->addWidget(label(this, "lblAction", "Action:"), 1, 0);
    editor->addWidget(cbbAction, 1, 1);
    editor->addWidget(label(this, "lblFrequency", "Frequency:"), 1, 2);
    editor->addWidget(cbbFrequency, 1, 3);
    editor->addWidget(label(this, "lblStart", "Start:"), 2, 0);
    // The weekday lists lie over the date pickers and are shown instead of them for weekly tasks.
    for (QComboBox *week : {cbbStartWeek, cbbEndWeek})
        week->setSizePolicy(dtpStartDate->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    editor->addWidget(dtpStartDate, 2, 1);
    editor->addWidget(cbbStartWeek, 2, 1);
    editor->addWidget(dtpStartTime, 2, 2);
    editor->addWidget(label(this, "lblEnd", "End:"), 3, 0);
    editor->addWidget(dtpEndDate, 3, 1);
    editor->addWidget(cbbEndWeek, 3, 1);
    editor->addWidget(dtpEndTime, 3, 2);
    editor->addWidget(label(this, "lblVolume", "Volume:"), 4, 0);
    editor->addWidget(seVolume, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnAppend);
    buttons->addWidget(btnModify);
    buttons->addWidget(btnDelete);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvPlan, 1);
    layout->addLayout(editor);
    layout->addLayout(buttons);
    // Every column in sight at the start, with room for the list's scroll bar.
    const QMargins margins = layout->contentsMargins();
    resize(lvPlan->header()->length() + 2 * lvPlan->frameWidth() +
               lvPlan->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right(),
           sizeHint().height());

    connect(btnAppend, &QPushButton::clicked, this, [this] { btnAppendClick(); });
    connect(btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(cbbFrequency, &QComboBox::currentIndexChanged, this, [this] { cbbFrequencyChange(); });
    connect(lvPlan, &QTreeWidget::itemSelectionChanged, this, [this] { lvPlanSelectItem(); });
    connect(btnSelect, &QPushButton::clicked, this, [this] { pmMenu->popup(QCursor::pos()); });
    connect(pmMenu, &QMenu::aboutToShow, this,
            [this] { host_.BuildTreeMenu(*pmMenu, [this](int id) { channelChosen(id); }); });

    TranslateForm(this);
    // After translation, so that the end list shows the translated names too.
    for (int i = 0; i < cbbStartWeek->count(); ++i)
        cbbEndWeek->addItem(cbbStartWeek->itemText(i));

    DateTime now = host_.Now();
    QTime time = timeOf(now - std::floor(now));
    cbbAction->setCurrentIndex(paPlay);
    cbbFrequency->setCurrentIndex(ttOnce);
    dtpStartDate->setDate(dateOf(std::floor(now)));
    dtpStartTime->setTime(time);
    dtpEndDate->setDate(dtpStartDate->date());
    dtpEndTime->setTime(time);
    cbbStartWeek->setCurrentIndex(0);
    cbbEndWeek->setCurrentIndex(4);
    cbbFrequencyChange();
    fillList();
}

TfrmTask::~TfrmTask() = default;

void TfrmTask::fillList()
{
    lvPlan->clear();
    for (int i = 0; i < planList_.Count(); ++i)
        addRow(planList_.Items(i));
}

void TfrmTask::addRow(TPlanItem *item)
{
    auto *row = new QTreeWidgetItem(lvPlan);
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    row->setText(0, QString::number(lvPlan->topLevelItemCount()));
    setRowTexts(row, *item);
}

TPlanItem *TfrmTask::RowItem(QTreeWidgetItem *row) const
{
    return row ? reinterpret_cast<TPlanItem *>(row->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem *TfrmTask::ItemRow(const TPlanItem *item) const
{
    for (int i = 0; i < lvPlan->topLevelItemCount(); ++i)
        if (RowItem(lvPlan->topLevelItem(i)) == item)
            return lvPlan->topLevelItem(i);
    return nullptr;
}

std::string TfrmTask::timeText(DateTime value, int timeType) const
{
    std::string full = FormatPlanDateTime(value);
    std::string time = full.substr(11);
    switch (timeType) {
    case ttOnce:
        return full;
    case ttDaily:
        return time;
    default: {
        int day = static_cast<int>(std::trunc(value));
        std::string name =
            day >= 0 && day < cbbStartWeek->count() ? cbbStartWeek->itemText(day).toStdString() : "";
        return name + " " + time;
    }
    }
}

void TfrmTask::setRowTexts(QTreeWidgetItem *row, const TPlanItem &item)
{
    row->setText(1, cbbAction->itemText(item.Action));
    row->setText(kNameColumn, QString::fromStdString(item.Name));
    row->setText(3, cbbFrequency->itemText(item.TimeType));
    row->setText(4, QString::fromStdString(timeText(item.Start, item.TimeType)));
    row->setText(5, QString::fromStdString(timeText(item.End, item.TimeType)));
    row->setText(6, QString::number(item.Volume));
}

void TfrmTask::cbbFrequencyChange()
{
    int frequency = cbbFrequency->currentIndex();
    bool once = frequency == ttOnce;
    dtpStartDate->setEnabled(once);
    dtpEndDate->setEnabled(once);
    dtpStartTime->setEnabled(true);
    dtpEndTime->setEnabled(true);
    cbbStartWeek->setVisible(frequency == ttWeekly);
    cbbEndWeek->setVisible(frequency == ttWeekly);
}

void TfrmTask::channelChosen(int id)
{
    // The item's caption is the channel's name; its data holds the id.
    std::function<QAction *(QMenu *)> find = [&](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->menu()) {
                if (QAction *found = find(action->menu()))
                    return found;
            } else if (action->data().toInt() == id) {
                return action;
            }
        }
        return nullptr;
    };
    QAction *action = find(pmMenu);
    edtName->setText(action ? action->text() : QString());
    edtID->setText(QString::number(id));
}

void TfrmTask::EditorToItem(TPlanItem &item) const
{
    bool ok = false;
    int id = edtID->text().toInt(&ok);
    item.ChannelID = ok ? id : 0;
    item.Name = edtName->text().toStdString();
    item.TimeType = static_cast<std::uint8_t>(std::max(0, cbbFrequency->currentIndex()));
    item.Action = static_cast<std::uint8_t>(std::max(0, cbbAction->currentIndex()));
    item.Volume = seVolume->value();
    switch (item.TimeType) {
    case ttOnce:
        item.Start = onDay(dtpStartDate->date(), dtpStartTime->time());
        item.End = onDay(dtpEndDate->date(), dtpEndTime->time());
        break;
    case ttDaily:
        item.Start = onDayIndex(0, dtpStartTime->time());
        item.End = onDayIndex(0, dtpEndTime->time());
        break;
    default:
        item.Start = onDayIndex(cbbStartWeek->currentIndex(), dtpStartTime->time());
        item.End = onDayIndex(cbbEndWeek->currentIndex(), dtpEndTime->time());
        break;
    }
}

void TfrmTask::ItemToEditor(const TPlanItem &item)
{
    edtID->setText(QString::number(item.ChannelID));
    edtName->setText(QString::fromStdString(item.Name));
    cbbAction->setCurrentIndex(item.Action);
    seVolume->setValue(item.Volume);
    {
        // Step 3 runs once, after every field is in place.
        QSignalBlocker blocker(cbbFrequency);
        cbbFrequency->setCurrentIndex(item.TimeType);
    }
    dtpStartTime->setTime(timeOf(item.Start - std::trunc(item.Start)));
    dtpEndTime->setTime(timeOf(item.End - std::trunc(item.End)));
    if (item.TimeType == ttOnce) {
        dtpStartDate->setDate(dateOf(std::trunc(item.Start)));
        dtpEndDate->setDate(dateOf(std::trunc(item.End)));
    } else if (item.TimeType == ttWeekly) {
        cbbStartWeek->setCurrentIndex(std::clamp(item.StartDay(), 0, 6));
        cbbEndWeek->setCurrentIndex(std::clamp(item.EndDay(), 0, 6));
    }
    cbbFrequencyChange();
}

QTreeWidgetItem *TfrmTask::selectedRow() const
{
    QTreeWidgetItem *current = lvPlan->currentItem();
    if (current && current->isSelected())
        return current;
    for (int i = 0; i < lvPlan->topLevelItemCount(); ++i)
        if (lvPlan->topLevelItem(i)->isSelected())
            return lvPlan->topLevelItem(i);
    return nullptr;
}

void TfrmTask::lvPlanSelectItem()
{
    if (TPlanItem *item = RowItem(selectedRow()))
        ItemToEditor(*item);
}

void TfrmTask::SetEditorName(const std::string &name)
{
    edtName->setText(QString::fromStdString(name));
}

void TfrmTask::btnAppendClick()
{
    if (edtName->text().isEmpty()) {
        host_.ShowMessage("请输入电台名", "提示");
        return;
    }
    auto item = std::make_unique<TPlanItem>();
    EditorToItem(*item);
    addRow(planList_.Add(std::move(item)));
    planList_.SaveToFile();
}

void TfrmTask::btnModifyClick()
{
    QTreeWidgetItem *row = selectedRow();
    TPlanItem *target = RowItem(row);
    if (!target)
        return;
    TPlanItem edited;
    EditorToItem(edited);
    if (edited.Equals(*target))
        return;
    target->Assign(edited);
    planList_.SaveToFile();
    setRowTexts(row, *target);
}

void TfrmTask::btnDeleteClick()
{
    QList<QTreeWidgetItem *> selected = lvPlan->selectedItems();
    auto deleteRow = [this](QTreeWidgetItem *row) {
        TPlanItem *item = RowItem(row);
        if (!item || item->Running)
            return false;
        planList_.Remove(item);
        delete row;
        return true;
    };
    if (selected.size() == 1) {
        int position = lvPlan->indexOfTopLevelItem(selected.front());
        if (deleteRow(selected.front())) {
            int count = lvPlan->topLevelItemCount();
            if (count > 0) {
                QTreeWidgetItem *next = lvPlan->topLevelItem(std::min(position, count - 1));
                lvPlan->setCurrentItem(next);
            }
        }
    } else {
        for (int i = lvPlan->topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *row = lvPlan->topLevelItem(i);
            if (row->isSelected())
                deleteRow(row);
        }
    }
    planList_.SaveToFile();
}

bool TfrmTask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvPlan && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        btnDeleteClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ferlio
