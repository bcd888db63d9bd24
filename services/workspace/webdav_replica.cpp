// A WebDAV collection as the replica: objects are PUT as "objects/<sha-256 hex>", looked for with
// HEAD and read with GET into an unnamed file of the store, which the caller verifies by its hash.
// Documents are PUT whole and listed with PROPFIND.
#include "replica_store.hpp"

#include <pugixml.hpp>

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace workspace {

namespace fs = std::filesystem;

namespace {

// State shared with read_upload through CURLOPT_READDATA: the open source descriptor, the caller's
// progress callback, the running count of bytes read, and whether that callback asked to stop. put
// checks `stopped` after the transfer so that a stop it asked for is reported as a stop rather
// than as a transfer failure.
struct Upload {
    int fd = -1;
    Progress const* progress = nullptr;
    std::uint64_t sent = 0;
    bool stopped = false;
};

// curl read callback for an object PUT: reads up to size*count bytes straight from the file and
// retries on EINTR. A read error or a progress answer of false aborts the upload, and a read of 0
// at end of file ends the body. Progress hears the running total, so after reads of 16384 and 4000
// bytes it is told 20384.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    ssize_t n;
    do
        n = ::read(up->fd, buffer, size * count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return CURL_READFUNC_ABORT;
    up->sent += std::uint64_t(n);
    // Progress is only consulted when it holds a callable, so an empty one never stops the upload.
    if (up->progress && *up->progress && !(*up->progress)(up->sent)) {
        up->stopped = true;
        return CURL_READFUNC_ABORT;
    }
    return std::size_t(n);
}

// curl write callback for a GET: loops over short writes and EINTR until the whole chunk is on
// disk. Returning 0 instead of the total makes curl fail the transfer, so open never returns a
// partly written file as a success.
std::size_t write_download(char* data, std::size_t size, std::size_t count, void* user)
{
    int const fd = *static_cast<int*>(user);
    std::size_t const total = size * count;
    for (std::size_t done = 0; done < total;) {
        ssize_t n = ::write(fd, data + done, total - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += std::size_t(n);
    }
    return total;
}

// Default write callback set by handle: the bodies of HEAD, PUT and MKCOL answers are swallowed
// rather than written to standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Collects an answer body in memory, up to `bound` bytes.
struct Sink {
    std::string bytes;
    std::size_t bound = document_bound;
};

// Refuses a whole chunk once it would pass the bound, which makes curl fail the transfer. With a
// bound of 100 and 90 bytes kept, a 20-byte chunk returns 0.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    if (sink->bytes.size() + size * count > sink->bound)
        return 0;
    sink->bytes.append(data, size * count);
    return size * count;
}

struct Source {
    std::string_view bytes;
};

// Feeds a document body to PUT from a view that shrinks as it is sent; once the view is empty it
// returns 0, which ends the body.
std::size_t give(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* source = static_cast<Source*>(user);
    std::size_t const n = std::min(size * count, source->bytes.size());
    std::copy_n(source->bytes.data(), n, buffer);
    source->bytes.remove_prefix(n);
    return n;
}

// Replaces '%' followed by two hex digits with that byte and keeps every other character as it is,
// so "a%20b" becomes "a b".
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1])
            && std::isxdigit((unsigned char)text[i + 2])) {
            out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The path of an href or URL, decoded and without its trailing '/'.
std::string href_path(std::string_view href)
{
    if (auto scheme = href.find("://"); scheme != std::string_view::npos) {
        auto const slash = href.find('/', scheme + 3);
        href = slash == std::string_view::npos ? std::string_view("/") : href.substr(slash);
    }
    std::string path = percent_decoded(href);
    // Trailing slashes are stripped, but a bare "/" keeps its one slash.
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

// The children named by a PROPFIND (Depth 1) answer for the collection at `self`.
std::vector<std::string> listed_children(std::string const& xml, std::string const& self)
{
    std::vector<std::string> names;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return names;
    // Element names are compared without their prefix, so "D:response" and "response" both match;
    // prefixes are never resolved to namespace URIs.
    auto local = [](pugi::xml_node n) {
        std::string_view name = n.name();
        auto colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    };
    // Only direct children of the root element named response are read.
    for (auto response : doc.document_element().children()) {
        if (local(response) != "response")
            continue;
        std::string href;
        bool collection = false;
        for (auto part : response.children()) {
            if (local(part) == "href")
                href = part.text().get();
            // A response counts as a collection if any element below any of its parts is named
            // collection, as in propstat/prop/resourcetype/collection.
            for (auto n : part.select_nodes(".//*"))
                collection = collection || local(n.node()) == "collection";
        }
        std::string const path = href_path(href);
        // Skips the collection's own entry. Both sides went through href_path, so "…/log/" and
        // "…/log" compare equal.
        if (href.empty() || path == self)
            continue;
        auto const slash = path.rfind('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.empty() || name == "." || name == "..")
            continue;
        // Collections get a trailing '/', which sync_pass relies on to tell log folders from
        // documents.
        if (collection || href.ends_with('/'))
            name.push_back('/');
        names.push_back(std::move(name));
    }
    // Sorting gives callers the names in a stable order whatever order the server answered in.
    std::sort(names.begin(), names.end());
    return names;
}

// Every request builds a fresh curl easy handle through handle(), and members are only read after
// construction, so calls share no per-request state.
class WebDavReplica final : public ReplicaStore {
public:
    WebDavReplica(std::string collection, DavCredentials credentials, fs::path scratch)
        : m_collection(std::move(collection))
        , m_credentials(std::move(credentials))
        , m_scratch(std::move(scratch))
    {
    }

    // Called by open_webdav_replica before the replica is handed out. 201 means the collection was
    // created and 405 means it exists already; any other status makes the opening fail.
    Result<void> make_objects_collection() const
    {
        auto curl = handle(m_collection + "objects/");
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "MKCOL");
        auto status = perform(curl.get());
        if (!status)
            return std::unexpected(status.error());
        // 405: the collection exists already.
        if (*status != 201 && *status != 405)
            return error("the replica answered MKCOL with HTTP " + std::to_string(*status));
        return {};
    }

    // An object that HEAD already finds under its digest name counts as uploaded, whatever its
    // size. Otherwise the file is streamed and, after a 201 or 204, checked by HEAD against the
    // local size.
    Result<void> put(Digest const& digest, fs::path const& source, Progress const& progress) override
    {
        if (holds(digest))
            return {};
        Upload up;
        up.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (up.fd < 0)
            return error(system_error("open " + source.string(), errno));
        struct stat st {};
        ::fstat(up.fd, &st);
        up.progress = &progress;
        auto curl = handle(object_url(digest));
        curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, read_upload);
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, &up);
        // With the length declared, curl sends the body with a Content-Length instead of chunked
        // encoding.
        curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(st.st_size));
        auto status = perform(curl.get());
        ::close(up.fd);
        if (up.stopped)
            return error("the transfer was stopped");
        if (!status)
            return std::unexpected(status.error());
        if (*status != 201 && *status != 204)
            return error("the replica answered PUT with HTTP " + std::to_string(*status));
        // The copy counts as durable once the server lists it at its full size.
        auto size = stored_size(digest);
        if (!size || *size != std::uint64_t(st.st_size))
            return error("the replica does not hold the whole upload");
        return {};
    }

    // Held means HEAD answered 200 with a known length. Any other status, a missing length or an
    // unreachable server all read as not held.
    bool holds(Digest const& digest) const override { return stored_size(digest).has_value(); }

    // Downloads into an unnamed O_TMPFILE file in the scratch directory, so a failed download
    // leaves no file behind. On success the caller owns the descriptor, which is rewound to offset
    // 0. The bytes are not checked here.
    Result<int> open(Digest const& digest) const override
    {
        int fd = ::open(m_scratch.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return error(system_error("create a file for the download", errno));
        auto curl = handle(object_url(digest));
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_download);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &fd);
        auto status = perform(curl.get());
        if (!status || *status != 200) {
            ::close(fd);
            if (!status)
                return std::unexpected(status.error());
            return error(*status == 404 ? std::string("the replica has no copy of this content")
                                        : "the replica answered GET with HTTP " + std::to_string(*status));
        }
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }

    std::string describe() const override { return m_collection; }

    Result<void> put_document(std::string const& name, std::string const& bytes) override
    {
        if (!is_document_name(name))
            return error("not a document name: " + name);
        auto status = put_bytes(name, bytes);
        // 409: a collection on the way is missing; make them and try once more.
        if (status && *status == 409) {
            // For a name "a/b/c", MKCOL is sent for "a/" and then "a/b/". Only a transport failure
            // stops this loop; the status of each MKCOL is not looked at. The PUT is then tried
            // exactly once more.
            for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
                auto curl = handle(m_collection + name.substr(0, slash + 1));
                curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "MKCOL");
                if (auto made = perform(curl.get()); !made)
                    return std::unexpected(made.error());
            }
            status = put_bytes(name, bytes);
        }
        if (!status)
            return std::unexpected(status.error());
        if (*status != 201 && *status != 204)
            return error("the replica answered PUT with HTTP " + std::to_string(*status));
        return {};
    }

    // The body is capped at document_bound; a larger one fails in keep and comes back as an
    // unreachable error. Only a 200 answer counts.
    Result<std::string> get_document(std::string const& name) const override
    {
        if (!is_document_name(name))
            return error("not a document name: " + name);
        Sink sink;
        auto curl = handle(m_collection + name);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
        auto status = perform(curl.get());
        if (!status)
            return std::unexpected(status.error());
        if (*status != 200)
            return error("the replica answered GET " + name + " with HTTP " + std::to_string(*status));
        return std::move(sink.bytes);
    }

    // The prefix is made to end with '/', so "log" and "log/" list the same folder, and an empty
    // prefix lists the collection itself.
    Result<std::vector<std::string>> list_documents(std::string const& prefix) const override
    {
        std::string folder = prefix;
        if (!folder.empty() && !folder.ends_with('/'))
            folder.push_back('/');
        if (!folder.empty() && !is_document_name(folder.substr(0, folder.size() - 1)))
            return error("not a document folder: " + prefix);
        Sink sink;
        // A listing may be larger than a single document, up to 16 << 20 bytes.
        sink.bound = 16 << 20;
        std::string const url = m_collection + folder;
        auto curl = handle(url);
        static constexpr char body[] = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                       R"(<propfind xmlns="DAV:"><prop><resourcetype/></prop></propfind>)";
        // Depth 1 asks for the folder and its direct children only.
        curl_slist* headers = curl_slist_append(nullptr, "Depth: 1");
        headers = curl_slist_append(headers, "Content-Type: application/xml");
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "PROPFIND");
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
        auto status = perform(curl.get());
        curl_slist_free_all(headers);
        if (!status)
            return std::unexpected(status.error());
        // A folder that has not been made yet lists as empty.
        if (*status == 404)
            return std::vector<std::string>();
        if (*status != 207)
            return error("the replica answered PROPFIND with HTTP " + std::to_string(*status));
        // `self` is the decoded path of the request URL, matched against each href's path so the
        // folder's own entry can be dropped.
        return listed_children(sink.bytes, href_path(url));
    }

private:
    using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

    std::string object_url(Digest const& digest) const { return m_collection + "objects/" + to_hex(digest); }

    Result<long> put_bytes(std::string const& name, std::string const& bytes) const
    {
        Source source { bytes };
        auto curl = handle(m_collection + name);
        curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, give);
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, &source);
        curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(bytes.size()));
        return perform(curl.get());
    }

    // Sends a HEAD request through CURLOPT_NOBODY and reads the size from Content-Length, which
    // curl reports as -1 when the header is absent.
    std::optional<std::uint64_t> stored_size(Digest const& digest) const
    {
        auto curl = handle(object_url(digest));
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
        auto status = perform(curl.get());
        if (!status || *status != 200)
            return std::nullopt;
        curl_off_t length = -1;
        curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(length));
    }

    Handle handle(std::string const& url) const
    {
        Handle curl(curl_easy_init(), &curl_easy_cleanup);
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        // Limits curl to the scheme of the collection URL, so no request can move to another
        // protocol.
        curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, m_collection.starts_with("http://") ? "http" : "https");
        // Redirects are not followed, so every answer comes from the configured server.
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its timeouts, as needed when transfers run on several
        // threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
        // A stalled server fails the transfer instead of holding the worker for ever.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
        // Basic authentication is set only when a user name is configured.
        if (!m_credentials.user.empty()) {
            curl_easy_setopt(curl.get(), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(curl.get(), CURLOPT_USERNAME, m_credentials.user.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, m_credentials.password.c_str());
        }
        // SSL_CERT_FILE and SSL_CERT_DIR, when set and non-empty, override curl's certificate
        // locations.
        if (char const* file = std::getenv("SSL_CERT_FILE"); file && *file)
            curl_easy_setopt(curl.get(), CURLOPT_CAINFO, file);
        if (char const* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
            curl_easy_setopt(curl.get(), CURLOPT_CAPATH, dir);
        return curl;
    }

    // A transport failure and a 401 or 403 become errors. Every other status, 404 and 5xx
    // included, is returned for the caller to judge.
    static Result<long> perform(CURL* curl)
    {
        if (CURLcode code = curl_easy_perform(curl); code != CURLE_OK)
            return error(std::string("the replica is unreachable: ") + curl_easy_strerror(code));
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 401 || status == 403)
            return error("the replica refused the credentials (HTTP " + std::to_string(status) + ")");
        return status;
    }

    std::string m_collection;
    DavCredentials m_credentials;
    fs::path m_scratch;
};

}

// Only the scheme is checked.
bool is_replica_url(std::string_view text) { return text.starts_with("https://") || text.starts_with("http://"); }

Result<std::unique_ptr<ReplicaStore>> open_webdav_replica(std::string url, DavCredentials credentials, fs::path const& scratch)
{
    static std::once_flag once;
    // curl's global setup runs once per process, before any handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // A query or fragment is refused, since object and document names are appended to the URL.
    if (!is_replica_url(url) || url.find_first_of("?#") != std::string::npos)
        return error("the replica URL must be an http(s) URL of a collection, without query or fragment: " + url);
    if (!url.ends_with('/'))
        url.push_back('/');
    auto replica = std::make_unique<WebDavReplica>(std::move(url), std::move(credentials), scratch);
    // The objects collection is made before the replica is returned, so a missing server or
    // refused credentials fail here.
    if (auto made = replica->make_objects_collection(); !made)
        return std::unexpected(made.error());
    return std::unique_ptr<ReplicaStore>(std::move(replica));
}

}
