#pragma once

// The editable location box of the open-location and data-update dialogs: its list is a history of
// locations, newest first, that changes only through putOnTop, and Enter in it sends entered()
// instead of reaching the dialog's default button. Each dialog loads and saves the history where it
// keeps it, at most kMaxHistory entries. Main thread only.

#include <QComboBox>
#include <QStringList>

namespace ferlio {

class LocationHistoryBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kMaxHistory = 10;

    explicit LocationHistoryBox(QWidget *parent = nullptr);

    // The entries, trimmed and without the blank ones, in place of the list; the typed text stays.
    void setHistory(const QStringList &entries);
    // The entries to save: the first kMaxHistory.
    QStringList history() const;
    // Moves (or puts) text on top of the list and selects it. False, and nothing done, for an empty text.
    bool putOnTop(const QString &text);

signals:
    void entered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace ferlio
