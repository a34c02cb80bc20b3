#pragma once

// The detailed dialog's place, size, show state and column widths, and the user's e-mail address, kept
// in CrashTrap.ini. A stored rectangle that does not lie inside the work area is centred instead.

#include <QRect>
#include <string>
#include <vector>

namespace crashtrap {

struct TDialogGeometry {
    QRect Rect;           // without the bottom check-box area
    int WindowsState = 1; // 1 normal, 3 maximised, 6 minimised
};

TDialogGeometry LoadDialogGeometry(const std::string &iniFile, const QRect &workArea, int bottomArea);
// Width, height, left and top only in state 1 with a remembered size; the state always.
void SaveDialogGeometry(const std::string &iniFile, const TDialogGeometry &geometry, bool sizeRemembered);

// Col0.. (call stack), ColMod0.. and ColPro0.. with their defaults.
std::vector<int> LoadColumnWidths(const std::string &iniFile, const std::string &prefix);
void SaveColumnWidths(const std::string &iniFile, const std::string &prefix, const std::vector<int> &widths);

std::string LoadUserEmail(const std::string &iniFile);
void SaveUserEmail(const std::string &iniFile, const std::string &email);

} // namespace crashtrap
