/*
 * Keeps a column of radio buttons whose ids in the button group equal their positions in the item
 * list. The item methods look buttons up by that id, so setItems must number them from 0 without
 * gaps.
 */
#include "foundation/controls/radio_group.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ferlio {

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent)
{
    new QVBoxLayout(this);
    // idClicked comes from clicks, so setItemIndex changes the choice without sending
    // itemIndexChanged.
    connect(&buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::itemIndexChanged);
}

void TRadioGroup::setItems(const QStringList &items)
{
    const int checked = itemIndex();
    for (QAbstractButton *button : buttons_.buttons()) {
        buttons_.removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        buttons_.addButton(button, i);
        layout()->addWidget(button);
    }
    // Restores the choice by position, not by text. If the new list is too short, nothing is
    // checked.
    setItemIndex(checked);
}

QStringList TRadioGroup::items() const
{
    QStringList texts;
    for (int i = 0; i < itemCount(); ++i)
        texts << buttons_.button(i)->text();
    return texts;
}

int TRadioGroup::itemCount() const
{
    return int(buttons_.buttons().size());
}

void TRadioGroup::setItemText(int index, const QString &text)
{
    if (QAbstractButton *button = buttons_.button(index))
        button->setText(text);
}

int TRadioGroup::itemIndex() const
{
    return buttons_.checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *button = buttons_.button(index))
        button->setChecked(true);
}

} // namespace ferlio
