#pragma once

// A group box of radio buttons made from a list of item texts, one checked at a time. Language
// files translate its caption and its items. Main thread only.

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace ferlio {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    QStringList items() const;
    int itemCount() const;
    void setItemText(int index, const QString &text);

    // -1 when none is checked.
    int itemIndex() const;
    void setItemIndex(int index);

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup buttons_;
};

} // namespace ferlio
