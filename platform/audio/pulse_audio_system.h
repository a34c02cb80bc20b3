#pragma once

// AudioSystem over a PulseAudio server (also PipeWire's Pulse service), reached as libpulse finds it
// (PULSE_SERVER, else the user's session). The connection is made on first use and kept; a lost
// connection is made again by the next call.

#include "platform/audio/audio_system.h"

#include <memory>

namespace platform {

class PulseAudioSystem : public AudioSystem {
public:
    PulseAudioSystem();
    ~PulseAudioSystem() override;
    PulseAudioSystem(const PulseAudioSystem &) = delete;
    PulseAudioSystem &operator=(const PulseAudioSystem &) = delete;

    std::optional<AudioServerInfo> serverInfo() override;
    std::vector<AudioSourceInfo> sources() override;
    std::optional<AudioSourceInfo> source(const std::string &name) override;
    bool setSourceVolume(const std::string &name, std::uint32_t left, std::uint32_t right) override;
    bool setSourcePort(const std::string &name, const std::string &port) override;
    bool setSourceMute(const std::string &name, bool mute) override;
    void setChangeHandler(std::function<void()> handler) override;

    // Whether a server answers now (tests skip without one).
    static bool serverReachable();

private:
    struct Connection;
    bool connected();

    std::unique_ptr<Connection> connection_;
    std::function<void()> changeHandler_;
};

} // namespace platform
