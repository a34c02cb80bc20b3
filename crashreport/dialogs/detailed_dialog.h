#pragma once

// The detailed exception dialog: the message, and in detailed mode the report's pages (General, Call
// Stack, and as the log options allow Modules, Processes, Assembler and CPU); OK, terminate or restart,
// details and help buttons; the send, screenshot and clipboard check boxes; saving the report to a file
// when it cannot be sent; the support link. Its place,
// size, show state and column widths are kept in CrashTrap.ini.

#include "crashreport/dialogs/dialog_context.h"
#include "crashreport/dialogs/dialog_geometry.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace crashtrap {

class TListViewItems;

class TDetailedDialog : public QDialog {
public:
    TDetailedDialog(TDialogState &state, TDialogContext &context);
    ~TDetailedDialog() override;

    QTabWidget *Tabs() const { return tabs_; }
    QPushButton *OkButton() const { return ok_; }
    QPushButton *TerminateButton() const { return terminate_; }
    QPushButton *DetailsButton() const { return details_; }
    QCheckBox *SendBox() const { return send_; }
    QCheckBox *ScreenshotBox() const { return screenshot_; }
    QCheckBox *CopyBox() const { return copy_; }
    QPushButton *SaveButton() const { return save_; }
    // The page index (0 general ... 5 CPU) of a tab.
    int PageOfTab(int tab) const;
    void ShowPage(int tab);
    void SetDetailedMode(bool on);

protected:
    void reject() override;
    void done(int result) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makePage(int page);
    QTreeWidget *makeList(const std::string &section, const std::vector<int> &titles,
                          const std::string &prefix, bool callStack);
    void saveGeometryNow();
    void saveReportAs();

    TDialogState &state_;
    TDialogContext &ctx_;
    QLabel *message_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QPushButton *ok_ = nullptr, *terminate_ = nullptr, *details_ = nullptr, *help_ = nullptr,
                *save_ = nullptr;
    QCheckBox *send_ = nullptr, *screenshot_ = nullptr, *copy_ = nullptr;
    QLabel *support_ = nullptr;
    std::vector<int> pages_; // page of each tab
    std::unique_ptr<TListViewItems> stackItems_;
    QTreeWidget *stackList_ = nullptr;
    std::vector<std::pair<QTreeWidget *, std::string>> lists_; // for the column widths
    TDialogGeometry geometry_;
    bool sizeRemembered_ = false;
    bool applying_ = false;
    int bottomArea_ = 0;
};

} // namespace crashtrap
