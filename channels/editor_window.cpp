#include "channels/editor_window.h"

#include "channels/location_list.h"
#include "foundation/app_paths.h"
#include "foundation/controls/named_widgets.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/open_url.h"
#include "foundation/translate_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <variant>

namespace ferlio {

namespace {

constexpr int kLastSystemId = 100000;

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string s(const QString &text)
{
    return text.toStdString();
}

// A field as the channel table stores it: CR, LF and TAB become blanks.
std::string field(const QString &text)
{
    std::string value = text.toStdString();
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return value;
}

int numberOr0(const std::string &text)
{
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        return used == text.size() ? value : 0;
    } catch (...) {
        return 0;
    }
}

std::string trimmed(const QString &text)
{
    return s(text.trimmed());
}

using LineMember = QLineEdit *TfrmEditor::*;
using ListMember = QComboBox *TfrmEditor::*;
using ButtonMember = QPushButton *TfrmEditor::*;

// A labelled field of the form. A line is read-only and a list fixed unless editable. The label sits
// in the grid at row and column, the control right of it; a control with a button takes the rest of
// the row, the button at its end.
struct Field {
    std::variant<LineMember, ListMember> control;
    const char *name;
    bool editable;
    const char *label;
    const char *caption;
    bool required; // captioned in red
    int row, column;
    ButtonMember button;
};

// In the order Tab follows. The locations' list is placed by hand, with the memo that takes its place.
const Field kFields[] = {
    {&TfrmEditor::IdEdit, "IdEdit", false, "lblId", "ID", false, 0, 0, nullptr},
    {&TfrmEditor::edtRecNo, "edtRecNo", false, "lblRecNo", "Record No.", false, 0, 2, nullptr},
    {&TfrmEditor::edtStationName, "edtStationName", true, "lblStationName", "Station Name", true, 1, 0,
     &TfrmEditor::btnFindName},
    {&TfrmEditor::cbbGenre, "cbbGenre", true, "lblGenre", "Genre", false, 2, 0, nullptr},
    {&TfrmEditor::cbbLanguage, "cbbLanguage", true, "lblLanguage", "Language", false, 2, 2, nullptr},
    {&TfrmEditor::cbbCountry, "cbbCountry", true, "lblCountry", "Country/Region", false, 3, 0, nullptr},
    {&TfrmEditor::cbbState, "cbbState", true, "lblState", "State/Province", false, 3, 2, nullptr},
    {&TfrmEditor::cbbCity, "cbbCity", true, "lblCity", "City", false, 4, 0, nullptr},
    {&TfrmEditor::cbbStreamUrl, "cbbStreamUrl", true, "lblStreamUrl", "Streaming URL", true, 5, 0, nullptr},
    {&TfrmEditor::cbbFormat, "cbbFormat", false, "lblFormat", "Stream Format", false, 6, 0, nullptr},
    {&TfrmEditor::cbbValidity, "cbbValidity", false, "lblValidity", "Validity", false, 6, 2, nullptr},
    {&TfrmEditor::cbbSpeed, "cbbSpeed", true, "lblSpeed", "Speed", false, 7, 0, nullptr},
    {&TfrmEditor::edtHomepage, "edtHomepage", true, "lblHomepage", "Station Homepage", false, 8, 0,
     &TfrmEditor::btnHomepage},
    {&TfrmEditor::edtSchedule, "edtSchedule", true, "lblSchedule", "Program Schedule URL", false, 9, 0,
     &TfrmEditor::btnSchedule},
    {&TfrmEditor::edtProxy, "edtProxy", true, "lblProxy", "Proxy", false, 7, 2, nullptr},
    {&TfrmEditor::edtFrequency, "edtFrequency", true, "lblFrequency", "Frequency", false, 4, 2, nullptr},
};

struct Button {
    ButtonMember member;
    const char *name;
    const char *caption;
    void (TfrmEditor::*click)(); // nullptr: connected by hand
};

// In the order Tab follows.
const Button kButtons[] = {
    {&TfrmEditor::btnFirst, "btnFirst", "|<", &TfrmEditor::btnFirstClick},
    {&TfrmEditor::btnPrior, "btnPrior", "<", &TfrmEditor::btnPriorClick},
    {&TfrmEditor::btnNext, "btnNext", ">", &TfrmEditor::btnNextClick},
    {&TfrmEditor::btnLast, "btnLast", ">|", &TfrmEditor::btnLastClick},
    {&TfrmEditor::btnAppend, "btnAppend", "&Append", &TfrmEditor::btnAppendClick},
    {&TfrmEditor::btnInsert, "btnInsert", "&Insert", &TfrmEditor::btnInsertClick},
    {&TfrmEditor::btnDelete, "btnDelete", "&Delete", &TfrmEditor::btnDeleteClick},
    {&TfrmEditor::btnModify, "btnModify", "&Modify", &TfrmEditor::btnModifyClick},
    {&TfrmEditor::btnSend, "btnSend", "&Send", &TfrmEditor::btnSendClick},
    {&TfrmEditor::btnClose, "btnClose", "&Close", nullptr},
    {&TfrmEditor::btnFindName, "btnFindName", "Find", &TfrmEditor::btnFindNameClick},
    {&TfrmEditor::btnFindUrl, "btnFindUrl", "Find", &TfrmEditor::btnFindUrlClick},
    {&TfrmEditor::btnMore, "btnMore", "More", &TfrmEditor::btnMoreClick},
    {&TfrmEditor::btnCheck, "btnCheck", "Check", &TfrmEditor::btnCheckClick},
    {&TfrmEditor::btnHomepage, "btnHomepage", "...", nullptr},
    {&TfrmEditor::btnSchedule, "btnSchedule", "...", nullptr},
};

QWidget *makeControl(TfrmEditor &editor, const Field &field)
{
    if (const auto *line = std::get_if<LineMember>(&field.control)) {
        auto *edit = form::named<QLineEdit>(&editor, field.name);
        edit->setReadOnly(!field.editable);
        editor.*(*line) = edit;
        return edit;
    }
    auto *box = form::named<QComboBox>(&editor, field.name);
    box->setEditable(field.editable);
    if (field.editable)
        box->setInsertPolicy(QComboBox::NoInsert);
    editor.*std::get<ListMember>(field.control) = box;
    return box;
}

void fillItems(QComboBox *box, const std::vector<std::string> &items)
{
    for (const std::string &item : items)
        box->addItem(q(item));
}

} // namespace

TfrmEditor::TfrmEditor(EditorTreeActions actions, QWidget *parent)
    : QWidget(parent, Qt::Window), actions_(std::move(actions))
{
    setObjectName("frmEditor");
    setWindowTitle("Data Editor");
    buildForm();
    attempt_ = std::make_unique<ChannelAttempt>(pnlStretch);
    attempt_->OnState = [this](int state) { checkState(state); };
    ShowMessage = [this](const std::string &text) { ShowInfo(text, this); };
    AskQuestion = [this](const std::string &text) { return AskYesNo(text, this); };

    lists_ = LoadEditorLists(GetLanguagePath() + CurLanguage() + "/", CurLanguage());
    fillItems(cbbGenre, lists_.genres);
    fillItems(cbbLanguage, lists_.languages);
    fillItems(cbbSpeed, lists_.speeds);
    fillItems(cbbCountry, CountryNames(lists_.countryLines));
    TranslateForm(this);
    clearFields();
    setUserMode(true);
}

TfrmEditor::~TfrmEditor()
{
    if (checking_)
        QGuiApplication::restoreOverrideCursor();
}

void TfrmEditor::buildForm()
{
    std::vector<QWidget *> controls;
    for (const Field &field : kFields)
        controls.push_back(makeControl(*this, field));
    cbbFormat->addItems({"Auto", "RP", "WMP", "FLV"});
    cbbValidity->addItems({"Unknown", "Bad", "Good", "Better", "Best"});
    pnlUrls = form::named<QWidget>(this, "pnlUrls");
    mmoUrls = form::named<QPlainTextEdit>(pnlUrls, "mmoUrls");
    mmoUrls->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoUrls->setFixedHeight(mmoUrls->fontMetrics().height() * 5 + 10);
    auto *urlsLayout = new QVBoxLayout(pnlUrls);
    urlsLayout->setContentsMargins(0, 0, 0, 0);
    urlsLayout->addWidget(mmoUrls);
    pnlUrls->hide();
    pnlStretch = form::named<QWidget>(this, "pnlStretch");
    pnlStretch->setFixedSize(0, 0);

    for (const Button &button : kButtons) {
        this->*button.member = form::button(this, button.name, QString::fromUtf8(button.caption));
        (this->*button.member)->setAutoDefault(false);
        if (button.click)
            connect(this->*button.member, &QPushButton::clicked, this, button.click);
    }
    // Blue while it can be pressed; disabled it greys like every other button.
    QPalette sendColours = btnSend->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        sendColours.setColor(group, QPalette::ButtonText, Qt::blue);
    btnSend->setPalette(sendColours);
    for (QPushButton *b : {btnFirst, btnPrior, btnNext, btnLast, btnHomepage, btnSchedule})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(">|") + 24);

    auto *grid = new QGridLayout;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field &field = kFields[i];
        QLabel *label = form::label(this, field.label, QString::fromUtf8(field.caption));
        if (field.required)
            label->setStyleSheet("color: red");
        grid->addWidget(label, field.row, field.column);
        if (controls[i] == cbbStreamUrl) {
            grid->addLayout(locationsRow(), field.row, 1, 1, 3);
        } else if (field.button) {
            auto *row = new QHBoxLayout;
            row->addWidget(controls[i], 1);
            row->addWidget(this->*field.button);
            grid->addLayout(row, field.row, 1, 1, 3);
        } else {
            grid->addWidget(controls[i], field.row, field.column + 1);
        }
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnFirst, btnPrior, btnNext, btnLast})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {btnAppend, btnInsert, btnDelete, btnModify, btnSend, btnClose})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(pnlStretch);
    resize(640, 400);

    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHomepage, &QPushButton::clicked, this, [this] { openAddress(edtHomepage->text()); });
    connect(btnSchedule, &QPushButton::clicked, this, [this] { openAddress(edtSchedule->text()); });
    connectFields();
}

// The locations' list with the memo that takes its place while shown, and their buttons.
QLayout *TfrmEditor::locationsRow()
{
    auto *urlRow = new QHBoxLayout;
    auto *urlBox = new QWidget(this);
    auto *urlStack = new QVBoxLayout(urlBox);
    urlStack->setContentsMargins(0, 0, 0, 0);
    urlStack->addWidget(cbbStreamUrl);
    urlStack->addWidget(pnlUrls);
    cbbStreamUrl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    urlRow->addWidget(urlBox, 1);
    auto *urlButtons = new QVBoxLayout;
    auto *urlButtonRow = new QHBoxLayout;
    urlButtonRow->addWidget(btnFindUrl);
    urlButtonRow->addWidget(btnMore);
    urlButtonRow->addWidget(btnCheck);
    urlButtons->addLayout(urlButtonRow);
    urlButtons->addStretch();
    urlRow->addLayout(urlButtons);
    return urlRow;
}

void TfrmEditor::connectFields()
{
    for (QLineEdit *line : {edtStationName, edtHomepage, edtSchedule, edtProxy, edtFrequency})
        connect(line, &QLineEdit::textEdited, this, &TfrmEditor::fieldEdited);
    for (QComboBox *box : {cbbGenre, cbbLanguage, cbbCountry, cbbState, cbbCity, cbbStreamUrl, cbbSpeed})
        connect(box, &QComboBox::editTextChanged, this, &TfrmEditor::fieldEdited);
    for (QComboBox *box : {cbbFormat, cbbValidity})
        connect(box, &QComboBox::activated, this, &TfrmEditor::fieldEdited);
    connect(cbbFormat, &QComboBox::activated, this, [this] { formatTouched_ = true; });
    connect(mmoUrls, &QPlainTextEdit::textChanged, this, &TfrmEditor::fieldEdited);
    connect(cbbCountry, &QComboBox::activated, this, &TfrmEditor::fillStates);
    connect(cbbState, &QComboBox::activated, this, &TfrmEditor::fillCities);
    connect(cbbStreamUrl, &QComboBox::activated, this, [this](int index) {
        if (index <= 0)
            return;
        QString item = cbbStreamUrl->itemText(index);
        filling_ = true;
        cbbStreamUrl->removeItem(index);
        cbbStreamUrl->insertItem(0, item);
        cbbStreamUrl->setCurrentIndex(0);
        filling_ = false;
    });
    for (QWidget *w : {static_cast<QWidget *>(cbbStreamUrl), static_cast<QWidget *>(mmoUrls),
                       static_cast<QWidget *>(cbbState), static_cast<QWidget *>(cbbCity)})
        w->installEventFilter(this);
    cbbStreamUrl->lineEdit()->installEventFilter(this);
    cbbState->lineEdit()->installEventFilter(this);
    cbbCity->lineEdit()->installEventFilter(this);
}

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == cbbStreamUrl->lineEdit())
            commitUrlText();
        else if (watched == mmoUrls && pnlUrls->isVisible())
            setLocations(formLocations());
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == cbbState->lineEdit() && cbbState->count() == 0)
            fillStates();
        else if (watched == cbbCity->lineEdit() && cbbCity->count() == 0)
            fillCities();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmEditor::fillStates()
{
    const std::string country = s(cbbCountry->currentText());
    const QString state = cbbState->currentText();
    filling_ = true;
    cbbState->clear();
    fillItems(cbbState, StateNames(lists_.countryLines, country));
    cbbState->setEditText(state);
    cbbCity->clear();
    filling_ = false;
}

void TfrmEditor::fillCities()
{
    const QString city = cbbCity->currentText();
    filling_ = true;
    cbbCity->clear();
    fillItems(cbbCity,
              CityNames(lists_.countryLines, s(cbbCountry->currentText()), s(cbbState->currentText())));
    cbbCity->setEditText(city);
    filling_ = false;
}

void TfrmEditor::fieldEdited()
{
    if (!filling_ && userMode_ && shownFlag_) {
        btnModify->setEnabled(true);
        btnSend->setEnabled(true);
    }
}

void TfrmEditor::enableEditing(bool on)
{
    for (QPushButton *b : {btnAppend, btnInsert, btnDelete, btnFindName, btnFindUrl, btnMore, btnCheck})
        b->setEnabled(on);
    btnModify->setEnabled(on && shownFlag_);
    btnSend->setEnabled(on && shownFlag_);
    const QColor colour = palette().color(on ? QPalette::Base : QPalette::Button);
    for (QWidget *w : std::initializer_list<QWidget *> {
             IdEdit, edtStationName, cbbGenre, cbbLanguage, cbbCountry, cbbState, cbbCity, cbbStreamUrl,
             cbbFormat, cbbValidity, cbbSpeed, edtHomepage, edtSchedule, edtProxy, edtFrequency, mmoUrls}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour);
        w->setPalette(p);
    }
}

void TfrmEditor::setUserMode(bool on)
{
    userMode_ = on;
    SelectTableForId(rblData, on ? kLastSystemId + 1 : 1);
    enableEditing(on);
}

void TfrmEditor::clearFields(bool keepName, bool keepUrl)
{
    filling_ = true;
    IdEdit->clear();
    if (!keepName)
        edtStationName->clear();
    for (QComboBox *box : {cbbGenre, cbbLanguage, cbbCountry, cbbSpeed})
        box->setEditText({});
    cbbState->clear();
    cbbCity->clear();
    if (!keepUrl) {
        cbbStreamUrl->clear();
        mmoUrls->clear();
    }
    cbbFormat->setCurrentIndex(0);
    cbbValidity->setCurrentIndex(0);
    for (QLineEdit *line : {edtHomepage, edtSchedule, edtProxy, edtFrequency, edtRecNo})
        line->clear();
    loadedName_.clear();
    loadedFormat_.clear();
    formatTouched_ = false;
    filling_ = false;
}

bool TfrmEditor::openTable()
{
    if (rblData.Open())
        return true;
    tableFailed("open");
    return false;
}

void TfrmEditor::tableFailed(const std::string &what)
{
    const std::string text =
        "The channel table " + rblData.TableName() + " could not be used (" + what + ").";
    WriteLog(text, true);
    rblData.Close();
    if (ShowMessage)
        ShowMessage(text);
}

void TfrmEditor::showCurrent()
{
    const int count = rblData.RecordCount();
    if (count <= 0) {
        curNo_ = 0;
        clearFields();
        edtRecNo->setText("0/0");
        return;
    }
    curNo_ = std::clamp(curNo_, 1, count);
    rblData.LoadByNo(curNo_);
    filling_ = true;
    cbbState->clear();
    cbbCity->clear();
    IdEdit->setText(q(rblData.VID));
    edtStationName->setText(q(rblData.VRadioName));
    cbbGenre->setEditText(q(rblData.VGenre));
    cbbLanguage->setEditText(q(rblData.VLanguage));
    cbbCountry->setEditText(q(rblData.VCountry));
    cbbState->setEditText(q(rblData.VState));
    cbbCity->setEditText(q(rblData.VCity));
    // Locations of system channels are never shown.
    setLocations(rblData.Encry() ? std::vector<std::string>() : SplitList(rblData.VStreamURL));
    const int format = numberOr0(rblData.VFormat);
    cbbFormat->setCurrentIndex(format >= 0 && format < cbbFormat->count() ? format : 0);
    cbbValidity->setCurrentIndex(std::clamp(numberOr0(rblData.VValidity), 0, cbbValidity->count() - 1));
    cbbSpeed->setEditText(q(rblData.VSpeed));
    edtHomepage->setText(q(rblData.VHomepage));
    edtSchedule->setText(q(rblData.VSchedule));
    edtProxy->setText(q(rblData.VProxy));
    edtFrequency->setText(q(rblData.VFrequency));
    edtRecNo->setText(QString::number(curNo_) + "/" + QString::number(count));
    loadedName_ = rblData.VRadioName;
    loadedFormat_ = rblData.VFormat;
    formatTouched_ = false;
    filling_ = false;
}

void TfrmEditor::setLocations(const std::vector<std::string> &list)
{
    const bool wasFilling = filling_;
    filling_ = true;
    cbbStreamUrl->clear();
    for (const std::string &location : list)
        cbbStreamUrl->addItem(q(location));
    cbbStreamUrl->setCurrentIndex(list.empty() ? -1 : 0);
    if (list.empty())
        cbbStreamUrl->setEditText({});
    QStringList lines;
    for (const std::string &location : list)
        lines << q(location);
    mmoUrls->setPlainText(lines.join('\n'));
    filling_ = wasFilling;
}

std::vector<std::string> TfrmEditor::formLocations() const
{
    std::vector<std::string> list;
    if (pnlUrls->isVisible()) {
        for (const QString &line : mmoUrls->toPlainText().split('\n'))
            if (!line.trimmed().isEmpty())
                list.push_back(s(line));
    } else {
        for (int i = 0; i < cbbStreamUrl->count(); ++i)
            list.push_back(s(cbbStreamUrl->itemText(i)));
    }
    return list;
}

void TfrmEditor::commitUrlText()
{
    const QString text = cbbStreamUrl->currentText();
    const bool wasFilling = filling_;
    filling_ = true;
    if (text.isEmpty()) {
        cbbStreamUrl->clear();
    } else if (cbbStreamUrl->findText(text, Qt::MatchExactly) < 0) {
        if (cbbStreamUrl->count() == 0)
            cbbStreamUrl->addItem(text);
        else
            cbbStreamUrl->setItemText(0, text);
        cbbStreamUrl->setCurrentIndex(0);
    }
    filling_ = wasFilling;
}

void TfrmEditor::buildRecord(const std::string &id)
{
    if (!pnlUrls->isVisible())
        commitUrlText();
    rblData.ClearFields();
    rblData.VID = id;
    rblData.VRadioName = field(edtStationName->text());
    rblData.VGenre = field(cbbGenre->currentText());
    rblData.VLanguage = field(cbbLanguage->currentText());
    rblData.VCountry = field(cbbCountry->currentText());
    rblData.VState = field(cbbState->currentText());
    rblData.VCity = field(cbbCity->currentText());
    std::vector<std::string> locations = formLocations();
    for (std::string &location : locations)
        location = field(QString::fromStdString(location));
    rblData.VStreamURL = JoinList(locations);
    const int format = std::max(cbbFormat->currentIndex(), 0);
    // A web-page engine code the box cannot show is kept unless the user chose a format.
    const bool webPage = loadedFormat_ == "4" || loadedFormat_ == "5" || loadedFormat_ == "6";
    rblData.VFormat = format == 0 && webPage && !formatTouched_ ? loadedFormat_ : std::to_string(format);
    rblData.VValidity = std::to_string(std::max(cbbValidity->currentIndex(), 0));
    rblData.VSpeed = field(cbbSpeed->currentText());
    rblData.VHomepage = field(edtHomepage->text());
    rblData.VSchedule = field(edtSchedule->text());
    rblData.VProxy = field(edtProxy->text());
    rblData.VFrequency = field(edtFrequency->text());
}

bool TfrmEditor::validName()
{
    if (!edtStationName->text().isEmpty())
        return true;
    if (ShowMessage)
        ShowMessage(LangStrings(114));
    return false;
}

bool TfrmEditor::duplicateAllowed()
{
    if (!pnlUrls->isVisible())
        commitUrlText();
    std::vector<std::string> list = formLocations();
    if (list.empty())
        list.emplace_back();
    const std::string name = s(edtStationName->text());
    // Every location is looked for; one already stored outweighs a name alone.
    int hit = 0;
    std::string location, foundId, foundName;
    for (const std::string &candidate : list) {
        const int found = rblData.FindByNameUrl(name, candidate);
        if (found == 0 || (hit != 0 && found == 1))
            continue;
        hit = found;
        location = candidate;
        foundId = rblData.VID;
        foundName = rblData.VRadioName;
        if (hit >= 2)
            break;
    }
    if (hit == 0)
        return true;
    std::string text = "ID=" + foundId + "\r\n";
    if (hit == 1 || hit == 3)
        text += "[" + foundName + "]";
    if (hit == 3)
        text += "\r\n";
    if (hit == 2 || hit == 3)
        text += "[" + location + "]";
    return AskQuestion && AskQuestion(text + "\r\n\r\n" + LangStrings(115));
}

void TfrmEditor::OpenUserRecord(int id)
{
    setUserMode(true);
    clearFields();
    curNo_ = -1;
    if (id > 0 && rblData.Open()) {
        curNo_ = rblData.FindRecordNo(id);
        rblData.Close();
    }
}

void TfrmEditor::showRecord(int id)
{
    clearFields();
    if (!rblData.Open()) {
        curNo_ = -1;
        return;
    }
    curNo_ = rblData.FindRecordNo(id);
    if (curNo_ >= 1)
        showCurrent();
    rblData.Close();
}

void TfrmEditor::ShowUserRecord(int id)
{
    setUserMode(true);
    showRecord(id);
}

void TfrmEditor::OpenSystemRecord(int id)
{
    setUserMode(false);
    showRecord(id);
}

void TfrmEditor::SetDroppedLocation(const std::string &title, const std::string &location)
{
    filling_ = true;
    edtStationName->setText(q(title));
    setLocations(location.empty() ? std::vector<std::string>() : std::vector<std::string> {location});
    filling_ = false;
    edtStationName->setFocus();
}

void TfrmEditor::btnFirstClick()
{
    if (!openTable())
        return;
    curNo_ = 1;
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnPriorClick()
{
    if (!openTable())
        return;
    --curNo_;
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnNextClick()
{
    if (!openTable())
        return;
    ++curNo_;
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnLastClick()
{
    if (!openTable())
        return;
    curNo_ = rblData.RecordCount();
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnAppendClick()
{
    if (!userMode_ || !validName() || !openTable())
        return;
    if (!duplicateAllowed()) {
        rblData.Close();
        return;
    }
    const int id = rblData.GetNewID(kLastSystemId);
    buildRecord(std::to_string(id));
    if (id <= kLastSystemId || !rblData.Append()) {
        tableFailed("append");
        return;
    }
    if (actions_.addChannel)
        actions_.addChannel(id, rblData.VRadioName);
    curNo_ = rblData.RecordCount();
    showCurrent();
    rblData.Close();
    edtStationName->setFocus();
}

void TfrmEditor::btnInsertClick()
{
    if (!userMode_ || curNo_ < 1 || !validName() || !openTable())
        return;
    if (!duplicateAllowed()) {
        rblData.Close();
        return;
    }
    const int id = rblData.GetNewID(kLastSystemId);
    buildRecord(std::to_string(id));
    const bool done = id > kLastSystemId &&
                      (curNo_ > rblData.RecordCount() ? rblData.Append() : rblData.InsertByNo(curNo_));
    if (!done) {
        tableFailed("insert");
        return;
    }
    if (actions_.addChannel)
        actions_.addChannel(id, rblData.VRadioName);
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnModifyClick()
{
    const std::string id = trimmed(IdEdit->text());
    if (!userMode_ || curNo_ < 1 || id.empty() || !validName())
        return;
    // Ids above the system range only: any other id would send the channel to the wrong table.
    if (numberOr0(id) <= kLastSystemId) {
        if (ShowMessage)
            ShowMessage("The channel id " + id + " is not a user channel id.");
        return;
    }
    if (!openTable())
        return;
    const std::string oldName = loadedName_;
    buildRecord(id);
    const std::string name = rblData.VRadioName;
    if (!rblData.UpdateByNo(curNo_)) {
        tableFailed("modify");
        return;
    }
    if (name != oldName && actions_.renameChannel)
        actions_.renameChannel(numberOr0(id), name);
    showCurrent();
    rblData.Close();
    btnModify->setEnabled(false);
}

void TfrmEditor::btnDeleteClick()
{
    const std::string id = trimmed(IdEdit->text());
    if (!userMode_ || curNo_ < 1 || id.empty())
        return;
    if (!AskQuestion || !AskQuestion(LangFormat(56, {s(edtStationName->text())})))
        return;
    if (!openTable())
        return;
    if (!rblData.DeleteRecord(curNo_)) {
        tableFailed("delete");
        return;
    }
    if (actions_.deleteChannel)
        actions_.deleteChannel(numberOr0(id));
    showCurrent();
    rblData.Close();
}

void TfrmEditor::btnFindNameClick()
{
    const QString selected = edtStationName->selectedText();
    const std::string text = s(selected.isEmpty() ? edtStationName->text() : selected);
    if (text.empty() || !rblData.Open())
        return;
    const int hit = rblData.FindName(text, std::max(curNo_, 0));
    if (hit > 0) {
        curNo_ = hit;
        showCurrent();
    } else {
        curNo_ = 0;
        clearFields(true, false);
    }
    rblData.Close();
}

void TfrmEditor::btnFindUrlClick()
{
    std::string text;
    if (pnlUrls->isVisible()) {
        const QString selected = mmoUrls->textCursor().selectedText();
        text = s(selected.isEmpty() ? mmoUrls->toPlainText().section('\n', 0, 0) : selected);
    } else {
        text = s(cbbStreamUrl->currentText());
    }
    if (text.empty() || !rblData.Open())
        return;
    const int hit = rblData.FindUrl(text, std::max(curNo_, 0));
    if (hit > 0) {
        curNo_ = hit;
        showCurrent();
    } else {
        curNo_ = 0;
        clearFields(false, true);
    }
    rblData.Close();
}

void TfrmEditor::btnMoreClick()
{
    if (!pnlUrls->isVisible()) {
        commitUrlText();
        std::vector<std::string> list = formLocations();
        if (list.empty() && !cbbStreamUrl->currentText().isEmpty())
            list.push_back(s(cbbStreamUrl->currentText()));
        setLocations(list);
        cbbStreamUrl->hide();
        pnlUrls->show();
    } else {
        const std::vector<std::string> list = formLocations();
        pnlUrls->hide();
        cbbStreamUrl->show();
        setLocations(list);
    }
}

void TfrmEditor::openAddress(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    // An address typed as "www.example.com" means the web.
    const bool bare =
        !text.contains("://") && !text.startsWith('/') && !text.startsWith("mailto:", Qt::CaseInsensitive);
    // Channel fields come from the channel library and its updates: a web address only.
    OpenWebLocation(s(bare ? "http://" + text : text));
}

void TfrmEditor::btnSendClick()
{
    if (!validName())
        return;
    if (cbbStreamUrl->currentText().trimmed().isEmpty() && formLocations().empty()) {
        if (ShowMessage)
            ShowMessage(LangStrings(119));
        return;
    }
    // No transport exists: the button only checks the form.
    btnSend->setEnabled(false);
}

void TfrmEditor::setBusy(bool busy)
{
    if (busy == checking_)
        return;
    checking_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    shownFlag_ = !busy;
    enableEditing(!busy && userMode_);
    for (QPushButton *b : {btnFirst, btnPrior, btnNext, btnLast, btnClose})
        b->setEnabled(!busy);
}

void TfrmEditor::btnCheckClick()
{
    if (checking_ || !userMode_)
        return;
    stop_ = false;
    if (!pnlUrls->isVisible())
        commitUrlText();
    checkList_ = formLocations();
    if (JoinList(checkList_).empty())
        return;
    checkIndex_ = 0;
    checkFormat_ = char('0' + std::max(cbbFormat->currentIndex(), 0));
    setBusy(true);
    if (!tmrCheck_) {
        tmrCheck_ = new QTimer(this);
        tmrCheck_->setInterval(1000);
        connect(tmrCheck_, &QTimer::timeout, this, &TfrmEditor::checkTick);
    }
    tmrCheck_->start();
    cbbValidity->setCurrentIndex(0);
    tryLocation();
}

void TfrmEditor::tryLocation()
{
    if (!pnlUrls->isVisible() && int(checkIndex_) < cbbStreamUrl->count()) {
        filling_ = true;
        cbbStreamUrl->setCurrentIndex(int(checkIndex_));
        filling_ = false;
    }
    const ChannelAttempt::Outcome outcome = attempt_->Start(checkList_[checkIndex_], checkFormat_);
    if (outcome == ChannelAttempt::Outcome::Overtaken)
        return; // Esc or another check came meanwhile
    if (outcome == ChannelAttempt::Outcome::Started) {
        tmrCheck_->start();
        return;
    }
    // Counted as failed, so that the editor never stays busy.
    QMetaObject::invokeMethod(this, &TfrmEditor::checkFailed, Qt::QueuedConnection);
}

void TfrmEditor::checkTick()
{
    if (!checking_) {
        tmrCheck_->stop();
        return;
    }
    if (attempt_->ElapsedSeconds() > kCheckTimeoutSeconds) {
        tmrCheck_->stop();
        attempt_->Stop();
        checkFailed();
    }
}

void TfrmEditor::checkState(int state)
{
    if (!checking_)
        return;
    if (state == psEngineError) {
        checkFailed();
        return;
    }
    if (state != psPlaying)
        return;
    tmrCheck_->stop();
    const int seconds = attempt_->ElapsedSeconds();
    filling_ = true;
    cbbValidity->setCurrentIndex(seconds <= 9 ? 4 : seconds >= 30 ? 2 : 3);
    if (const int bitRate = attempt_->BitRate(); bitRate > 0)
        cbbSpeed->setEditText(QString::number(bitRate / 1000) + "K");
    filling_ = false;
    attempt_->Stop();
    if (checkList_.size() > 1) {
        std::vector<std::string> ordered = checkList_;
        std::rotate(ordered.begin(), ordered.begin() + long(checkIndex_),
                    ordered.begin() + long(checkIndex_) + 1);
        setLocations(ordered);
    }
    setBusy(false);
    fieldEdited();
}

void TfrmEditor::checkFailed()
{
    if (!checking_ || stop_)
        return;
    tmrCheck_->stop();
    if (checkIndex_ + 1 < checkList_.size()) {
        ++checkIndex_;
        tryLocation();
        return;
    }
    checkIndex_ = 0;
    attempt_->Stop();
    setBusy(false);
}

void TfrmEditor::StopCheck()
{
    if (!checking_)
        return;
    stop_ = true;
    if (tmrCheck_)
        tmrCheck_->stop();
    attempt_->Stop();
    setBusy(false);
}

void TfrmEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && checking_) {
        StopCheck();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmEditor::showEvent(QShowEvent *event)
{
    shownFlag_ = true;
    enableEditing(userMode_ && !checking_);
    QWidget::showEvent(event);
}

void TfrmEditor::closeEvent(QCloseEvent *event)
{
    if (!btnClose->isEnabled()) {
        event->ignore();
        return;
    }
    attempt_->ReleaseEngine();
    QWidget::closeEvent(event);
}

} // namespace ferlio
