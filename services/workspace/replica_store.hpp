// Where durable copies of content live: a small interface, so a WebDAV collection can serve later.
#pragma once

#include "content_store.hpp"
#include "ids.hpp"
#include "result.hpp"

#include <filesystem>
#include <memory>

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
};

// A folder, holding "objects/<sha-256 hex>".
[[nodiscard]] Result<std::unique_ptr<ReplicaStore>> open_folder_replica(std::filesystem::path const& folder);

}
