// Where durable copies of content live: a folder or a WebDAV collection behind one small interface.
#pragma once

#include "content_store.hpp"
#include "ids.hpp"
#include "result.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace workspace {

class ReplicaStore {
public:
    virtual ~ReplicaStore() = default;
    // Stores the bytes of `source` under their digest; they are durable when this succeeds.
    [[nodiscard]] virtual Result<void> put(Digest const& digest, std::filesystem::path const& source,
        Progress const& progress = {}) = 0;
    virtual bool holds(Digest const& digest) const = 0;
    // A readable descriptor of the stored bytes (the caller closes it).
    [[nodiscard]] virtual Result<int> open(Digest const& digest) const = 0;
    virtual std::string describe() const = 0;

    // Small named documents beside the objects (the devices' version logs). `name` is a relative
    // path of plain segments; a document appears whole or not at all.
    [[nodiscard]] virtual Result<void> put_document(std::string const& name, std::string const& bytes) = 0;
    [[nodiscard]] virtual Result<std::string> get_document(std::string const& name) const = 0;
    // The names directly below the folder `prefix` ("" for the top), without the prefix; sub-folders
    // end with '/'. A prefix that does not exist lists nothing.
    [[nodiscard]] virtual Result<std::vector<std::string>> list_documents(std::string const& prefix) const = 0;
};

// Documents larger than this are refused on reading: log entries are small.
inline constexpr std::size_t document_bound = 64 * 1024;

// A document name may hold only plain segments: no "..", ".", empty segment or leading '/'.
bool is_document_name(std::string_view name);

// A folder, holding "objects/<sha-256 hex>".
[[nodiscard]] Result<std::unique_ptr<ReplicaStore>> open_folder_replica(std::filesystem::path const& folder);

// Basic-authentication credentials of a WebDAV replica.
struct DavCredentials {
    std::string user;
    std::string password;
};

bool is_replica_url(std::string_view text);

// A WebDAV collection (an http(s) URL), holding "objects/<sha-256 hex>"; downloads land in unnamed
// files of `scratch`. Creates the objects collection, so an unreachable server fails here.
[[nodiscard]] Result<std::unique_ptr<ReplicaStore>> open_webdav_replica(std::string url, DavCredentials credentials,
    std::filesystem::path const& scratch);

}
