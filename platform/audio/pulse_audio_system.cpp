#include "platform/audio/pulse_audio_system.h"

#include "platform/audio/pulse_library.h"
#include "platform/audio/pulse_volume.h"
#include "platform/diag/problem_log.h"

#include <algorithm>

namespace platform {

std::string monitorSourceOf(const std::string &sinkName)
{
    return sinkName + ".monitor";
}

namespace {

AudioSourceInfo toSourceInfo(const pa_source_info &info)
{
    AudioSourceInfo source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : source.name;
    source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    for (std::uint32_t i = 0; i < info.n_ports; ++i)
        source.ports.push_back({info.ports[i]->name, info.ports[i]->description ? info.ports[i]->description
                                                                                : info.ports[i]->name});
    source.activePort = info.active_port ? info.active_port->name : "";
    source.channels = info.sample_spec.channels;
    source.rate = static_cast<int>(info.sample_spec.rate);
    for (int c = 0; c < info.volume.channels; ++c)
        source.volume.push_back(levelFromPulseVolume(info.volume.values[c]));
    source.mute = info.mute != 0;
    return source;
}

} // namespace

struct PulseAudioSystem::Connection {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    std::function<void()> *changeHandler = nullptr;

    ~Connection()
    {
        if (loop)
            Pulse().threaded_mainloop_stop(loop);
        if (context) {
            Pulse().context_disconnect(context);
            Pulse().context_unref(context);
        }
        if (loop)
            Pulse().threaded_mainloop_free(loop);
    }

    bool ready() const { return context && Pulse().context_get_state(context) == PA_CONTEXT_READY; }

    static void stateChanged(pa_context *, void *userdata)
    {
        Pulse().threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(userdata), 0);
    }

    static void sourceEvent(pa_context *, pa_subscription_event_type_t, std::uint32_t, void *userdata)
    {
        auto *self = static_cast<Connection *>(userdata);
        if (self->changeHandler && *self->changeHandler)
            (*self->changeHandler)();
    }

    bool open()
    {
        loop = Pulse().threaded_mainloop_new();
        if (!loop)
            return false;
        context = Pulse().context_new(Pulse().threaded_mainloop_get_api(loop), "Ferlio");
        if (!context)
            return false;
        Pulse().context_set_state_callback(context, &Connection::stateChanged, loop);
        Pulse().context_set_subscribe_callback(context, &Connection::sourceEvent, this);
        if (Pulse().context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            Pulse().threaded_mainloop_start(loop) < 0)
            return false;
        Pulse().threaded_mainloop_lock(loop);
        for (;;) {
            const pa_context_state_t state = Pulse().context_get_state(context);
            if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state))
                break;
            Pulse().threaded_mainloop_wait(loop);
        }
        const bool ok = ready();
        if (ok)
            Pulse().operation_unref(
                Pulse().context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
        Pulse().threaded_mainloop_unlock(loop);
        return ok;
    }

    // Runs one request and waits for its end; the loop lock is held around start.
    template <typename Start> bool run(Start start)
    {
        Pulse().threaded_mainloop_lock(loop);
        pa_operation *op = start();
        if (!op) {
            Pulse().threaded_mainloop_unlock(loop);
            return false;
        }
        while (Pulse().operation_get_state(op) == PA_OPERATION_RUNNING && ready())
            Pulse().threaded_mainloop_wait(loop);
        const bool done = Pulse().operation_get_state(op) == PA_OPERATION_DONE;
        Pulse().operation_unref(op);
        Pulse().threaded_mainloop_unlock(loop);
        return done;
    }
};

namespace {

struct Reply {
    explicit Reply(pa_threaded_mainloop *mainloop) : loop(mainloop) {}
    pa_threaded_mainloop *loop;
    bool success = false;
    std::vector<AudioSourceInfo> sources;
    AudioServerInfo server;
};

void sourceListed(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *reply = static_cast<Reply *>(userdata);
    if (eol == 0 && info)
        reply->sources.push_back(toSourceInfo(*info));
    else
        Pulse().threaded_mainloop_signal(reply->loop, 0);
}

void serverListed(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *reply = static_cast<Reply *>(userdata);
    if (info) {
        reply->server.defaultSink = info->default_sink_name ? info->default_sink_name : "";
        reply->server.defaultSource = info->default_source_name ? info->default_source_name : "";
        reply->success = true;
    }
    Pulse().threaded_mainloop_signal(reply->loop, 0);
}

void requestDone(pa_context *, int success, void *userdata)
{
    auto *reply = static_cast<Reply *>(userdata);
    reply->success = success != 0;
    Pulse().threaded_mainloop_signal(reply->loop, 0);
}

} // namespace

PulseAudioSystem::PulseAudioSystem() = default;

PulseAudioSystem::~PulseAudioSystem() = default;

bool PulseAudioSystem::connected()
{
    if (connection_ && connection_->ready())
        return true;
    if (!LoadPulseLibrary()) {
        logProblem(std::string("PulseAudio: cannot connect: ") + kPulseMissing);
        return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->changeHandler = &changeHandler_;
    if (connection_->open())
        return true;
    const char *why =
        connection_->context ? Pulse().strerror(Pulse().context_errno(connection_->context)) : "no memory";
    logProblem(std::string("PulseAudio: cannot connect: ") + why);
    connection_.reset();
    return false;
}

std::optional<AudioServerInfo> PulseAudioSystem::serverInfo()
{
    if (!connected())
        return std::nullopt;
    Reply reply(connection_->loop);
    connection_->run(
        [&] { return Pulse().context_get_server_info(connection_->context, &serverListed, &reply); });
    if (!reply.success)
        return std::nullopt;
    return reply.server;
}

std::vector<AudioSourceInfo> PulseAudioSystem::sources()
{
    if (!connected())
        return {};
    Reply reply(connection_->loop);
    if (!connection_->run([&] {
            return Pulse().context_get_source_info_list(connection_->context, &sourceListed, &reply);
        }))
        logProblem("PulseAudio: the source list was not read");
    return reply.sources;
}

std::optional<AudioSourceInfo> PulseAudioSystem::source(const std::string &name)
{
    if (!connected())
        return std::nullopt;
    Reply reply(connection_->loop);
    connection_->run([&] {
        return Pulse().context_get_source_info_by_name(connection_->context, name.c_str(), &sourceListed,
                                                       &reply);
    });
    if (reply.sources.empty())
        return std::nullopt;
    return reply.sources.front();
}

bool PulseAudioSystem::setSourceVolume(const std::string &name, std::uint32_t left, std::uint32_t right)
{
    const std::optional<AudioSourceInfo> info = source(name);
    if (!info) {
        logProblem("PulseAudio: no source \"" + name + "\" to set the volume of");
        return false;
    }
    pa_cvolume volume;
    Pulse().cvolume_init(&volume);
    volume.channels = static_cast<std::uint8_t>(std::max(1, info->channels));
    for (int c = 0; c < volume.channels; ++c)
        volume.values[c] = pulseVolumeFromLevel(c == 0 ? left : right);
    Reply reply(connection_->loop);
    connection_->run([&] {
        return Pulse().context_set_source_volume_by_name(connection_->context, name.c_str(), &volume,
                                                         &requestDone, &reply);
    });
    if (!reply.success)
        logProblem("PulseAudio: the volume of \"" + name + "\" was not set");
    return reply.success;
}

bool PulseAudioSystem::setSourcePort(const std::string &name, const std::string &port)
{
    if (!connected())
        return false;
    Reply reply(connection_->loop);
    connection_->run([&] {
        return Pulse().context_set_source_port_by_name(connection_->context, name.c_str(), port.c_str(),
                                                       &requestDone, &reply);
    });
    if (!reply.success)
        logProblem("PulseAudio: the port \"" + port + "\" of \"" + name + "\" was not chosen");
    return reply.success;
}

bool PulseAudioSystem::setSourceMute(const std::string &name, bool mute)
{
    if (!connected())
        return false;
    Reply reply(connection_->loop);
    connection_->run([&] {
        return Pulse().context_set_source_mute_by_name(connection_->context, name.c_str(), mute ? 1 : 0,
                                                       &requestDone, &reply);
    });
    if (!reply.success)
        logProblem("PulseAudio: the mute of \"" + name + "\" was not set");
    return reply.success;
}

void PulseAudioSystem::setChangeHandler(std::function<void()> handler)
{
    if (connection_) {
        Pulse().threaded_mainloop_lock(connection_->loop);
        changeHandler_ = std::move(handler);
        Pulse().threaded_mainloop_unlock(connection_->loop);
    } else {
        changeHandler_ = std::move(handler);
    }
    connected();
}

bool PulseAudioSystem::serverReachable()
{
    PulseAudioSystem system;
    return system.serverInfo().has_value();
}

} // namespace platform
