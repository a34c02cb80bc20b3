#pragma once

// TfrmTreeGenerator, the tree generator: "Go" builds a new group before the playlist's selected
// node from the channel tables, classifying the channels by up to five record fields into nested
// sub-groups. The loop processes pending messages at every record; closing the window while it runs
// asks whether to abort. While the window is shown the generated root and its ancestors may not be
// removed. Main thread only.

#include "channels/channel_tree.h"

#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ferlio {

class TRadioTable;

class TfrmTreeGenerator : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTreeGenerator(ChannelTree &tree, QWidget *parent = nullptr);

    // Level item indexes: 0 None, 1 Genre, 2 Language, 3 Country/Region, 4 State/Province, 5 City,
    // 6 Format (its description text), 7 Speed, 8 Validity (its description text).
    static std::string ClassifyValue(const TRadioTable &table, int item);

    void Go();
    bool HoldsNode(const ChannelNode *node) const;
    ChannelNode *GeneratedRoot() const { return root_; }
    // While "Go" runs (its button is disabled).
    bool Running() const;
    void Cancel() { cancel_ = true; }
    bool Cancelled() const { return cancel_; }

    // The abort question (true: abort) and the success message; message boxes unless replaced.
    std::function<bool(const std::string &)> askAbort;
    std::function<void(const std::string &)> showMessage;

    QLineEdit *edtGroup;
    QComboBox *cbbLevel[5];
    QComboBox *cbbTable;
    QPushButton *btnStart;
    QProgressBar *pbProBar;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setInputsEnabled(bool enabled);
    ChannelNode *insertRoot();
    void addChannel(ChannelNode *parent, const TRadioTable &table);

    ChannelTree &tree_;
    ChannelNode *root_ = nullptr;
    bool cancel_ = false;
};

} // namespace ferlio
