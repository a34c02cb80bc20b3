#include "crashreport/dialogs/dialog_geometry.h"

#include "crashreport/core/settings_files.h"

#include <cstdlib>

namespace crashtrap {

namespace {

constexpr const char *kSection = "Coordinates";

int readInt(const std::string &file, const std::string &key, int fallback)
{
    const std::string text = ReadIniString(file, kSection, key, "");
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != '\0' ? fallback : static_cast<int>(value);
}

std::vector<int> defaults(const std::string &prefix)
{
    if (prefix == "ColMod")
        return {130, 96, 175, 50, 54, 712, 80}; // handles have 16 digits
    if (prefix == "ColPro")
        return {48, 134, 232, 56, 57, 47, 52, 330};
    return {135, 92, 126, 126, 200, 61}; // addresses have 16 digits
}

} // namespace

TDialogGeometry LoadDialogGeometry(const std::string &iniFile, const QRect &work, int bottomArea)
{
    TDialogGeometry g;
    const int width = readInt(iniFile, "Width", 745);
    const int height = readInt(iniFile, "Height", 468);
    const int left = readInt(iniFile, "Left", work.left() + (work.width() - width) / 2);
    const int top = readInt(iniFile, "Top", work.top() + (work.height() - height - bottomArea) / 2);
    g.Rect = QRect(left, top, width, height);
    if (!work.contains(g.Rect.adjusted(0, 0, 0, bottomArea)))
        g.Rect.moveTo(work.left() + (work.width() - width) / 2,
                      work.top() + (work.height() - height - bottomArea) / 2);
    g.WindowsState = readInt(iniFile, "WindowsState", 1);
    if (g.WindowsState != 3 && g.WindowsState != 6)
        g.WindowsState = 1;
    return g;
}

void SaveDialogGeometry(const std::string &iniFile, const TDialogGeometry &g, bool sizeRemembered)
{
    if (sizeRemembered && g.WindowsState == 1) {
        WriteIniString(iniFile, kSection, "Width", std::to_string(g.Rect.width()));
        WriteIniString(iniFile, kSection, "Height", std::to_string(g.Rect.height()));
        WriteIniString(iniFile, kSection, "Left", std::to_string(g.Rect.left()));
        WriteIniString(iniFile, kSection, "Top", std::to_string(g.Rect.top()));
    }
    WriteIniString(iniFile, kSection, "WindowsState", std::to_string(g.WindowsState));
}

std::vector<int> LoadColumnWidths(const std::string &iniFile, const std::string &prefix)
{
    std::vector<int> widths = defaults(prefix);
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = readInt(iniFile, prefix + std::to_string(i), widths[i]);
    return widths;
}

void SaveColumnWidths(const std::string &iniFile, const std::string &prefix, const std::vector<int> &widths)
{
    for (std::size_t i = 0; i < widths.size(); ++i)
        WriteIniString(iniFile, kSection, prefix + std::to_string(i), std::to_string(widths[i]));
}

std::string LoadUserEmail(const std::string &iniFile)
{
    return ReadIniString(iniFile, "User", "Email", "");
}

void SaveUserEmail(const std::string &iniFile, const std::string &email)
{
    WriteIniString(iniFile, "User", "Email", email);
}

} // namespace crashtrap
