#pragma once

// TfrmEditor, the channel editor: one channel record at a time, browsed, found, appended, inserted,
// modified and deleted in the user table (datauser.dat), every change mirrored into the channel tree
// through the playlist's channel operations. System channels (data.dat) are shown read-only and
// without their locations. "Check" plays the form's locations one after another with the tester's
// attempt and fills in the validity, the speed and the working location first; it writes nothing.
//
// The ID field is read-only: a record keeps the id it was given. A web-page engine code ("4" to "6")
// that the format box cannot show is kept unless the user picks another format. Table failures are
// shown as messages and leave the form as it was. Main thread only.

#include "channels/editor_lists.h"
#include "channels/radio_table.h"
#include "channels/tester_attempt.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ferlio {

// The playlist's channel operations.
struct EditorTreeActions {
    std::function<bool(int id, const std::string &caption)> addChannel;
    std::function<void(int id, const std::string &caption)> renameChannel;
    std::function<void(int id)> deleteChannel;
};

class TfrmEditor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmEditor(EditorTreeActions actions, QWidget *parent = nullptr);
    ~TfrmEditor() override;

    // A blank form in user mode; the current record becomes the record of id (none for 0 or absent).
    void OpenUserRecord(int id);
    void ShowUserRecord(int id);
    void OpenSystemRecord(int id);
    // A location dropped on the tree: the form gets the title as name and the location.
    void SetDroppedLocation(const std::string &title, const std::string &location);

    bool UserMode() const { return userMode_; }
    // Checking: the form and "&Close" are disabled.
    bool Busy() const { return checking_; }
    int CurrentNo() const { return curNo_; }

    void btnFirstClick();
    void btnPriorClick();
    void btnNextClick();
    void btnLastClick();
    void btnAppendClick();
    void btnInsertClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnFindNameClick();
    void btnFindUrlClick();
    void btnMoreClick();
    void btnCheckClick();
    void btnSendClick();
    void StopCheck();

    ChannelAttempt &Attempt() { return *attempt_; }
    static constexpr int kCheckTimeoutSeconds = 180;

    QLineEdit *IdEdit, *edtStationName, *edtHomepage, *edtSchedule, *edtProxy, *edtFrequency, *edtRecNo;
    QComboBox *cbbGenre, *cbbLanguage, *cbbCountry, *cbbState, *cbbCity, *cbbStreamUrl, *cbbFormat,
        *cbbValidity, *cbbSpeed;
    QWidget *pnlUrls;
    QPlainTextEdit *mmoUrls;
    QPushButton *btnFirst, *btnPrior, *btnNext, *btnLast, *btnAppend, *btnInsert, *btnDelete, *btnModify,
        *btnSend, *btnClose, *btnFindName, *btnFindUrl, *btnMore, *btnCheck, *btnHomepage, *btnSchedule;
    QWidget *pnlStretch;
    TRadioTable rblData;

    // Messages and questions; message boxes unless replaced.
    std::function<void(const std::string &)> ShowMessage;
    std::function<bool(const std::string &)> AskQuestion;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    QLayout *locationsRow();
    void connectFields();
    void setUserMode(bool on);
    void enableEditing(bool on);
    void clearFields(bool keepName = false, bool keepUrl = false);
    bool openTable();
    void showCurrent();
    void showRecord(int id);
    void buildRecord(const std::string &id);
    bool validName();
    bool duplicateAllowed();
    // "..." beside the homepage or schedule: a bare address ("www.example.com") opens as http.
    void openAddress(const QString &address);
    void commitUrlText();
    void setLocations(const std::vector<std::string> &list);
    std::vector<std::string> formLocations() const;
    void fieldEdited();
    void tableFailed(const std::string &what);
    void setBusy(bool busy);
    void tryLocation();
    void checkState(int state);
    void checkTick();
    void checkFailed();
    void fillStates();
    void fillCities();

    EditorTreeActions actions_;
    EditorLists lists_;
    std::unique_ptr<ChannelAttempt> attempt_;
    QTimer *tmrCheck_ = nullptr;
    int curNo_ = -1;
    bool userMode_ = false;
    bool shownFlag_ = false;
    bool filling_ = false;
    std::string loadedName_;
    std::string loadedFormat_;
    bool formatTouched_ = false;
    bool checking_ = false;
    bool stop_ = false;
    std::vector<std::string> checkList_;
    size_t checkIndex_ = 0;
    char checkFormat_ = '0';
};

} // namespace ferlio
