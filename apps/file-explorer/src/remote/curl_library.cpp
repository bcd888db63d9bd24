/*
 * Loads libcurl at run time. curl_library opens it once through a function-local static.
 * open_library resolves each needed function by name into the static CurlLibrary and runs global
 * init. Any failure leaves the cached pointer null.
 */
#include "remote/curl_library.hpp"

#include <spdlog/spdlog.h>

#include <dlfcn.h>

namespace file_explorer::remote {

namespace {

// Casts the looked-up symbol to the pointer type of the field it fills, and logs the name when the
// symbol is absent.
template <class Function>
bool load(void* handle, char const* name, Function& out)
{
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!out)
        spdlog::error("Files could not find {} in libcurl", name);
    return out != nullptr;
}

CurlLibrary const* open_library()
{
    // The soname of libcurl's ABI since 7.16; the library stays loaded until the process ends.
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        char const* why = ::dlerror();
        spdlog::error("Files could not load libcurl, so remote accounts cannot be reached: {}", why ? why : "unknown error");
        return nullptr;
    }
    static CurlLibrary lib;
    decltype(&::curl_global_init) global_init = nullptr;
    // The && chain stops at the first missing function, so only that name is logged and global
    // init is never called on a partial table.
    bool const complete = load(handle, "curl_global_init", global_init)
        && load(handle, "curl_easy_init", lib.easy_init)
        && load(handle, "curl_easy_setopt", lib.easy_setopt)
        && load(handle, "curl_easy_perform", lib.easy_perform)
        && load(handle, "curl_easy_cleanup", lib.easy_cleanup)
        && load(handle, "curl_slist_append", lib.slist_append)
        && load(handle, "curl_slist_free_all", lib.slist_free_all)
        && load(handle, "curl_url", lib.url)
        && load(handle, "curl_url_cleanup", lib.url_cleanup)
        && load(handle, "curl_url_dup", lib.url_dup)
        && load(handle, "curl_url_get", lib.url_get)
        && load(handle, "curl_url_set", lib.url_set)
        && load(handle, "curl_free", lib.free);
    if (!complete || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &lib;
}

}

CurlLibrary const* curl_library()
{
    // The static runs open_library once, even with concurrent callers. A null result is kept, so a
    // failed load is not retried.
    static CurlLibrary const* const lib = open_library();
    return lib;
}

}
