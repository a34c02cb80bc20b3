#include "platform/audio/pulse_library.h"

#include "platform/diag/runtime_library.h"

namespace platform {

namespace {

bool resolvePulseLibrary(PulseLibrary &t)
{
    return openRuntimeLibrary(
               "libpulse.so.0", "sound (none)",
               [&](const auto &resolve) {
                   return resolve("pa_threaded_mainloop_new", t.threaded_mainloop_new) &&
                          resolve("pa_threaded_mainloop_free", t.threaded_mainloop_free) &&
                          resolve("pa_threaded_mainloop_start", t.threaded_mainloop_start) &&
                          resolve("pa_threaded_mainloop_stop", t.threaded_mainloop_stop) &&
                          resolve("pa_threaded_mainloop_lock", t.threaded_mainloop_lock) &&
                          resolve("pa_threaded_mainloop_unlock", t.threaded_mainloop_unlock) &&
                          resolve("pa_threaded_mainloop_wait", t.threaded_mainloop_wait) &&
                          resolve("pa_threaded_mainloop_signal", t.threaded_mainloop_signal) &&
                          resolve("pa_threaded_mainloop_get_api", t.threaded_mainloop_get_api) &&
                          resolve("pa_context_new", t.context_new) &&
                          resolve("pa_context_unref", t.context_unref) &&
                          resolve("pa_context_connect", t.context_connect) &&
                          resolve("pa_context_disconnect", t.context_disconnect) &&
                          resolve("pa_context_get_state", t.context_get_state) &&
                          resolve("pa_context_errno", t.context_errno) &&
                          resolve("pa_context_set_state_callback", t.context_set_state_callback) &&
                          resolve("pa_context_set_subscribe_callback", t.context_set_subscribe_callback) &&
                          resolve("pa_context_subscribe", t.context_subscribe) &&
                          resolve("pa_context_get_server_info", t.context_get_server_info) &&
                          resolve("pa_context_get_source_info_list", t.context_get_source_info_list) &&
                          resolve("pa_context_get_source_info_by_name", t.context_get_source_info_by_name) &&
                          resolve("pa_context_set_source_volume_by_name",
                                  t.context_set_source_volume_by_name) &&
                          resolve("pa_context_set_source_port_by_name", t.context_set_source_port_by_name) &&
                          resolve("pa_context_set_source_mute_by_name", t.context_set_source_mute_by_name) &&
                          resolve("pa_operation_unref", t.operation_unref) &&
                          resolve("pa_operation_get_state", t.operation_get_state) &&
                          resolve("pa_stream_new", t.stream_new) &&
                          resolve("pa_stream_unref", t.stream_unref) &&
                          resolve("pa_stream_connect_playback", t.stream_connect_playback) &&
                          resolve("pa_stream_disconnect", t.stream_disconnect) &&
                          resolve("pa_stream_get_state", t.stream_get_state) &&
                          resolve("pa_stream_set_state_callback", t.stream_set_state_callback) &&
                          resolve("pa_stream_set_write_callback", t.stream_set_write_callback) &&
                          resolve("pa_stream_writable_size", t.stream_writable_size) &&
                          resolve("pa_stream_write", t.stream_write) &&
                          resolve("pa_cvolume_init", t.cvolume_init) && resolve("pa_strerror", t.strerror);
               }) &&
           openRuntimeLibrary("libpulse-simple.so.0", "sound (none)", [&](const auto &resolve) {
               return resolve("pa_simple_new", t.simple_new) && resolve("pa_simple_free", t.simple_free) &&
                      resolve("pa_simple_read", t.simple_read) &&
                      resolve("pa_simple_write", t.simple_write) &&
                      resolve("pa_simple_drain", t.simple_drain);
           });
}

} // namespace

const PulseLibrary *LoadPulseLibrary()
{
    static PulseLibrary table;
    static const bool loaded = resolvePulseLibrary(table);
    return loaded ? &table : nullptr;
}

const PulseLibrary &Pulse()
{
    return *LoadPulseLibrary();
}

} // namespace platform
