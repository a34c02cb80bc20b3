#include "playback/open_location_dialog.h"

#include "foundation/app_paths.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/controls/radio_group.h"
#include "foundation/translate_form.h"
#include "platform/ini/ini_file.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace ferlio {
namespace {

constexpr const char *kSection = "UserUrl";

using form::named;

} // namespace

TfrmOpenUrl::TfrmOpenUrl(QWidget *parent) : QDialog(parent)
{
    setObjectName("frmOpenUrl");
    setWindowTitle("Open location");
    buildForm();
    // Translation comes first: it would otherwise take the history for translatable items.
    TranslateForm(this);
    loadHistory();
    if (cbbUrl->count() > 0)
        cbbUrl->setCurrentIndex(0);
}

TfrmOpenUrl::~TfrmOpenUrl()
{
    saveHistory();
}

void TfrmOpenUrl::buildForm()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    lblInput = named<QLabel>(this, "lblInput", "Enter an Internet location to open here:");
    lblExample = named<QLabel>(this, "lblExample", "Example: http://www.example.com/radio/live.asx");
    cbbUrl = named<LocationHistoryBox>(this, "cbbUrl");

    rgFormat = new TRadioGroup(this);
    rgFormat->setObjectName("rgFormat");
    rgFormat->setTitle("Stream Format");
    rgFormat->setItems({"Auto", "RP", "WMP", "FLV"});
    rgFormat->setItemIndex(0);
    // Four columns: the items side by side.
    delete rgFormat->layout();
    auto *columns = new QHBoxLayout(rgFormat);
    for (QRadioButton *item : rgFormat->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
        columns->addWidget(item);

    btnOk = named<QPushButton>(this, "btnOk", "OK");
    btnCancel = named<QPushButton>(this, "btnCancel", "Cancel");
    // Enter means OK only through the location box.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblInput);
    layout->addWidget(cbbUrl);
    layout->addWidget(lblExample);
    layout->addWidget(rgFormat);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cbbUrl, &LocationHistoryBox::entered, btnOk, &QPushButton::click);
    connect(btnOk, &QPushButton::clicked, this, &TfrmOpenUrl::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOpenUrl::btnCancelClick);
}

void TfrmOpenUrl::loadHistory()
{
    const std::string file = GetUserIniFile();
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    const platform::IniFile ini(file);
    QStringList entries;
    for (int i = 0; i < LocationHistoryBox::kMaxHistory; ++i)
        entries << QString::fromStdString(ini.readString(kSection, std::to_string(i)));
    cbbUrl->setHistory(entries);
}

void TfrmOpenUrl::saveHistory()
{
    const QStringList entries = cbbUrl->history();
    if (entries.isEmpty())
        return;
    platform::IniFile ini(GetUserIniFile());
    ini.beginBatch();
    for (int i = 0; i < entries.size(); ++i) {
        // A pasted line break would end the value and start lines of its own in User.ini.
        QString entry = entries[i];
        entry.replace('\r', ' ').replace('\n', ' ');
        ini.writeString(kSection, std::to_string(i), entry.toStdString());
    }
    ini.endBatch();
}

void TfrmOpenUrl::btnOkClick()
{
    if (cbbUrl->putOnTop(cbbUrl->currentText()))
        accept();
}

void TfrmOpenUrl::btnCancelClick()
{
    reject();
}

char TfrmOpenUrl::StreamFormat() const
{
    const int index = rgFormat->itemIndex();
    return index >= 0 && index <= 3 ? static_cast<char>('0' + index) : '0';
}

} // namespace ferlio
