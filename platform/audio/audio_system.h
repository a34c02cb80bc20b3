#pragma once

// The sound server as the recorder sees it: the capture sources (hardware inputs and the monitors of
// the outputs, which carry "what plays"), their volumes and ports, and the server's defaults.
//
// Volumes are 0..65535 per channel, 65535 being the server's 100 %. Lists come in the server's
// order. Calls block until the server answers; they return false, an empty list or nothing when it
// cannot be reached or refuses, with a log line. The change handler runs on a thread of the
// implementation and must only hand the news over (post it). One object may be used from any one
// thread at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AudioPort {
    std::string name;
    std::string description;
};

struct AudioSourceInfo {
    std::uint32_t index = 0;
    std::string name;        // the server's name, used to address the source
    std::string description; // the name people see
    bool isMonitor = false;  // the monitor of an output
    std::vector<AudioPort> ports;
    std::string activePort;
    int channels = 2;
    int rate = 44100;
    std::vector<std::uint32_t> volume; // per channel, 0..65535
    bool mute = false;
};

struct AudioServerInfo {
    std::string defaultSink;
    std::string defaultSource;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    virtual std::optional<AudioServerInfo> serverInfo() = 0;
    virtual std::vector<AudioSourceInfo> sources() = 0;
    virtual std::optional<AudioSourceInfo> source(const std::string &name) = 0;
    // right is used for the second and every further channel.
    virtual bool setSourceVolume(const std::string &name, std::uint32_t left, std::uint32_t right) = 0;
    virtual bool setSourcePort(const std::string &name, const std::string &port) = 0;
    virtual bool setSourceMute(const std::string &name, bool mute) = 0;
    // Called after any source is added, removed or changed; an empty function stops the news.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// The monitor source of an output sink: "<sink>.monitor".
std::string monitorSourceOf(const std::string &sinkName);

} // namespace platform
