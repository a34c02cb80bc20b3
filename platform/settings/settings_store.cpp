#include "platform/settings/settings_store.h"

#include "platform/diag/problem_log.h"
#include "platform/fs/files.h"
#include "platform/ini/ini_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

std::mutex storeMutex;

std::string configHome()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/";
    const char *home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config/";
}

bool ensureFolder(const std::string &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        logProblem("Cannot create " + folder + ": " + ec.message());
        return false;
    }
    return true;
}

std::string autostartFile(const std::string &name)
{
    return configHome() + "autostart/" + name + ".desktop";
}

// Desktop entry values: a command with blanks or quotes is quoted as the XDG spec asks.
std::string quoteExec(const std::string &command)
{
    std::string out = "\"";
    for (char c : command) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\";
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string settingsFolder()
{
    return configHome() + "Ferlio/";
}

SettingsStore::SettingsStore(std::string fileName) : fileName_(std::move(fileName)) {}

std::string SettingsStore::path() const
{
    return settingsFolder() + fileName_;
}

std::optional<std::string> SettingsStore::readString(std::string_view keyPath, std::string_view name) const
{
    std::lock_guard lock(storeMutex);
    IniFile ini(path());
    if (!ini.valueExists(keyPath, name))
        return std::nullopt;
    return ini.readString(keyPath, name);
}

std::string SettingsStore::readString(std::string_view keyPath, std::string_view name,
                                      std::string_view def) const
{
    return readString(keyPath, name).value_or(std::string(def));
}

int SettingsStore::readInteger(std::string_view keyPath, std::string_view name, int def) const
{
    std::lock_guard lock(storeMutex);
    return IniFile(path()).readInteger(keyPath, name, def);
}

bool SettingsStore::writeString(std::string_view keyPath, std::string_view name, std::string_view value)
{
    std::lock_guard lock(storeMutex);
    if (!ensureFolder(settingsFolder()))
        return false;
    return IniFile(path()).writeString(keyPath, name, value);
}

bool SettingsStore::writeInteger(std::string_view keyPath, std::string_view name, int value)
{
    return writeString(keyPath, name, std::to_string(value));
}

bool SettingsStore::deleteValue(std::string_view keyPath, std::string_view name)
{
    std::lock_guard lock(storeMutex);
    IniFile ini(path());
    if (!ini.valueExists(keyPath, name))
        return true;
    return ini.deleteKey(keyPath, name);
}

bool setAutostart(const std::string &name, const std::string &command, bool enabled)
{
    const std::string file = autostartFile(name);
    if (!enabled) {
        if (unlink(file.c_str()) != 0 && errno != ENOENT) {
            logProblem("Cannot remove " + file + ": " + std::strerror(errno));
            return false;
        }
        return true;
    }
    if (!ensureFolder(configHome() + "autostart/"))
        return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + quoteExec(command) +
                        "\nX-GNOME-Autostart-enabled=true\n";
    return writeFileAtomically(file, entry);
}

bool autostartEnabled(const std::string &name)
{
    return access(autostartFile(name).c_str(), F_OK) == 0;
}

} // namespace platform
