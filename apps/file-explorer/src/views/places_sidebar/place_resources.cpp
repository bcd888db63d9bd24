/*
 * Derives stable resource ids for places by hashing their path bytes, and builds both the
 * sidebar's place resources and its system place list. place_resources gives each favourite, then
 * each system place, an id from place_resource_id and an "open" action whose payload is that same
 * id. system_places labels the workspace roots, the file-system root and the trash.
 */
#include "views/places_sidebar/place_resources.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "platform/ui/hex.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace file_explorer::views {

namespace {

// The tag ends in a backslash and the digit zero, not a NUL byte: the bytes are what they are.
constexpr std::string_view locator_domain = "zarn.files.local-resource.v1\\0";
// These 30 bytes go into every digest, so changing them changes every locator and every resource
// id built from one.
static_assert(locator_domain.size() == 30);

}

std::string path_locator(std::string_view path_bytes)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(locator_domain.data()), locator_domain.size());
    // The length goes first as 8 big-endian bytes, with the most significant byte in length[0]. A
    // 300-byte path gives 00 00 00 00 00 00 01 2C, which also marks where the tag ends and the
    // path begins.
    std::array<unsigned char, 8> length {};
    auto n = static_cast<std::uint64_t>(path_bytes.size());
    for (int i = 7; i >= 0; --i) {
        length[std::size_t(i)] = static_cast<unsigned char>(n & 0xff);
        n >>= 8;
    }
    crypto_hash_sha256_update(&state, length.data(), length.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<unsigned char const*>(path_bytes.data()), path_bytes.size());
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest {};
    crypto_hash_sha256_final(&state, digest.data());
    // Only the first 16 of the 32 digest bytes are kept, which gives 32 hex digits.
    return platform::to_hex(std::span(digest).first(16));
}

std::string place_resource_id(std::filesystem::path const& path)
{
    return "files.place:" + path_locator(path.native());
}

std::vector<platform::ui::Resource> place_resources(std::span<favorites::PlaceRecord const> favourites,
    std::span<favorites::PlaceRecord const> system)
{
    std::vector<platform::ui::Resource> out;
    out.reserve(favourites.size() + system.size());
    // Favourites come before system places. A path that appears in both sections yields two
    // resources with the same id.
    for (auto section : { favourites, system }) {
        for (auto const& place : section) {
            platform::ui::Resource r;
            r.kind = "files.place";
            r.id = place_resource_id(place.path);
            r.label = place.label;
            platform::ui::ActionSpec open;
            open.id = "open";
            open.label = "Open";
            open.address = "files.open";
            open.kind = 2;
            open.payload = r.id;
            r.with_action(std::move(open));
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::vector<favorites::PlaceRecord> system_places(std::span<std::filesystem::path const> workspace_roots,
    std::optional<std::filesystem::path> const& trash_folder)
{
    using favorites::PlaceGlyph;
    std::vector<favorites::PlaceRecord> out;
    for (auto const& root : workspace_roots) {
        auto const name = root.filename().native();
        // A root whose file name is empty, "." or "..", such as "/" or "/work/", gets the generic
        // workspace label.
        std::string label = name.empty() || name == "." || name == ".." ? i18n::tr("files-place-workspace")
                                                                          : model::lossy_utf8(name);
        out.push_back({ std::move(label), root, true, PlaceGlyph::Workspace });
    }
    out.push_back({ i18n::tr("files-place-root"), "/", true, PlaceGlyph::Drive });
    // An empty trash path counts as unknown, so no Trash place is added.
    if (trash_folder && !trash_folder->empty())
        out.push_back({ i18n::tr("files-place-trash"), *trash_folder, true, PlaceGlyph::Trash });
    return out;
}

}
