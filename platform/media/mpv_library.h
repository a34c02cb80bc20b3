#pragma once

// libmpv, loaded at run time on first use rather than linked: the program's windows show before
// the dynamic linker has loaded the media stack. The table is resolved once and kept for the life
// of the process. Thread-safe.

#include <mpv/client.h>
#include <mpv/render.h>

namespace platform {

struct MpvLibrary {
    decltype(&mpv_create) create;
    decltype(&mpv_initialize) initialize;
    decltype(&mpv_terminate_destroy) terminate_destroy;
    decltype(&mpv_set_option_string) set_option_string;
    decltype(&mpv_error_string) error_string;
    decltype(&mpv_command) command;
    decltype(&mpv_command_ret) command_ret;
    decltype(&mpv_free) free;
    decltype(&mpv_free_node_contents) free_node_contents;
    decltype(&mpv_set_property) set_property;
    decltype(&mpv_set_property_string) set_property_string;
    decltype(&mpv_get_property) get_property;
    decltype(&mpv_get_property_string) get_property_string;
    decltype(&mpv_observe_property) observe_property;
    decltype(&mpv_wait_event) wait_event;
    decltype(&mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&mpv_hook_add) hook_add;
    decltype(&mpv_hook_continue) hook_continue;
    decltype(&mpv_render_context_create) render_context_create;
    decltype(&mpv_render_context_free) render_context_free;
    decltype(&mpv_render_context_render) render_context_render;
    decltype(&mpv_render_context_update) render_context_update;
    decltype(&mpv_render_context_set_update_callback) render_context_set_update_callback;
};

// Fills the table from the named library; false, with a log line, when the library or one of its
// functions cannot be loaded.
bool ResolveMpvLibrary(const char *fileName, MpvLibrary &table);
// libmpv.so.2, resolved on the first call; null when it cannot be loaded.
const MpvLibrary *LoadMpvLibrary();

} // namespace platform
