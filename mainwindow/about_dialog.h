#pragma once

// TfrmAbout, the about box: the program's icon, title, version and installed channel-data version,
// and a link to the product site. Shown modally by the main window and freed after. Main thread.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ferlio {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // siteUrl: the product site the link label opens.
    explicit TfrmAbout(const std::string &siteUrl, QWidget *parent = nullptr);

    QLabel *imgIcon;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblData;
    QLabel *lblWebsit;
    QLabel *lblAuthor;
    QLineEdit *edtAuthor;
    QPushButton *btnOk;

    // The link label's colour: blue, red while the pointer is over it.
    void SetLinkHot(bool hot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::string siteUrl_;
};

// The installed channel-data version: User.ini [Update] "Data_<language>", "2011-08-31" when missing.
std::string InstalledDataVersion();

} // namespace ferlio
