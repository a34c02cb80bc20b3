#pragma once

// The single running instance of a normal start. A later start hands over to it (the running
// instance's main window comes to the front) and ends. Main thread.

#include "platform/instance/single_instance.h"

class QWidget;

namespace ferlio {

// The name that the lock file and the socket carry.
extern const char *const kInstanceName;

// Brings the main window to the front: shown, restored from minimized, raised and activated.
void ShowAndRaise(QWidget &mainWindow);

// Routes the show-instance message of later starts to ShowAndRaise of mainWindow.
void ConnectShowInstance(platform::SingleInstance &instance, QWidget &mainWindow);

} // namespace ferlio
