#pragma once

// The per-user settings store that stands in for the registry of the current user: one INI file
// under $XDG_CONFIG_HOME/Ferlio/ (~/.config/Ferlio/ when the variable is unset or not absolute),
// where a key path such as "Software\\Microsoft\\MediaPlayer\\Preferences" is a section and a
// value name is a key. Every call opens the file, does one operation and closes it again, like the
// registry helpers it replaces: readers give the default on any failure, writers return false on
// failure, with a log line. Any thread may call; concurrent writers of one file are serialised.
//
// The start-at-login entry ("Run" key) is an XDG autostart file,
// $XDG_CONFIG_HOME/autostart/<name>.desktop.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder that holds the store, with a trailing '/'.
std::string settingsFolder();

class SettingsStore {
public:
    explicit SettingsStore(std::string fileName = "registry.ini");

    std::string path() const;

    std::optional<std::string> readString(std::string_view keyPath, std::string_view name) const;
    std::string readString(std::string_view keyPath, std::string_view name, std::string_view def) const;
    int readInteger(std::string_view keyPath, std::string_view name, int def) const;
    bool writeString(std::string_view keyPath, std::string_view name, std::string_view value);
    bool writeInteger(std::string_view keyPath, std::string_view name, int value);
    bool deleteValue(std::string_view keyPath, std::string_view name);

private:
    std::string fileName_;
};

// The autostart entry named name starts command at login. Returns false on failure, with a log
// line.
bool setAutostart(const std::string &name, const std::string &command, bool enabled);
bool autostartEnabled(const std::string &name);

} // namespace platform
