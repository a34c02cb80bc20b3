#pragma once

// TfrmOpenUrl ("Open location"): the modal dialog in which the user types or picks a stream
// location and its stream format. The caller creates it, runs exec(), reads cbbUrl's text and
// StreamFormat() on Accepted and deletes it. The combo box's list is the history of the last ten
// locations, newest first, in User.ini [UserUrl] "0" to "9"; it is loaded on creation and saved
// on destruction, whatever the result. Widgets keep the component names that language files use
// as keys. Main thread only.

#include "foundation/controls/location_history_box.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace ferlio {

class TRadioGroup;

class TfrmOpenUrl : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOpenUrl(QWidget *parent = nullptr);
    ~TfrmOpenUrl() override;

    // Moves (or puts) the text on top of the history and accepts; nothing for an empty text.
    void btnOkClick();
    void btnCancelClick();
    // The engine code chosen in rgFormat: '0' automatic, '1' RealPlayer, '2' Windows Media, '3' Flash.
    char StreamFormat() const;

    QLabel *lblInput, *lblExample;
    LocationHistoryBox *cbbUrl;
    TRadioGroup *rgFormat;
    QPushButton *btnOk, *btnCancel;

private:
    void buildForm();
    void loadHistory();
    void saveHistory();
};

} // namespace ferlio
