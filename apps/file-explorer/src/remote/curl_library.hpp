// libcurl, loaded the first time a remote address or request needs it. Linked at start-up it
// brings its TLS, Kerberos, LDAP and SSH libraries into every launch (about 5 ms of an 85 ms start
// on this machine), though most windows never open a remote account.
#pragma once

#include <curl/curl.h>

namespace file_explorer::remote {

struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_dup) url_dup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_free) free;
};

// The library, initialised once; null when it cannot be loaded (the reason is logged once).
CurlLibrary const* curl_library();

}
