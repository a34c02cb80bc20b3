#pragma once

// libcurl, loaded at run time on first use rather than linked: the windows show before the dynamic
// linker has loaded the network and TLS stack (two dozen libraries). The first call loads it and
// runs curl_global_init, in whichever thread comes first (an update thread, a page fetch); the
// table is kept for the life of the process. Thread-safe.

#include <curl/curl.h>

namespace platform {

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
    decltype(&curl_free) free;
};

// libcurl.so.4, loaded and initialised on the first call; null, with a log line, when it or one of
// its functions cannot be loaded.
const CurlLibrary *LoadCurlLibrary();

// The error text of a transfer that could not start for want of libcurl.
inline constexpr const char *kCurlMissing = "libcurl.so.4 cannot be loaded";

} // namespace platform
