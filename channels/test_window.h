#pragma once

// TfrmTest, the channel tester: plays every channel of a branch of the channel tree in turn, muted,
// and sorts it into a "-Good" and a "-Bad" result group beside the branch, mirroring the branch's
// sub-groups. A channel is good when one of its locations reaches the playing state; a location
// fails on an engine error, after 120 whole seconds, or when it cannot start at all. What a user
// channel taught (validity from the start time, speed from the bit rate, the working location
// first, or "bad") is written back to the user table; system channels are never written.
//
// Progress is kept in User.ini [frmTest] as caption paths, so that a run paused, stopped or cut
// short by the program's end resumes where it stopped. Each channel and each attempt is a step of
// the event loop, so the windows stay responsive for runs of any length. The nodes the run holds
// may not be removed while the window is shown (IsNodeInUse); a tree reload meanwhile ends the
// run. Main thread only.

#include "channels/channel_tree.h"
#include "channels/radio_table.h"
#include "channels/tester_attempt.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ferlio {

class TScrollLabel;

class TfrmTest : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTest(ChannelTree &tree, QWidget *parent = nullptr);
    ~TfrmTest() override;

    // Shows the window for the branch whose root is the playlist's selected node.
    void ShowFor(ChannelNode *branchRoot);
    // Whether node is, or is an ancestor of, a node the shown tester holds.
    bool IsNodeInUse(const ChannelNode *node) const;
    bool Running() const;
    bool Paused() const { return paused_; }

    void btnStartClick();
    void btnPauseClick();
    // Also called by the main window at shutdown.
    void btnStopClick();

    ChannelNode *BranchRoot() const { return branchRoot_; }
    ChannelNode *GoodFolder() const { return goodFolder_; }
    ChannelNode *BadFolder() const { return badFolder_; }
    ChannelAttempt &Attempt() { return *attempt_; }

    // Seconds after which a location that has not started playing fails.
    static constexpr int kTimeoutSeconds = 120;

    QLabel *InfoLbl;
    QLabel *GoLbl;
    TScrollLabel *NameLbl;
    QPushButton *btnStart;
    QPushButton *btnPause;
    QPushButton *btnStop;
    QPlainTextEdit *mmoOutput;
    QWidget *pnlStretch;
    TRadioTable rblData;
    QTimer *tmrCheck;

    // "Done!" at the end of a run, and the close question; message boxes unless replaced.
    std::function<void(const std::string &)> ShowMessage;
    std::function<bool(const std::string &)> AskQuestion;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ChannelNode *resultFolder(const std::string &caption);
    void fromScratch();
    void resumePoint();
    void nextChannel(unsigned run);
    void startAttempt();
    void engineState(int state);
    void tick();
    void channelGood();
    void attemptFailed(unsigned run);
    void place(ChannelNode *&destination, ChannelNode *previous, ChannelNode *folder);
    void addLine(const std::string &result);
    void saveLearned(int seconds, int bitRate);
    void saveBad();
    void finish();
    void writeKeys();
    void nodeRemoving(ChannelNode *node);
    void abandon(const char *why);
    void showIdle(int infoText);

    ChannelTree &tree_;
    std::unique_ptr<ChannelAttempt> attempt_;
    ChannelNode *branchRoot_ = nullptr;
    ChannelNode *goodFolder_ = nullptr;
    ChannelNode *badFolder_ = nullptr;
    ChannelNode *cur_ = nullptr;
    ChannelNode *preGood_ = nullptr;
    ChannelNode *preBad_ = nullptr;
    ChannelNode *dGood_ = nullptr;
    ChannelNode *dBad_ = nullptr;
    int id_ = 0;
    std::vector<std::string> locations_;
    size_t index_ = 0;
    char recordFormat_ = '0';
    bool attemptRunning_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    bool resultsChanged_ = false;
    int dots_ = 0;
    // A new number for every Go, Continue, Pause and Stop; queued steps of an older one are dropped.
    unsigned run_ = 0;
};

} // namespace ferlio
