#include "platform/media/mpv_library.h"

#include "platform/diag/runtime_library.h"

namespace platform {

namespace {

const char *const kLibraryName = "libmpv.so.2";

} // namespace

bool ResolveMpvLibrary(const char *fileName, MpvLibrary &t)
{
    // mpv's threads run its code: a complete library stays loaded.
    return openRuntimeLibrary(fileName, "mpv (no playback)", [&](const auto &resolve) {
        return resolve("mpv_create", t.create) && resolve("mpv_initialize", t.initialize) &&
               resolve("mpv_terminate_destroy", t.terminate_destroy) &&
               resolve("mpv_set_option_string", t.set_option_string) &&
               resolve("mpv_error_string", t.error_string) && resolve("mpv_command", t.command) &&
               resolve("mpv_command_ret", t.command_ret) && resolve("mpv_free", t.free) &&
               resolve("mpv_free_node_contents", t.free_node_contents) &&
               resolve("mpv_set_property", t.set_property) &&
               resolve("mpv_set_property_string", t.set_property_string) &&
               resolve("mpv_get_property", t.get_property) &&
               resolve("mpv_get_property_string", t.get_property_string) &&
               resolve("mpv_observe_property", t.observe_property) &&
               resolve("mpv_wait_event", t.wait_event) &&
               resolve("mpv_set_wakeup_callback", t.set_wakeup_callback) &&
               resolve("mpv_hook_add", t.hook_add) && resolve("mpv_hook_continue", t.hook_continue) &&
               resolve("mpv_render_context_create", t.render_context_create) &&
               resolve("mpv_render_context_free", t.render_context_free) &&
               resolve("mpv_render_context_render", t.render_context_render) &&
               resolve("mpv_render_context_update", t.render_context_update) &&
               resolve("mpv_render_context_set_update_callback", t.render_context_set_update_callback);
    });
}

const MpvLibrary *LoadMpvLibrary()
{
    static MpvLibrary table;
    static const bool loaded = ResolveMpvLibrary(kLibraryName, table);
    return loaded ? &table : nullptr;
}

} // namespace platform
