#pragma once

// The main window's parts as the language files name them: its labels, its main menu and that
// menu's items and submenus. A missing part throws, which fails the test.

#include "mainwindow/main_window.h"

#include <QAction>
#include <QMenu>

#include <stdexcept>
#include <string>

namespace ferlio::testing {

template <class T> T &namedChild(const QObject &parent, const char *name)
{
    T *child = parent.findChild<T *>(name, Qt::FindDirectChildrenOnly);
    if (!child)
        throw std::logic_error(std::string("no part named ") + name);
    return *child;
}

inline QMenu &mainMenu(const TfrmMain &main)
{
    return namedChild<QMenu>(main, "pmMainMenu");
}

inline QAction &menuItem(const TfrmMain &main, const char *name)
{
    return namedChild<QAction>(mainMenu(main), name);
}

inline QMenu &subMenu(const TfrmMain &main, const char *name)
{
    return namedChild<QMenu>(mainMenu(main), name);
}

} // namespace ferlio::testing
