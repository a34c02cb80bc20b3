#include "platform/media/mpv_core.h"

#include "platform/diag/problem_log.h"
#include "platform/media/mpv_library.h"
#include "platform/text/ascii_text.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <clocale>

namespace platform {
namespace {

MpvEvent::EndReason endReason(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return MpvEvent::EndReason::Eof;
    case MPV_END_FILE_REASON_STOP:
        return MpvEvent::EndReason::Stop;
    case MPV_END_FILE_REASON_QUIT:
        return MpvEvent::EndReason::Quit;
    case MPV_END_FILE_REASON_REDIRECT:
        return MpvEvent::EndReason::Redirect;
    default:
        return MpvEvent::EndReason::Error;
    }
}

std::map<std::string, std::string> textMap(const mpv_node &node)
{
    std::map<std::string, std::string> map;
    if (node.format != MPV_FORMAT_NODE_MAP)
        return map;
    for (int i = 0; i < node.u.list->num; ++i) {
        if (node.u.list->values[i].format != MPV_FORMAT_STRING)
            continue;
        map[platform::lowerAscii(node.u.list->keys[i])] = node.u.list->values[i].u.string;
    }
    return map;
}

// Called by mpv on its own threads: only schedule work for the object's thread.
void onWakeup(void *ctx)
{
    auto *core = static_cast<MpvCore *>(ctx);
    QMetaObject::invokeMethod(core, "drain", Qt::QueuedConnection);
}

void onRenderUpdate(void *ctx)
{
    auto *core = static_cast<MpvCore *>(ctx);
    QMetaObject::invokeMethod(core, "frameReady", Qt::QueuedConnection);
}

// Loaded by create before any core exists.
const MpvLibrary &api()
{
    return *LoadMpvLibrary();
}

} // namespace

MpvCore::MpvCore(mpv_handle *handle) : handle_(handle) {}

std::unique_ptr<MpvCore> MpvCore::create(const MpvOptions &options)
{
    if (!LoadMpvLibrary())
        return nullptr;
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = api().create();
    if (!handle) {
        logProblem("mpv: mpv_create failed");
        return nullptr;
    }
    std::unique_ptr<MpvCore> core(new MpvCore(handle));
    for (const auto &[name, value] : options) {
        int rc = api().set_option_string(handle, name.c_str(), value.c_str());
        if (rc < 0)
            logProblem("mpv: option " + name + "=" + value + " refused: " + api().error_string(rc));
    }
    int rc = api().initialize(handle);
    if (rc < 0) {
        logProblem(std::string("mpv: initialisation failed: ") + api().error_string(rc));
        return nullptr;
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    rc = api().render_context_create(&core->render_, handle, params);
    if (rc < 0) {
        logProblem(std::string("mpv: no software renderer, video disabled: ") + api().error_string(rc));
        core->render_ = nullptr;
    } else {
        api().render_context_set_update_callback(core->render_, onRenderUpdate, core.get());
    }
    // mpv keeps a file loaded until we have taken every event before its unloading, so that what
    // we read while handling them still describes that file, however late we come to them.
    api().hook_add(handle, 0, "on_unload", 0);
    api().set_wakeup_callback(handle, onWakeup, core.get());
    return core;
}

MpvCore::~MpvCore()
{
    // The renderer must go before the core; both calls wait for mpv's callbacks to finish.
    if (render_) {
        api().render_context_set_update_callback(render_, nullptr, nullptr);
        api().render_context_free(render_);
    }
    api().set_wakeup_callback(handle_, nullptr, nullptr);
    api().terminate_destroy(handle_);
}

bool MpvCore::command(const std::vector<std::string> &args)
{
    std::vector<const char *> argv;
    for (const auto &arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    int rc = api().command(handle_, argv.data());
    if (rc < 0) {
        logProblem("mpv: command " + (args.empty() ? std::string() : args[0]) +
                   " failed: " + api().error_string(rc));
        return false;
    }
    return true;
}

int64_t MpvCore::loadFile(const std::string &location, bool append)
{
    const char *argv[] = {"loadfile", location.c_str(), append ? "append" : "replace", nullptr};
    mpv_node result;
    int rc = api().command_ret(handle_, argv, &result);
    if (rc < 0) {
        logProblem("mpv: loadfile " + location + " failed: " + api().error_string(rc));
        return -1;
    }
    int64_t id = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::string(result.u.list->keys[i]) == "playlist_entry_id" &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
        }
    }
    api().free_node_contents(&result);
    return id;
}

bool MpvCore::setString(const std::string &name, const std::string &value)
{
    int rc = api().set_property_string(handle_, name.c_str(), value.c_str());
    if (rc < 0)
        logProblem("mpv: " + name + "=" + value + " refused: " + api().error_string(rc));
    return rc >= 0;
}

bool MpvCore::setFlag(const std::string &name, bool value)
{
    int flag = value ? 1 : 0;
    return api().set_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvCore::setDouble(const std::string &name, double value)
{
    return api().set_property(handle_, name.c_str(), MPV_FORMAT_DOUBLE, &value) >= 0;
}

std::string MpvCore::getString(const std::string &name) const
{
    char *value = api().get_property_string(handle_, name.c_str());
    if (!value)
        return {};
    std::string text(value);
    api().free(value);
    return text;
}

std::optional<double> MpvCore::getDouble(const std::string &name) const
{
    double value = 0;
    if (api().get_property(handle_, name.c_str(), MPV_FORMAT_DOUBLE, &value) < 0)
        return std::nullopt;
    return value;
}

std::optional<int64_t> MpvCore::getInt(const std::string &name) const
{
    int64_t value = 0;
    if (api().get_property(handle_, name.c_str(), MPV_FORMAT_INT64, &value) < 0)
        return std::nullopt;
    return value;
}

std::optional<bool> MpvCore::getFlag(const std::string &name) const
{
    int value = 0;
    if (api().get_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &value) < 0)
        return std::nullopt;
    return value != 0;
}

void MpvCore::observe(const std::string &name, MpvValue value)
{
    mpv_format format = MPV_FORMAT_NONE;
    switch (value) {
    case MpvValue::None:
        break;
    case MpvValue::Number:
        format = MPV_FORMAT_DOUBLE;
        break;
    case MpvValue::Text:
        format = MPV_FORMAT_STRING;
        break;
    case MpvValue::Map:
        format = MPV_FORMAT_NODE;
        break;
    }
    api().observe_property(handle_, 0, name.c_str(), format);
}

bool MpvCore::renderSoftware(int width, int height, std::size_t stride, void *pixels)
{
    if (!render_ || width <= 0 || height <= 0)
        return false;
    if (!(api().render_context_update(render_) & MPV_RENDER_UPDATE_FRAME))
        return false;
    int size[2] = {width, height};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("rgb0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return api().render_context_render(render_, params) >= 0;
}

void MpvCore::drain()
{
    // A handler may delete this object (an engine replaced from inside a state callback).
    QPointer<MpvCore> self(this);
    while (self) {
        mpv_event *raw = api().wait_event(handle_, 0);
        if (raw->event_id == MPV_EVENT_NONE)
            break;
        MpvEvent ev;
        switch (raw->event_id) {
        case MPV_EVENT_START_FILE:
            ev.kind = MpvEvent::Kind::StartFile;
            ev.entryId = static_cast<mpv_event_start_file *>(raw->data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED:
            ev.kind = MpvEvent::Kind::FileLoaded;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            ev.kind = MpvEvent::Kind::PlaybackRestart;
            break;
        case MPV_EVENT_END_FILE: {
            auto *end = static_cast<mpv_event_end_file *>(raw->data);
            ev.kind = MpvEvent::Kind::EndFile;
            ev.entryId = end->playlist_entry_id;
            ev.endReason = endReason(end->reason);
            if (ev.endReason == MpvEvent::EndReason::Error)
                ev.error = api().error_string(end->error);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE:
            ev.kind = MpvEvent::Kind::PropertyChange;
            {
                auto *property = static_cast<mpv_event_property *>(raw->data);
                ev.property = property->name;
                if (property->format == MPV_FORMAT_DOUBLE)
                    ev.value = *static_cast<double *>(property->data);
                else if (property->format == MPV_FORMAT_STRING)
                    ev.text = *static_cast<char **>(property->data);
                else if (property->format == MPV_FORMAT_NODE)
                    ev.map = textMap(*static_cast<mpv_node *>(property->data));
                break;
            }
        case MPV_EVENT_HOOK:
            // Every event before the unloading has been handled: mpv may let the file go.
            api().hook_continue(handle_, static_cast<mpv_event_hook *>(raw->data)->id);
            continue;
        default:
            continue;
        }
        emit event(ev);
    }
}

} // namespace platform
