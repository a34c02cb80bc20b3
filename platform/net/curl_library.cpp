#include "platform/net/curl_library.h"

#include "platform/diag/runtime_library.h"

namespace platform {

namespace {

const char *const kLibraryName = "libcurl.so.4";

bool resolveCurlLibrary(CurlLibrary &t)
{
    const bool complete = openRuntimeLibrary(kLibraryName, "curl (no transfers)", [&](const auto &resolve) {
        return resolve("curl_global_init", t.global_init) && resolve("curl_easy_init", t.easy_init) &&
               resolve("curl_easy_cleanup", t.easy_cleanup) && resolve("curl_easy_reset", t.easy_reset) &&
               resolve("curl_easy_setopt", t.easy_setopt) && resolve("curl_easy_getinfo", t.easy_getinfo) &&
               resolve("curl_easy_strerror", t.easy_strerror) && resolve("curl_multi_init", t.multi_init) &&
               resolve("curl_multi_cleanup", t.multi_cleanup) &&
               resolve("curl_multi_add_handle", t.multi_add_handle) &&
               resolve("curl_multi_remove_handle", t.multi_remove_handle) &&
               resolve("curl_multi_perform", t.multi_perform) && resolve("curl_multi_poll", t.multi_poll) &&
               resolve("curl_multi_wakeup", t.multi_wakeup) &&
               resolve("curl_multi_info_read", t.multi_info_read) &&
               resolve("curl_slist_append", t.slist_append) &&
               resolve("curl_slist_free_all", t.slist_free_all) && resolve("curl_url", t.url) &&
               resolve("curl_url_cleanup", t.url_cleanup) && resolve("curl_url_get", t.url_get) &&
               resolve("curl_url_set", t.url_set) && resolve("curl_free", t.free);
    });
    if (complete)
        t.global_init(CURL_GLOBAL_DEFAULT);
    return complete;
}

} // namespace

const CurlLibrary *LoadCurlLibrary()
{
    static CurlLibrary table;
    static const bool loaded = resolveCurlLibrary(table);
    return loaded ? &table : nullptr;
}

} // namespace platform
