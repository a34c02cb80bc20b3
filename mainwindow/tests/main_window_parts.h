#pragma once

// The main window's parts as the language files name them: its labels, its timer, its main menu and
// that menu's items and submenus; and the press and release of its face as the window system
// delivers them. A missing part throws, which fails the test.

#include "mainwindow/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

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

// The 1000 ms timer that drives the main timer.
inline const QTimer &checkTimer(const TfrmMain &main)
{
    return namedChild<QTimer>(main, "tmrCheck");
}

// The number shown on number button index (0..9), lblNum1..10.
inline QString numberShown(const TfrmMain &main, int index)
{
    return namedChild<QLabel>(main, ("lblNum" + std::to_string(index + 1)).c_str()).text();
}

// The left button pressed and released on the face, in window coordinates.
inline void pressFace(TfrmMain &main, QPoint at)
{
    QTest::mousePress(&main, Qt::LeftButton, {}, at);
}

inline void releaseFace(TfrmMain &main, QPoint at)
{
    QTest::mouseRelease(&main, Qt::LeftButton, {}, at);
}

} // namespace ferlio::testing
