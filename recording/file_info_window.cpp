#include "recording/file_info_window.h"

#include "foundation/controls/named_widgets.h"
#include "foundation/lang_strings.h"
#include "foundation/translate_form.h"
#include "recording/id3_genres.h"
#include "recording/mpeg_header.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <strings.h>

namespace ferlio {

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string text(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

using form::button;
using form::label;
using form::named;

// A captioned field on a row of its own.
template <typename Field>
Field *row(QFormLayout *form, const char *labelName, const char *caption, const char *fieldName)
{
    QWidget *parent = form->parentWidget();
    auto *field = named<Field>(parent, fieldName);
    form->addRow(label(parent, labelName, caption), field);
    return field;
}

// Selects the item that matches text ignoring case, else the empty first item.
void selectGenre(QComboBox *box, const std::string &genre)
{
    const int index = box->findText(qs(genre), Qt::MatchFixedString);
    box->setCurrentIndex(std::max(index, 0));
}

std::string versionText(TMPEGVersion version)
{
    switch (version) {
    case mv1:
        return "1.0";
    case mv2:
        return "2.0";
    case mv25:
        return "2.5";
    default:
        return LangStrings(86);
    }
}

std::string channelModeText(TMPEGChannelMode mode)
{
    static constexpr int numbers[] = {108, 122, 123, 124};
    return LangStrings(numbers[mode]);
}

std::string yesNo(bool value)
{
    return LangStrings(value ? 120 : 121);
}

} // namespace

TfrmFileInfo::TfrmFileInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmFileInfo");
    setWindowTitle("MPEG Info + ID3 Tag Editer");
    buildForm();
    TranslateForm(this);
    fillGenres();
}

void TfrmFileInfo::buildForm()
{
    edtFileName = named<QLineEdit>(this, "edtFileName");
    edtFileName->setReadOnly(true);

    grpID3v1 = named<QGroupBox>(this, "grpID3v1");
    auto *v1 = new QFormLayout(grpID3v1);
    chkID3v1 = named<QCheckBox>(grpID3v1, "chkID3v1");
    chkID3v1->setText("ID3v1 Tag");
    v1->addRow(chkID3v1);
    edtTitle1 = row<QLineEdit>(v1, "lblTitle1", "Title", "edtTitle1");
    edtArtist1 = row<QLineEdit>(v1, "lblArtist1", "Artist", "edtArtist1");
    edtAlbum1 = row<QLineEdit>(v1, "lblAlbum1", "Album", "edtAlbum1");
    edtYear1 = row<QLineEdit>(v1, "lblYear1", "Year", "edtYear1");
    edtComment = row<QLineEdit>(v1, "lblComment1", "Comment", "edtComment");
    cbbGenre = row<QComboBox>(v1, "lblGenre1", "Genre", "cbbGenre");
    // The widths of the ID3v1 fields.
    for (QLineEdit *edit : {edtTitle1, edtArtist1, edtAlbum1, edtComment})
        edit->setMaxLength(30);
    edtYear1->setMaxLength(4);

    grpID3v2 = named<QGroupBox>(this, "grpID3v2");
    auto *v2 = new QFormLayout(grpID3v2);
    chkID3v2 = named<QCheckBox>(grpID3v2, "chkID3v2");
    chkID3v2->setText("ID3v2 Tag");
    v2->addRow(chkID3v2);
    edtTitle2 = row<QLineEdit>(v2, "lblTitle2", "Title", "edtTitle2");
    edtArtist2 = row<QLineEdit>(v2, "lblArtist2", "Artist", "edtArtist2");
    AlbumEdit2 = row<QLineEdit>(v2, "lblAlbum2", "Album", "AlbumEdit2");
    edtYear2 = row<QLineEdit>(v2, "lblYear2", "Year", "edtYear2");
    edtTrack2 = row<QLineEdit>(v2, "lblTrack2", "Track", "edtTrack2");
    cbbGenre2 = row<QComboBox>(v2, "lblGenre2", "Genre", "cbbGenre2");
    cbbGenre2->setEditable(true); // version 2 genres are free text
    mmoComment = row<QPlainTextEdit>(v2, "lblComment2", "Comment", "mmoComment");
    mmoComment->setMaximumHeight(60);
    edtComposer = row<QLineEdit>(v2, "lblComposer", "Composer", "edtComposer");
    edtOrigArtist = row<QLineEdit>(v2, "lblOrigArtist", "Orig. Artist", "edtOrigArtist");
    edtCopyright = row<QLineEdit>(v2, "lblCopyright", "Copyright", "edtCopyright");
    edtURL = row<QLineEdit>(v2, "lblURL", "URL", "edtURL");
    edtEncodedby = row<QLineEdit>(v2, "lblEncodedby", "Encoded by", "edtEncodedby");

    mmoMPEGInfo = named<QPlainTextEdit>(this, "mmoMPEGInfo");
    mmoMPEGInfo->setReadOnly(true);
    btnUpdo = button(this, "btnUpdo", "&Updo Changes");
    btnModify = button(this, "btnModify", "&Modify");
    btnCopyTo = button(this, "btnCopyTo", "Copy &to ID3v1");
    btnCopyFrom = button(this, "btnCopyFrom", "Copy &from ID3v1");
    btnCancel = button(this, "btnCancel", "Cancel");

    auto *tags = new QHBoxLayout;
    tags->addWidget(grpID3v1, 1);
    tags->addWidget(grpID3v2, 1);
    auto *copy = new QHBoxLayout;
    copy->addWidget(btnCopyTo);
    copy->addWidget(btnCopyFrom);
    copy->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnUpdo, btnModify, btnCancel})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addWidget(edtFileName);
    main->addLayout(tags);
    main->addLayout(copy);
    main->addWidget(mmoMPEGInfo);
    main->addLayout(buttons);

    connect(btnUpdo, &QPushButton::clicked, this, &TfrmFileInfo::btnUpdoClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmFileInfo::btnModifyClick);
    connect(btnCopyTo, &QPushButton::clicked, this, &TfrmFileInfo::btnCopyToClick);
    connect(btnCopyFrom, &QPushButton::clicked, this, &TfrmFileInfo::btnCopyFromClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkID3v1, &QCheckBox::clicked, this, [this](bool checked) {
        setGroupEditable(true, checked);
        fieldEdited();
    });
    connect(chkID3v2, &QCheckBox::clicked, this, [this](bool checked) {
        setGroupEditable(false, checked);
        fieldEdited();
    });
    for (QLineEdit *edit : grpID3v1->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, &TfrmFileInfo::fieldEdited);
    for (QLineEdit *edit : grpID3v2->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, &TfrmFileInfo::fieldEdited);
    connect(cbbGenre, &QComboBox::currentIndexChanged, this, &TfrmFileInfo::fieldEdited);
    connect(cbbGenre2, &QComboBox::editTextChanged, this, &TfrmFileInfo::fieldEdited);
    connect(mmoComment, &QPlainTextEdit::textChanged, this, &TfrmFileInfo::fieldEdited);
    setGroupEditable(true, false);
    setGroupEditable(false, false);
    btnModify->setEnabled(false);
}

void TfrmFileInfo::fillGenres()
{
    std::vector<std::string> genres;
    GetID3GenreList(genres);
    std::sort(genres.begin(), genres.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    const bool wasLoading = std::exchange(loading_, true);
    for (QComboBox *box : {cbbGenre, cbbGenre2}) {
        box->clear();
        for (const std::string &genre : genres)
            box->addItem(qs(genre));
    }
    loading_ = wasLoading;
}

void TfrmFileInfo::SetFileName(const std::string &fileName)
{
    edtFileName->setText(qs(fileName));
    // The fields must always belong to the file named: Modify writes them into it.
    if (isVisible()) {
        btnUpdoClick();
        btnModify->setEnabled(false);
    }
}

std::string TfrmFileInfo::FileName() const
{
    return text(edtFileName);
}

void TfrmFileInfo::setGroupEditable(bool v1, bool editable)
{
    QGroupBox *group = v1 ? grpID3v1 : grpID3v2;
    QPalette palette = group->palette();
    if (!editable)
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    for (QLineEdit *edit : group->findChildren<QLineEdit *>()) {
        edit->setReadOnly(!editable);
        edit->setPalette(palette);
    }
    if (!v1) {
        mmoComment->setReadOnly(!editable);
        mmoComment->setPalette(palette);
    }
    (v1 ? cbbGenre : cbbGenre2)->setEnabled(editable);
}

void TfrmFileInfo::fieldEdited()
{
    if (!loading_)
        btnModify->setEnabled(true);
}

void TfrmFileInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    btnUpdoClick();
    btnModify->setEnabled(false);
}

void TfrmFileInfo::btnUpdoClick()
{
    const bool wasLoading = std::exchange(loading_, true);
    id3MP3.FileName = FileName();
    // Read also when the file is gone: the fields then empty, never keeping the file shown before.
    v1Present_ = id3MP3.ReadID3v1();
    chkID3v1->setChecked(v1Present_);
    edtTitle1->setText(qs(id3MP3.V1Title));
    edtArtist1->setText(qs(id3MP3.V1Artist));
    edtAlbum1->setText(qs(id3MP3.V1Album));
    edtYear1->setText(qs(id3MP3.V1Year));
    edtComment->setText(qs(id3MP3.V1Comment));
    selectGenre(cbbGenre, id3MP3.V1Genre);
    v2Present_ = id3MP3.ReadID3v2();
    chkID3v2->setChecked(v2Present_);
    edtTitle2->setText(qs(id3MP3.V2Title));
    edtArtist2->setText(qs(id3MP3.V2Artist));
    AlbumEdit2->setText(qs(id3MP3.V2Album));
    edtYear2->setText(qs(id3MP3.V2Year));
    cbbGenre2->setEditText(qs(id3MP3.V2Genre));
    mmoComment->setPlainText(qs(id3MP3.V2Comment));
    edtComposer->setText(qs(id3MP3.V2Composer));
    edtOrigArtist->setText(qs(id3MP3.V2OrigArtist));
    edtCopyright->setText(qs(id3MP3.V2Copyright));
    edtURL->setText(qs(id3MP3.V2URL));
    edtEncodedby->setText(qs(id3MP3.V2Encodedby));
    edtTrack2->setText(qs(id3MP3.V2Track));
    setGroupEditable(true, chkID3v1->isChecked());
    setGroupEditable(false, chkID3v2->isChecked());
    showMPEGInfo();
    loading_ = wasLoading;
}

void TfrmFileInfo::showMPEGInfo()
{
    TMPEGData data;
    ReadMPEGData(data, FileName());
    const std::string lines[] = {
        LangFormat(125, {std::to_string(data.FileSize)}),
        LangFormat(126, {std::to_string(data.Length)}),
        LangFormat(127, {versionText(data.Version), std::to_string(data.Layer)}),
        LangFormat(128, {std::to_string(data.BitRate), std::to_string(data.FrameLength)}),
        LangFormat(129, {std::to_string(data.SampleRate), channelModeText(data.ChannelMode)}),
        LangFormat(130, {yesNo(data.Protection)}),
        LangFormat(131, {yesNo(data.Copyright)}),
        LangFormat(132, {yesNo(data.Original)}),
        LangFormat(133, {data.Encoder}),
    };
    QStringList text;
    for (const std::string &line : lines)
        text << qs(line);
    mmoMPEGInfo->setPlainText(text.join('\n'));
}

void TfrmFileInfo::btnModifyClick()
{
    id3MP3.FileName = FileName();
    bool ok = true;
    if (chkID3v1->isChecked()) {
        id3MP3.V1Title = text(edtTitle1);
        id3MP3.V1Artist = text(edtArtist1);
        id3MP3.V1Album = text(edtAlbum1);
        id3MP3.V1Year = text(edtYear1);
        id3MP3.V1Comment = text(edtComment);
        id3MP3.V1Genre = cbbGenre->currentText().toStdString();
        ok = id3MP3.WriteID3v1();
    } else if (v1Present_) {
        ok = id3MP3.DeleteID3v1();
    }
    if (chkID3v2->isChecked()) {
        id3MP3.V2Title = text(edtTitle2);
        id3MP3.V2Artist = text(edtArtist2);
        id3MP3.V2Album = text(AlbumEdit2);
        id3MP3.V2Year = text(edtYear2);
        id3MP3.V2Genre = cbbGenre2->currentText().toStdString();
        id3MP3.V2Comment = mmoComment->toPlainText().toStdString();
        id3MP3.V2Composer = text(edtComposer);
        id3MP3.V2OrigArtist = text(edtOrigArtist);
        id3MP3.V2Copyright = text(edtCopyright);
        id3MP3.V2URL = text(edtURL);
        id3MP3.V2Encodedby = text(edtEncodedby);
        id3MP3.V2Track = text(edtTrack2);
        ok = id3MP3.WriteID3v2() && ok;
    } else if (v2Present_) {
        ok = id3MP3.DeleteID3v2() && ok;
    }
    // What the file holds now, read apart so that the texts on show stay as they are.
    TID3Tag probe;
    probe.FileName = id3MP3.FileName;
    v1Present_ = probe.ReadID3v1();
    v2Present_ = probe.ReadID3v2();
    // A failed write keeps Modify available for another try; the log says why.
    btnModify->setEnabled(!ok);
}

void TfrmFileInfo::btnCopyToClick()
{
    chkID3v1->setChecked(true);
    setGroupEditable(true, true);
    edtTitle1->setText(edtTitle2->text());
    edtArtist1->setText(edtArtist2->text());
    edtAlbum1->setText(AlbumEdit2->text());
    edtYear1->setText(edtYear2->text());
    selectGenre(cbbGenre, cbbGenre2->currentText().toStdString());
    edtComment->setText(mmoComment->toPlainText());
    fieldEdited();
}

void TfrmFileInfo::btnCopyFromClick()
{
    chkID3v2->setChecked(true);
    setGroupEditable(false, true);
    edtTitle2->setText(edtTitle1->text());
    edtArtist2->setText(edtArtist1->text());
    AlbumEdit2->setText(edtAlbum1->text());
    edtYear2->setText(edtYear1->text());
    cbbGenre2->setEditText(cbbGenre->currentText());
    mmoComment->setPlainText(edtComment->text());
    fieldEdited();
}

} // namespace ferlio
