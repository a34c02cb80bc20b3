#pragma once

// Widgets made under a parent with the object name that the language file and tests find them by.

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace ferlio::form {

template <typename Widget> Widget *named(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name);
    return widget;
}

template <typename Widget> Widget *named(QWidget *parent, const char *name, const QString &caption)
{
    auto *widget = named<Widget>(parent, name);
    widget->setText(caption);
    return widget;
}

inline QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    return named<QPushButton>(parent, name, caption);
}

inline QLabel *label(QWidget *parent, const char *name, const QString &caption)
{
    return named<QLabel>(parent, name, caption);
}

} // namespace ferlio::form
