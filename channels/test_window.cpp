#include "channels/test_window.h"

#include "channels/location_list.h"
#include "foundation/app_paths.h"
#include "foundation/controls/scroll_label.h"
#include "foundation/lang_strings.h"
#include "foundation/log.h"
#include "foundation/message_boxes.h"
#include "foundation/translate_form.h"
#include "platform/ini/ini_file.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ferlio {

namespace {

constexpr int kLastSystemId = 100000;
constexpr const char *kSection = "frmTest";

ChannelNode *topOf(ChannelNode *node)
{
    while (node && node->parent && !node->isTopLevel())
        node = node->parent;
    return node && node->isTopLevel() ? node : nullptr;
}

// The node before node in pre-order; null before the first node.
ChannelNode *previousNode(ChannelNode *node)
{
    if (!node || !node->parent)
        return nullptr;
    const int row = node->row();
    if (row == 0)
        return node->parent->parent ? node->parent : nullptr;
    ChannelNode *n = node->parent->children[size_t(row) - 1].get();
    while (!n->children.empty())
        n = n->children.back().get();
    return n;
}

// Captions from reference down to node joined by "->"; empty when node is not inside reference.
std::string captionPath(const ChannelNode *node, const ChannelNode *reference)
{
    if (!node || !reference || !node->isInside(reference))
        return {};
    std::string path = node->caption;
    for (const ChannelNode *n = node; n != reference; n = n->parent)
        path = n->parent->caption + "->" + path;
    return path;
}

// The node a stored path names below reference; null for a path of fewer than two captions, a path
// that does not start at reference, or a caption that is missing.
ChannelNode *resolvePath(const std::string &path, ChannelNode *reference)
{
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        size_t at = path.find("->", from);
        parts.push_back(path.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 2;
    }
    if (!reference || parts.size() < 2 || parts.front() != reference->caption)
        return nullptr;
    ChannelNode *node = reference;
    for (size_t i = 1; i < parts.size(); ++i) {
        ChannelNode *next = nullptr;
        for (const auto &child : node->children)
            if (child->caption == parts[i]) {
                next = child.get();
                break;
            }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

std::string displayPath(const ChannelNode *node)
{
    std::string path = node->caption;
    for (const ChannelNode *n = node; n->parent && !n->isTopLevel(); n = n->parent)
        path = n->parent->caption + " -> " + path;
    return path;
}

char formatOf(const std::string &field)
{
    return field.empty() ? '0' : field[0];
}

} // namespace

TfrmTest::TfrmTest(ChannelTree &tree, QWidget *parent) : QWidget(parent, Qt::Window), tree_(tree)
{
    setObjectName("frmTest");
    setWindowTitle("Test Radio");
    InfoLbl = new QLabel(this);
    InfoLbl->setObjectName("InfoLbl");
    GoLbl = new QLabel(this);
    GoLbl->setObjectName("GoLbl");
    GoLbl->setMinimumWidth(GoLbl->fontMetrics().horizontalAdvance("......") + 4);
    NameLbl = new TScrollLabel(this);
    NameLbl->setObjectName("NameLbl");
    NameLbl->SetScrollAuto(true);
    NameLbl->SetDrawType(TDrawType::dtNone);
    NameLbl->setMinimumHeight(NameLbl->fontMetrics().height() + 6);
    btnStart = new QPushButton("Go", this);
    btnStart->setObjectName("btnStart");
    btnPause = new QPushButton("Pause", this);
    btnPause->setObjectName("btnPause");
    btnStop = new QPushButton("Stop", this);
    btnStop->setObjectName("btnStop");
    mmoOutput = new QPlainTextEdit(this);
    mmoOutput->setObjectName("mmoOutput");
    mmoOutput->setReadOnly(true);
    mmoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    pnlStretch = new QWidget(this);
    pnlStretch->setObjectName("pnlStretch");
    pnlStretch->setFixedSize(0, 0);
    tmrCheck = new QTimer(this);
    tmrCheck->setObjectName("tmrCheck");
    tmrCheck->setInterval(300);

    auto *status = new QHBoxLayout;
    status->addWidget(InfoLbl);
    status->addWidget(GoLbl);
    status->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnPause);
    buttons->addWidget(btnStop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(status);
    layout->addWidget(NameLbl);
    layout->addWidget(mmoOutput, 1);
    layout->addLayout(buttons);
    layout->addWidget(pnlStretch);
    resize(460, 320);

    attempt_ = std::make_unique<ChannelAttempt>(pnlStretch);
    attempt_->OnState = [this](int state) { engineState(state); };
    ShowMessage = [this](const std::string &text) { ShowInfo(text, this); };
    AskQuestion = [this](const std::string &text) { return AskYesNo(text, this); };

    connect(btnStart, &QPushButton::clicked, this, &TfrmTest::btnStartClick);
    connect(btnPause, &QPushButton::clicked, this, &TfrmTest::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmTest::btnStopClick);
    connect(tmrCheck, &QTimer::timeout, this, &TfrmTest::tick);
    connect(&tree_.Model(), &ChannelTreeModel::NodeRemoving, this, &TfrmTest::nodeRemoving);
    connect(&tree_.Model(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { nodeRemoving(tree_.Model().root()); });
    TranslateForm(this);
    showIdle(0);
}

TfrmTest::~TfrmTest()
{
    tmrCheck->stop();
}

void TfrmTest::showIdle(int infoText)
{
    btnStop->setEnabled(false);
    btnPause->setEnabled(false);
    btnStart->setEnabled(true);
    InfoLbl->setText(infoText ? QString::fromStdString(LangStrings(infoText)) : QString());
    GoLbl->clear();
    GoLbl->hide();
}

void TfrmTest::ShowFor(ChannelNode *branchRoot)
{
    if (Running())
        return;
    showIdle(0);
    NameLbl->SetCaption({});
    NameLbl->setToolTip({});
    resultsChanged_ = false;
    stopped_ = paused_ = false;
    branchRoot_ = branchRoot;
    goodFolder_ = badFolder_ = cur_ = preGood_ = preBad_ = dGood_ = dBad_ = nullptr;
    show();
    raise();
    activateWindow();
}

bool TfrmTest::Running() const
{
    return btnStop->isEnabled();
}

bool TfrmTest::IsNodeInUse(const ChannelNode *node) const
{
    if (!node || !isVisible())
        return false;
    for (const ChannelNode *held : {dGood_, dBad_, cur_, preGood_, preBad_, branchRoot_})
        if (held && held->isInside(node))
            return true;
    return false;
}

ChannelNode *TfrmTest::resultFolder(const std::string &caption)
{
    ChannelTreeModel &model = tree_.Model();
    ChannelNode *root = branchRoot_;
    const bool top = root->isTopLevel();
    for (const auto &sibling : root->parent->children) {
        ChannelNode *s = sibling.get();
        if (s == root || s->caption != caption)
            continue;
        if (!top && s->value == -1)
            return s;
        if (top && GetNodeKey(s) == TreeKey::NewUserGroup) {
            tree_.EnsureGroupLoaded(s);
            return s;
        }
    }
    auto node = std::make_unique<ChannelNode>();
    node->caption = caption;
    node->imageIndex = root->imageIndex;
    node->selectedIndex = root->selectedIndex;
    node->stateIndex = root->stateIndex;
    if (top)
        SetNodeKeyText(node.get(), TreeKey::NewUserGroup, tree_.NewUserTreeFileName());
    else
        node->value = -1;
    resultsChanged_ = true;
    return model.Insert(root->parent, root->row(), std::move(node));
}

void TfrmTest::fromScratch()
{
    cur_ = preGood_ = preBad_ = branchRoot_;
    dGood_ = goodFolder_;
    dBad_ = badFolder_;
}

void TfrmTest::resumePoint()
{
    cur_ = preGood_ = preBad_ = dGood_ = dBad_ = nullptr;
    if (!goodFolder_->children.empty() && !badFolder_->children.empty()) {
        platform::IniFile ini(GetUserIniFile());
        cur_ = resolvePath(ini.readString(kSection, "sCurNode"), branchRoot_);
        preGood_ = resolvePath(ini.readString(kSection, "sPreNodeGood"), branchRoot_);
        preBad_ = resolvePath(ini.readString(kSection, "sPreNodeBad"), branchRoot_);
        dGood_ = resolvePath(ini.readString(kSection, "dNodeGood"), goodFolder_);
        dBad_ = resolvePath(ini.readString(kSection, "dNodeBad"), badFolder_);
    }
    if (!cur_ || !preGood_ || !preBad_ || !dGood_ || !dBad_) {
        fromScratch();
        mmoOutput->clear();
    }
}

void TfrmTest::btnStartClick()
{
    if (!branchRoot_ || !branchRoot_->parent || Running())
        return;
    btnStop->setEnabled(true);
    btnPause->setEnabled(true);
    btnStart->setEnabled(false);
    btnPause->setText(QString::fromStdString(LangStrings(17)));
    paused_ = false;
    tree_.EnsureGroupLoaded(branchRoot_);
    goodFolder_ = resultFolder(branchRoot_->caption + LangStrings(88));
    badFolder_ = resultFolder(branchRoot_->caption + LangStrings(89));
    resumePoint();
    InfoLbl->setText(QString::fromStdString(LangStrings(92)));
    GoLbl->show();
    if (stopped_) {
        fromScratch();
        stopped_ = false;
    }
    ++run_;
    nextChannel(run_);
}

void TfrmTest::nextChannel(unsigned run)
{
    if (run != run_ || !Running() || paused_ || !cur_)
        return;
    const int rootLevel = branchRoot_->level();
    for (cur_ = ChannelTreeModel::Next(cur_); cur_ && cur_->level() > rootLevel;
         cur_ = ChannelTreeModel::Next(cur_)) {
        if (IsChannelNode(cur_))
            break;
        place(dGood_, preGood_, goodFolder_);
        preGood_ = cur_;
        place(dBad_, preBad_, badFolder_);
        preBad_ = cur_;
    }
    if (!cur_ || cur_->level() <= rootLevel) {
        cur_ = nullptr;
        btnStopClick();
        InfoLbl->setText(QString::fromStdString(LangStrings(90)));
        if (ShowMessage)
            ShowMessage(LangStrings(90));
        close();
        return;
    }
    const QString path = QString::fromStdString(displayPath(cur_));
    NameLbl->SetCaption(path);
    NameLbl->setToolTip(path);
    id_ = cur_->value;
    SelectTableForId(rblData, id_);
    if (rblData.Open()) {
        if (!rblData.LoadByID(id_))
            WriteLog("Channel test: no record for id " + std::to_string(id_), true);
        rblData.Close();
    } else {
        rblData.ClearFields();
        WriteLog("Channel test: the table of id " + std::to_string(id_) + " cannot be opened", true);
    }
    locations_ = SplitList(rblData.VStreamURL);
    index_ = 0;
    recordFormat_ = formatOf(rblData.VFormat);
    if (locations_.empty()) {
        attemptFailed(run_);
        return;
    }
    startAttempt();
}

void TfrmTest::startAttempt()
{
    tmrCheck->stop();
    const unsigned run = run_;
    const ChannelAttempt::Outcome outcome = attempt_->Start(locations_[index_], recordFormat_);
    if (outcome == ChannelAttempt::Outcome::Overtaken)
        return; // the Stop, pause or start that came meanwhile has the run now
    if (outcome == ChannelAttempt::Outcome::Started) {
        attemptRunning_ = true;
        tmrCheck->start();
        return;
    }
    // Counted as a failed attempt; queued, so that a channel of many dead entries is no deep call.
    attemptRunning_ = false;
    QMetaObject::invokeMethod(
        this, [this, run] { attemptFailed(run); }, Qt::QueuedConnection);
}

void TfrmTest::engineState(int state)
{
    if (!attemptRunning_)
        return;
    if (state == psPlaying)
        channelGood();
    else if (state == psEngineError)
        attemptFailed(run_);
}

void TfrmTest::tick()
{
    if (!attemptRunning_)
        return;
    if (attempt_->ElapsedSeconds() > kTimeoutSeconds) {
        attempt_->Stop();
        attemptFailed(run_);
        return;
    }
    dots_ = (dots_ + 1) % 7;
    GoLbl->setText(QString(dots_, '.'));
}

void TfrmTest::channelGood()
{
    tmrCheck->stop();
    attemptRunning_ = false;
    if (stopped_ || paused_)
        return;
    const int seconds = attempt_->ElapsedSeconds();
    const int bitRate = attempt_->BitRate();
    addLine(LangStrings(88) + "\t" + std::to_string(seconds));
    if (id_ > kLastSystemId)
        saveLearned(seconds, bitRate);
    attempt_->Stop();
    place(dGood_, preGood_, goodFolder_);
    preGood_ = cur_;
    const unsigned run = run_;
    QMetaObject::invokeMethod(
        this, [this, run] { nextChannel(run); }, Qt::QueuedConnection);
}

void TfrmTest::attemptFailed(unsigned run)
{
    tmrCheck->stop();
    attemptRunning_ = false;
    if (run != run_ || stopped_ || paused_ || !cur_)
        return;
    if (index_ + 1 < locations_.size()) {
        ++index_;
        startAttempt();
        return;
    }
    addLine(LangStrings(89) + "\t" + std::to_string(locations_.empty() ? 0 : attempt_->ElapsedSeconds()));
    if (id_ > kLastSystemId)
        saveBad();
    place(dBad_, preBad_, badFolder_);
    preBad_ = cur_;
    index_ = 0;
    QMetaObject::invokeMethod(
        this, [this, run] { nextChannel(run); }, Qt::QueuedConnection);
}

void TfrmTest::addLine(const std::string &result)
{
    std::string line = std::to_string(id_) + "\t" + cur_->caption + "\t" + result + "\t" +
                       std::to_string(locations_.empty() ? 0 : index_ + 1) + "/" +
                       std::to_string(locations_.size());
    mmoOutput->appendPlainText(QString::fromStdString(line));
}

void TfrmTest::saveLearned(int seconds, int bitRate)
{
    SelectTableForId(rblData, id_);
    if (!rblData.Open() || !rblData.LoadByID(id_)) {
        rblData.Close();
        WriteLog("Channel test: the result of id " + std::to_string(id_) + " was not saved", true);
        return;
    }
    bool changed = false;
    auto set = [&changed](std::string &field, const std::string &value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    set(rblData.VValidity, seconds <= 9 ? "4" : seconds >= 30 ? "2" : "3");
    if (bitRate > 0)
        set(rblData.VSpeed, std::to_string(bitRate / 1000) + "K");
    if (locations_.size() > 1) {
        std::vector<std::string> ordered = locations_;
        std::rotate(ordered.begin(), ordered.begin() + long(index_), ordered.begin() + long(index_) + 1);
        set(rblData.VStreamURL, JoinList(ordered));
    }
    if (changed && !rblData.UpdateByID(id_))
        WriteLog("Channel test: the result of id " + std::to_string(id_) + " was not saved", true);
    rblData.Close();
}

void TfrmTest::saveBad()
{
    SelectTableForId(rblData, id_);
    if (rblData.Open() && rblData.LoadByID(id_) && rblData.VValidity != "1") {
        rblData.VValidity = "1";
        if (!rblData.UpdateByID(id_))
            WriteLog("Channel test: the result of id " + std::to_string(id_) + " was not saved", true);
    }
    rblData.Close();
}

void TfrmTest::place(ChannelNode *&destination, ChannelNode *previous, ChannelNode *folder)
{
    if (!destination || !previous || !folder || !cur_)
        return;
    const int level = cur_->level();
    ChannelNode *parent;
    if (level == previous->level()) {
        parent = destination->parent;
    } else if (level > previous->level()) {
        parent = destination;
    } else {
        ChannelNode *ancestor = destination;
        while (ancestor != folder && ancestor->parent && ancestor->level() > level)
            ancestor = ancestor->parent;
        parent = ancestor == folder ? folder : ancestor->parent;
    }
    // The result tree never grows outside its folder.
    if (!parent || !parent->isInside(folder))
        parent = folder;
    for (const auto &child : parent->children)
        if (child->value == cur_->value && child->caption == cur_->caption) {
            destination = child.get();
            resultsChanged_ = true;
            return;
        }
    auto node = std::make_unique<ChannelNode>();
    node->caption = cur_->caption;
    node->imageIndex = node->selectedIndex = cur_->imageIndex;
    node->stateIndex = cur_->stateIndex;
    node->value = cur_->value;
    destination = tree_.Model().Insert(parent, -1, std::move(node));
    resultsChanged_ = true;
}

void TfrmTest::finish()
{
    if (resultsChanged_ && goodFolder_ && badFolder_) {
        ChannelNode *goodTop = topOf(goodFolder_);
        ChannelNode *badTop = topOf(badFolder_);
        tree_.SaveGroup(goodTop);
        if (badFolder_->isTopLevel() || badTop != goodTop)
            tree_.SaveGroup(badTop);
        if (goodFolder_->isTopLevel() || badFolder_->isTopLevel())
            tree_.SaveTreeFiles();
    }
    writeKeys();
    resultsChanged_ = false;
}

void TfrmTest::writeKeys()
{
    if (!branchRoot_ || !goodFolder_ || !badFolder_)
        return;
    // A finished run keeps no current node, so that the next Go starts over.
    const std::string current = cur_ ? captionPath(previousNode(cur_), branchRoot_) : std::string();
    platform::IniFile ini(GetUserIniFile());
    ini.beginBatch();
    ini.writeString(kSection, "sCurNode", current);
    ini.writeString(kSection, "sPreNodeGood", captionPath(preGood_, branchRoot_));
    ini.writeString(kSection, "sPreNodeBad", captionPath(preBad_, branchRoot_));
    ini.writeString(kSection, "dNodeGood", captionPath(dGood_, goodFolder_));
    ini.writeString(kSection, "dNodeBad", captionPath(dBad_, badFolder_));
    if (!ini.endBatch())
        WriteLog("Channel test: the progress could not be written to " + GetUserIniFile(), true);
}

void TfrmTest::btnPauseClick()
{
    if (!Running())
        return;
    ++run_;
    if (!paused_) {
        paused_ = true;
        btnPause->setText(QString::fromStdString(LangStrings(91)));
        tmrCheck->stop();
        attemptRunning_ = false;
        GoLbl->hide();
        InfoLbl->setText(QString::fromStdString(LangStrings(36)));
        attempt_->Stop();
        finish();
        return;
    }
    paused_ = false;
    btnPause->setText(QString::fromStdString(LangStrings(17)));
    InfoLbl->setText(QString::fromStdString(LangStrings(92)));
    GoLbl->show();
    // The interrupted channel is tested again.
    if (cur_ && cur_ != branchRoot_)
        cur_ = previousNode(cur_);
    nextChannel(run_);
}

void TfrmTest::btnStopClick()
{
    ++run_;
    showIdle(35);
    tmrCheck->stop();
    attemptRunning_ = false;
    stopped_ = true;
    paused_ = false;
    attempt_->Stop();
    finish();
}

void TfrmTest::nodeRemoving(ChannelNode *node)
{
    bool held = false;
    for (ChannelNode **p :
         {&branchRoot_, &goodFolder_, &badFolder_, &cur_, &preGood_, &preBad_, &dGood_, &dBad_})
        if (*p && (*p)->isInside(node)) {
            *p = nullptr;
            held = true;
        }
    if (held)
        abandon("a node of the run was removed");
}

void TfrmTest::abandon(const char *why)
{
    if (!Running())
        return;
    ++run_;
    tmrCheck->stop();
    attemptRunning_ = false;
    attempt_->Stop();
    cur_ = nullptr;
    WriteLog(std::string("Channel test stopped: ") + why, true);
    showIdle(35);
    stopped_ = true;
    paused_ = false;
}

void TfrmTest::closeEvent(QCloseEvent *event)
{
    if (Running()) {
        if (!AskQuestion || !AskQuestion(LangStrings(87))) {
            event->ignore();
            return;
        }
        btnStopClick();
    }
    attempt_->ReleaseEngine();
    QWidget::closeEvent(event);
}

} // namespace ferlio
