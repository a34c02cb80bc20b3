/*
 * Runs the dialog around one value, the edit text of cbbUrl: typing, the file dialog, a drop and
 * the server's suggestions all end there, and btnOkClick accepts it. The box's list is read from
 * the history file on construction and written back on destruction. The history has to be loaded
 * before MergeServerList runs, since the merge skips locations that are already listed.
 */
#include "update/update_data_window.h"

#include "foundation/app_paths.h"
#include "foundation/controls/drop_url_files_target.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/file_dialog_options.h"
#include "foundation/log.h"
#include "foundation/open_url.h"
#include "foundation/translate_form.h"
#include "platform/fs/files.h"
#include "update/site_locations.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferlio {
namespace {

using form::button;
using form::label;

// A location is one line of source.txt: line breaks pasted or sent within it are dropped, or it
// would come back as two locations.
QString oneLine(QString text)
{
    text.remove('\r');
    text.remove('\n');
    return text.trimmed();
}

} // namespace

std::string UpdateSourcesFile()
{
    // The name is appended directly, so AppPath() has to end with a separator.
    return AppPath() + "source.txt";
}

TfrmUpdateData::TfrmUpdateData(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmUpdateData");
    setWindowTitle("Manually update data");
    // The steps that follow use the widgets made here. The data path is set only after
    // TranslateForm, so the path itself does not go through translation.
    buildForm();
    TranslateForm(this);
    loadHistory();
    MergeServerList();
    dropURLFiles = new TDropURLFilesTarget(this);
    dropURLFiles->setObjectName("dropURLFiles");
    dropURLFiles->GetDataOnEnter = true;
    dropURLFiles->ShowImage = true;
    // The arguments are ignored because dropURLFilesDrop reads the URL and Files members of the
    // target instead.
    dropURLFiles->OnDrop = [this](TDropTarget *, DropKeyState, QPoint, unsigned) { dropURLFilesDrop(); };
    dropURLFiles->Register(this);
    lblDataPath->setText(QString::fromStdString(GetDataPath()));
    setDataPathColor("blue");
}

TfrmUpdateData::~TfrmUpdateData()
{
    saveHistory();
    // An exception leaving a destructor would end the program, so one from Unregister is logged
    // and goes no further.
    try {
        dropURLFiles->Unregister();
    } catch (const std::exception &e) {
        LogException("TfrmUpdateData.FormDestroy", e);
    }
}

void TfrmUpdateData::buildForm()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    lblInput = label(this, "lblInput", "Input an Ferlio Data URL or local Ferlio Data file in here:");
    lblInput2 = label(this, "lblInput2", "For example: http://update.ferlio.invalid/ferlio/chs.zip");
    lblInput3 = label(this, "lblInput3", "Data URL or local path: ");
    lblDataPath = label(this, "lblDataPath", "");
    lblDataPath->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so hovering and clicking are picked up in eventFilter.
    lblDataPath->installEventFilter(this);
    cbbUrl = form::named<LocationHistoryBox>(this, "cbbUrl");
    btnOk = button(this, "btnOk", "&Update");
    btnLocate = button(this, "btnLocate", "&Locate...");
    btnSearch = button(this, "btnSearch", "&Search...");
    btnCancel = button(this, "btnCancel", "Cancel");
    // Enter means Update only from the location box.
    for (QPushButton *each : {btnOk, btnLocate, btnSearch, btnCancel})
        each->setAutoDefault(false);
    dlgOpen = new FileDialogOptions("dlgOpen", this);
    dlgOpen->title = "Open File(s)";
    dlgOpen->filter = "(*.zip)|*.zip";

    auto *location = new QHBoxLayout;
    location->addWidget(lblInput3);
    location->addWidget(cbbUrl, 1);
    location->addWidget(btnLocate);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblDataPath, 1);
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInput);
    layout->addWidget(lblInput2);
    layout->addLayout(location);
    layout->addLayout(buttons);
    // Holds the dialog at its layout's size hint, so it follows the length of translated labels
    // and of the data path while the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Enter in the box and the Update button share one handler, so both apply the same check for
    // an empty text.
    connect(cbbUrl, &LocationHistoryBox::entered, this, &TfrmUpdateData::btnOkClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmUpdateData::btnOkClick);
    connect(btnLocate, &QPushButton::clicked, this, &TfrmUpdateData::btnLocateClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmUpdateData::btnSearchClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmUpdateData::loadHistory()
{
    const std::optional<std::string> text = platform::readFile(UpdateSourcesFile(), 1 << 20);
    // Without a readable file, as before the first save, the box simply starts without history.
    // Note that a CR LF pair turns into two line breaks below, so setHistory also receives an
    // empty string between two lines.
    if (!text)
        return;
    // A lone CR ends a line too, so what is shown is what saveHistory writes back.
    cbbUrl->setHistory(QString::fromStdString(*text).replace('\r', '\n').split('\n'));
}

void TfrmUpdateData::saveHistory()
{
    std::string text;
    // Entries are cleaned again here because not all of them came through btnOkClick, and a line
    // break inside one would split it at the next load.
    for (const QString &entry : cbbUrl->history())
        text += oneLine(entry).toStdString() + "\r\n";
    platform::writeFileAtomically(UpdateSourcesFile(), text);
}

void TfrmUpdateData::MergeServerList()
{
    const QString source = QString::fromStdString(SiteLocations().Source);
    // Taken before the list changes, since inserting items can alter the edit text.
    const QString typed = cbbUrl->currentText();
    if (!source.isEmpty()) {
        const QStringList entries = source.split("||");
        // Walking backwards while inserting at the top keeps the server's order: "a||b" inserts b,
        // then a, and the list reads a, b. An entry that is already listed keeps its place.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const QString entry = oneLine(*it);
            if (!entry.isEmpty() && cbbUrl->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                cbbUrl->insertItem(0, entry);
        }
        // Qt selects the first item put into an empty list; the typed text stays.
        cbbUrl->setEditText(typed);
    }
    // The top entry is offered only when the box was empty, so a location that was prefilled or
    // typed is not replaced.
    if (typed.isEmpty() && cbbUrl->count() > 0)
        cbbUrl->setCurrentIndex(0);
}

void TfrmUpdateData::btnOkClick()
{
    // Cleaning comes first, so a text of nothing but blanks or line breaks counts as empty. The
    // dialog stays open when putOnTop gives false.
    if (cbbUrl->putOnTop(oneLine(cbbUrl->currentText())))
        accept();
}

void TfrmUpdateData::btnLocateClick()
{
    QFileDialog dialog(this, dlgOpen->title, QString(), dlgOpen->qtFilter());
    dialog.setObjectName("dlgOpen");
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The chosen file only fills the edit text; it joins the list once the user presses Update.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        cbbUrl->setEditText(dialog.selectedFiles().constFirst());
}

void TfrmUpdateData::btnSearchClick()
{
    // Disabled for the length of the call, so a further click cannot start a second search
    // meanwhile.
    btnSearch->setEnabled(false);
    OpenWebLocation(SiteLocations().SearchData);
    btnSearch->setEnabled(true);
    // SiteLocations() is read again, so suggestions that changed since the dialog opened are
    // added; known ones are skipped.
    MergeServerList();
}

void TfrmUpdateData::lblDataPathClick()
{
    OpenURL(GetDataPath());
}

void TfrmUpdateData::dropURLFilesDrop()
{
    // A dropped URL takes precedence over dropped files.
    if (!dropURLFiles->URL.isEmpty()) {
        cbbUrl->setEditText(dropURLFiles->URL);
        return;
    }
    // Each match overwrites the one before, so dropping a.zip and b.zip in that order leaves
    // b.zip. With no match the text stays as it was.
    for (const QString &file : dropURLFiles->Files)
        if (file.contains(".zip", Qt::CaseSensitive))
            cbbUrl->setEditText(file);
}

void TfrmUpdateData::setDataPathColor(const char *color)
{
    lblDataPath->setStyleSheet(QString("color: %1").arg(color));
}

bool TfrmUpdateData::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblDataPath) {
        if (event->type() == QEvent::Enter)
            setDataPathColor("red");
        else if (event->type() == QEvent::Leave)
            setDataPathColor("blue");
        else if (event->type() == QEvent::MouseButtonRelease)
            lblDataPathClick();
    }
    // The events are only observed, never consumed, so the label still handles them itself.
    return QDialog::eventFilter(watched, event);
}

} // namespace ferlio
