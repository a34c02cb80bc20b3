#pragma once

// TfrmFileInfo ("MPEG Info + ID3 Tag Editer") shows the MPEG audio information of one file and edits
// its ID3v1 and ID3v2 tags. The playlist window sets the file and calls btnUpdoClick to refresh it.
// Widgets keep the component names that language files use as keys. Main thread only.

#include "recording/id3_tag.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ferlio {

class TfrmFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFileInfo(QWidget *parent = nullptr);

    void SetFileName(const std::string &fileName);
    std::string FileName() const;

    // Reads both tags and the MPEG information of the file again.
    void btnUpdoClick();
    // Writes (or, when unchecked, deletes) each tag.
    void btnModifyClick();
    void btnCopyToClick();
    void btnCopyFromClick();

    QLineEdit *edtFileName;
    QGroupBox *grpID3v1;
    QCheckBox *chkID3v1;
    QLineEdit *edtTitle1, *edtArtist1, *edtAlbum1, *edtYear1, *edtComment;
    QComboBox *cbbGenre;
    QGroupBox *grpID3v2;
    QCheckBox *chkID3v2;
    QLineEdit *edtTitle2, *edtArtist2, *AlbumEdit2, *edtYear2;
    QComboBox *cbbGenre2;
    QPlainTextEdit *mmoComment;
    QLineEdit *edtComposer, *edtOrigArtist, *edtCopyright, *edtURL, *edtEncodedby, *edtTrack2;
    QPlainTextEdit *mmoMPEGInfo;
    QPushButton *btnUpdo, *btnModify, *btnCopyTo, *btnCopyFrom, *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void fillGenres();
    void setGroupEditable(bool v1, bool editable);
    void fieldEdited();
    void showMPEGInfo();

    TID3Tag id3MP3;
    bool loading_ = false;
    // Whether the file holds each tag as far as this window knows: an unchecked box deletes only a tag
    // that was read or written here, never one it could not read.
    bool v1Present_ = false;
    bool v2Present_ = false;
};

} // namespace ferlio
