#pragma once

// The PulseAudio client libraries (libpulse and libpulse-simple), loaded at run time when sound is
// first played, recorded or asked about, rather than linked: the program's start does not pay for
// them and their codec libraries. Loaded once, in whichever thread comes first, and kept for the
// life of the process. Thread-safe.

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

namespace platform {

struct PulseLibrary {
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock;
    decltype(&pa_threaded_mainloop_wait) threaded_mainloop_wait;
    decltype(&pa_threaded_mainloop_signal) threaded_mainloop_signal;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_errno) context_errno;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_set_subscribe_callback) context_set_subscribe_callback;
    decltype(&pa_context_subscribe) context_subscribe;
    decltype(&pa_context_get_server_info) context_get_server_info;
    decltype(&pa_context_get_source_info_list) context_get_source_info_list;
    decltype(&pa_context_get_source_info_by_name) context_get_source_info_by_name;
    decltype(&pa_context_set_source_volume_by_name) context_set_source_volume_by_name;
    decltype(&pa_context_set_source_port_by_name) context_set_source_port_by_name;
    decltype(&pa_context_set_source_mute_by_name) context_set_source_mute_by_name;
    decltype(&pa_operation_unref) operation_unref;
    decltype(&pa_operation_get_state) operation_get_state;
    decltype(&pa_stream_new) stream_new;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback;
    decltype(&pa_stream_writable_size) stream_writable_size;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_cvolume_init) cvolume_init;
    decltype(&pa_strerror) strerror;
    decltype(&pa_simple_new) simple_new;
    decltype(&pa_simple_free) simple_free;
    decltype(&pa_simple_read) simple_read;
    decltype(&pa_simple_write) simple_write;
    decltype(&pa_simple_drain) simple_drain;
};

// Both libraries, loaded on the first call; null, with a log line, when one of them or one of their
// functions cannot be loaded.
const PulseLibrary *LoadPulseLibrary();
// The loaded table: only once LoadPulseLibrary() has given it (a stream or connection exists).
const PulseLibrary &Pulse();

// The error text of sound that cannot start for want of the libraries.
inline constexpr const char *kPulseMissing = "the PulseAudio client libraries cannot be loaded";

} // namespace platform
