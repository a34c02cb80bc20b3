#pragma once

// TMyListBox: a list box that tells its owner whenever its vertical scroll position may have
// changed, so that a skinned scroll bar can follow. Positions are item indexes. Main thread only.

#include <QListWidget>

namespace ferlio {

class TMyListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TMyListBox(QWidget *parent = nullptr);

    // The index of the first visible item, and the greatest it can be:
    // scroll range maximum (count - 1) minus (client height / item height) + 1, at least 0.
    int topIndex() const;
    int maxTopIndex() const;

signals:
    void OnVertScroll(int position, int maxTopIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void notify();
};

} // namespace ferlio
