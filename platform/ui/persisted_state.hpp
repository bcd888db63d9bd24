// The persisted-state document: small named values kept across runs in a file under the XDG
// state folder, with the actor that identifies this program's changes.
#pragma once

#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

// What the toolkit hands the application's opener.
struct PersistedStateContext {
    std::string app_id;
    std::filesystem::path file;
};

// The state file for an application: $XDG_STATE_HOME (or ~/.local/state)/<app id>/state.json.
std::filesystem::path default_state_file(std::string const& app_id);

class PersistedState {
public:
    // Opens the document at the context's file. A missing or unreadable file gives a fresh
    // document with a new random actor; a damaged one is set aside rather than overwritten.
    [[nodiscard]] static Result<std::unique_ptr<PersistedState>> open(PersistedStateContext const& context);

    // The actor stored with the document when it was first created; it never changes.
    std::vector<uint8_t> const& stored_actor() const { return m_stored_actor; }
    // The actor this session's changes are made under.
    std::vector<uint8_t> const& actor() const { return m_actor; }
    void set_actor(std::vector<uint8_t> actor) { m_actor = std::move(actor); }

    std::optional<nlohmann::json> get(std::string const& key) const;
    void set(std::string const& key, nlohmann::json value);
    bool is_dirty() const { return m_dirty; }
    // Writes the document atomically when it changed.
    [[nodiscard]] Result<void> save();

    std::filesystem::path const& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::vector<uint8_t> m_stored_actor;
    std::vector<uint8_t> m_actor;
    nlohmann::json m_values = nlohmann::json::object();
    bool m_dirty = false;
};

std::string to_hex(std::vector<uint8_t> const& bytes);

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it into place.
[[nodiscard]] Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view bytes);

}
