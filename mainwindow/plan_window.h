#pragma once

// TfrmTask, the task window: lists the plan list's tasks and appends, modifies and deletes them,
// saving the plan list after every change. Created once, hidden when closed. Main thread.

#include "mainwindow/plan_list.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTreeWidgetItem;

namespace ferlio {

class TListViewEx;
class TPlanHost;

class TfrmTask : public QWidget {
    Q_OBJECT
public:
    TfrmTask(TPlanHost &host, TPlanList &planList, QWidget *parent = nullptr);
    ~TfrmTask() override;

    TListViewEx *lvPlan;
    QLineEdit *edtName;
    QPushButton *btnSelect;
    QLineEdit *edtID;
    QComboBox *cbbAction;
    QComboBox *cbbFrequency;
    QDateEdit *dtpStartDate;
    QDateEdit *dtpEndDate;
    QTimeEdit *dtpStartTime;
    QTimeEdit *dtpEndTime;
    QComboBox *cbbStartWeek;
    QComboBox *cbbEndWeek;
    QSpinBox *seVolume;
    QPushButton *btnAppend;
    QPushButton *btnModify;
    QPushButton *btnDelete;
    QMenu *pmMenu;

    void btnAppendClick();
    void btnModifyClick();
    void btnDeleteClick();
    void cbbFrequencyChange();
    // Loads the item of the selected row into the editor.
    void lvPlanSelectItem();
    // The task name in the editor, as a channel chosen in the playlist window names it.
    void SetEditorName(const std::string &name);

    // The editor's values as an item, and back.
    void EditorToItem(TPlanItem &item) const;
    void ItemToEditor(const TPlanItem &item);
    TPlanItem *RowItem(QTreeWidgetItem *row) const;
    // The row that shows item, or null; the items do not know their rows.
    QTreeWidgetItem *ItemRow(const TPlanItem *item) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList();
    void addRow(TPlanItem *item);
    void setRowTexts(QTreeWidgetItem *row, const TPlanItem &item);
    std::string timeText(DateTime value, int timeType) const;
    QTreeWidgetItem *selectedRow() const;
    void channelChosen(int id);

    TPlanHost &host_;
    TPlanList &planList_;
};

} // namespace ferlio
